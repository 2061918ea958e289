// The few checks the Windows test programs need: each prints one line, and Finish prints the
// "N passed, M failed" summary and gives the exit code. (GoogleTest is not built for mingw here.)
#pragma once

#include <cstdio>
#include <string>

namespace fxtest {

class Checks {
public:
    // Returns the condition, so that a check a later step depends on can stop that step.
    bool Expect(bool condition, const std::string& what, const std::string& detail = {}) {
        if (condition) {
            ++passed_;
            std::printf("  ok    %s\n", what.c_str());
        } else {
            ++failed_;
            std::printf("  FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        }
        std::fflush(stdout);
        return condition;
    }

    void Section(const char* title) {
        std::printf("%s\n", title);
        std::fflush(stdout);
    }

    int Finish(const char* program) const {
        std::printf("%s: %d passed, %d failed\n", program, passed_, failed_);
        std::fflush(stdout);
        return failed_ == 0 && passed_ > 0 ? 0 : 1;
    }

private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace fxtest
