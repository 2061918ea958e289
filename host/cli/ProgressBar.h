// A one-line progress bar on standard error with the rate and the time left, drawn only when standard error
// is a terminal so that logs and test output stay clean.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace fxhost::cli {

class ProgressBar {
public:
    ProgressBar(std::string label, int total);
    ~ProgressBar();

    void Update(int done);
    // Ends the line; called by the destructor if not before.
    void Finish();

    // "render [###-------] 12/24  7.7 fps  1.6 s left": the rate over the frames done so far.
    static std::string Line(const std::string& label, int done, int total, double seconds);

private:
    std::string label_;
    int total_;
    std::FILE* stream_;
    bool enabled_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace fxhost::cli
