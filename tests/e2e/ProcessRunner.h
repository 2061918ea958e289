// Programs the end-to-end tests start themselves, through an argument vector (never a shell): a run that
// collects what the program prints, and a virtual X display for the window tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fxhost::test {

struct ProcessResult {
    int exitCode = -1;   // -1 when the program could not start or did not exit normally
    std::string output;  // standard output and standard error together
};

// The calling process's environment with `unset` names removed and `set` entries ("NAME=VALUE") added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& unset,
                                         const std::vector<std::string>& set);

// Runs the program (argv[0] is its path) to the end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// An Xvfb server on a display it picks itself (-displayfd), stopped by the destructor. Display() is empty,
// and Problem() says why, when it could not start.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Display() const { return display_; }  // ":N"
    const std::string& Problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

}  // namespace fxhost::test
