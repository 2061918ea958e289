/*
 * Writes diagnostic text to the Windows debugger and to standard output; elsewhere the debugger
 * half does nothing.
 */
#include "platform/DebugOutput.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

void WriteDebuggerOutput(const char* text) {
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    (void)text;
#endif
}

void ReportDiagnostic(const std::string& text) {
    WriteDebuggerOutput(text.c_str());
    WriteDebuggerOutput("\n");
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    // Keeps the line from being lost in the buffer if the process crashes next.
    std::fflush(stdout);
}

}  // namespace platform
