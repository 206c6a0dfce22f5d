#include "engineproject.h"

EngineProject::EngineProject(const std::wstring &project_folder)
    : assets_path(project_folder + L"\\virell_assets")
    , icu_data_path(project_folder + L"\\icudtl.dat")
    , module_path(project_folder + L"\\app.so")
{}
