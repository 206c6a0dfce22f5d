#pragma once

#include <string>
#include <vector>

// The engine's start settings: where the asset folder, the ICU data file and the module lie,
// and what the module's entry routine receives. The paths stay relative to the executable's
// folder.
struct EngineProject
{
    // Builds the paths from the project folder; the entry point is the module's default one and
    // there are no arguments yet.
    explicit EngineProject(const std::wstring &project_folder);

    std::wstring assets_path;
    std::wstring icu_data_path;
    std::wstring module_path;
    std::string entrypoint;
    std::vector<std::string> entrypoint_arguments;
};
