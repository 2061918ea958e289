// The files the end-to-end tests drive, as the build placed them (compile definitions from CMake).
#pragma once

#include <string>

namespace fxhost::test {

// The built plug-in, Zorb_Spotwhirl.so.
inline const std::string kPluginPath = FX_PLUGIN_PATH;
// Our own minimal pass-through effect (PassThroughPlugin.cpp).
inline const std::string kPassThroughPath = FX_PASS_THROUGH_PATH;
// A library with neither export.
inline const std::string kNotAPluginPath = FX_NOT_A_PLUGIN_PATH;
// A folder for files the tests write: renders, diff images.
inline const std::string kOutputDirectory = FX_E2E_OUTPUT_DIR;

}  // namespace fxhost::test
