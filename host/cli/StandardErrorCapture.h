// Standard error (file descriptor 2) sent to a temporary file for a while, so that fxhost can read what a
// plug-in prints there, such as its stage timing lines. Finish() puts standard error back and answers the
// text; a capture that is destroyed unfinished (an exception) puts it back and writes the text out, so
// nothing the plug-in said is lost.
#pragma once

#include <cstdio>
#include <string>

namespace fxhost::cli {

class StandardErrorCapture {
public:
    // Throws std::runtime_error when standard error cannot be redirected.
    StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    ~StandardErrorCapture();

    std::string Finish();

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace fxhost::cli
