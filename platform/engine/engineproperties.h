#pragma once

// Host-facing: Win32 types and the standard library only, so that the host stays plain Win32
// code.

namespace qv::engine {

/// The start settings of an engine, as the host fills them. Relative paths are taken from the
/// folder of the executable; both '\' and '/' separate folders.
struct EngineProperties
{
    const wchar_t *assets_path = nullptr;
    const wchar_t *icu_data_path = nullptr;
    /// The application-logic module that the engine loads and runs.
    const wchar_t *module_path = nullptr;
    /// The name of the module's entry routine; null or empty for its default one.
    const char *entrypoint = nullptr;
    int entrypoint_argc = 0;
    /// The entry routine's arguments as UTF-8; null when entrypoint_argc is 0.
    const char **entrypoint_argv = nullptr;
};

} // namespace qv::engine
