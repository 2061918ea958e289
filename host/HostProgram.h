// The host's own small GL programs (the benchmark's copy pass, the preview's output view): compiled and
// linked from two stage texts with the host's context current.
#pragma once

#include <cstdint>
#include <string>

namespace fxhost {

// Returns the linked program; throws std::runtime_error naming `what` with the driver's log when a stage
// does not compile or the program does not link, having deleted everything it made.
uint32_t LinkHostProgram(const char* vertexText, const char* fragmentText, const std::string& what);

}  // namespace fxhost
