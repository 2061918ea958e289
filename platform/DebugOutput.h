// Text for a developer watching the process: the debugger output on Windows, nothing elsewhere.
#pragma once

#include <string>

namespace platform {

void WriteDebuggerOutput(const char* text);

// A diagnostic line: the text and then a separate newline on the debugger output, and the text with a
// newline on standard output, flushed.
void ReportDiagnostic(const std::string& text);

}  // namespace platform
