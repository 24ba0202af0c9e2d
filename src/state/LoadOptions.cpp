/*
 * Defines the load switches and the shell operations, which start unwired: a call before
 * installation is reported, and aborts in strict mode.
 */
#include "state/LoadOptions.h"
#include "state/Links.h"

LoadOptionsRecord LoadOptions;

std::function<void(platform::WindowHandle)> RunModel = links::Unwired;
std::function<void(platform::WindowHandle)> InvokeRunModel = links::Unwired;
std::function<void(platform::WindowHandle)> RepaintMainWindow = links::Unwired;
std::function<void(platform::WindowHandle, const std::string&)> SetMainWindowCaption =
    links::Unwired;
// Until installed, a call that returns gives false.
std::function<bool(platform::WindowHandle, float)> CheckTemperatureFluctuation = links::Unwired;
std::function<void(platform::WindowHandle, const std::string&)> DebugLog = links::Unwired;
