#include "engineproject.h"
#include "hostwindow.h"
#include "utils.h"

#include <cstdlib>
#include <objbase.h>
#include <utility>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, PWSTR command_line,
                    int show_command)
{
    // The arguments are read again from GetCommandLineW, and the window shows itself once the
    // engine has drawn a frame.
    (void)instance;
    (void)previous_instance;
    (void)command_line;
    (void)show_command;

    // A console of the parent when there is one; under a debugger without one, a new console.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        AttachDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    std::vector<std::string> command_line_arguments = CommandLineArguments();
    project.entrypoint_arguments = std::move(command_line_arguments);

    HostWindow window(project);
    const Win32Window::Point origin(10, 10);
    const Win32Window::Size size(1280, 720);
    if (!window.Create(L"quorvel", origin, size))
        return EXIT_FAILURE;
    window.SetQuitWhenDestroyed(true);

    ::MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return EXIT_SUCCESS;
}
