// A one-line progress bar on standard error, drawn only when standard error is a terminal so that logs and
// test output stay clean.
#pragma once

#include <string>

namespace fxhost::cli {

class ProgressBar {
public:
    ProgressBar(std::string label, int total);
    ~ProgressBar();

    void Update(int done);
    // Ends the line; called by the destructor if not before.
    void Finish();

private:
    std::string label_;
    int total_;
    bool enabled_;
    bool finished_ = false;
};

}  // namespace fxhost::cli
