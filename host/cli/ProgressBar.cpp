/*
 * Draws a command's progress as one line that is rewritten in place, and only on a terminal.
 * Update measures the time since construction and leaves the text to Line, which depends on its
 * arguments alone. Finish ends the line once; the destructor calls it too, so a bar cut short by
 * an exception still ends its line.
 */
#include "ProgressBar.h"

#include "PluginLog.h"

#include <unistd.h>

#include <cmath>
#include <utility>

namespace fxhost::cli {
namespace {

// From a minute up, rounding to whole seconds comes before the split into minutes, so 119.6 gives
// "2:00" and not "1:60".
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60.0) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        const long long whole = std::llround(seconds);
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

// Quiet points standard error elsewhere for the plug-in; the bar follows fxhost's own error stream.
ProgressBar::ProgressBar(std::string label, int total)
    : label_(std::move(label)),
      total_(total),
      stream_(CommandErrors()),
      enabled_(isatty(fileno(stream_)) == 1) {}

ProgressBar::~ProgressBar() {
    Finish();
}

std::string ProgressBar::Line(const std::string& label, int done, int total, double seconds) {
    constexpr int kWidth = 30;
    // Integer division rounds down, so the bar fills up only when done reaches total: 23 of 24
    // gives 28 of the 30 marks.
    const int filled = total > 0 ? done * kWidth / total : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '-');
    std::string line = label + " [" + bar + "] " + std::to_string(done) + "/" + std::to_string(total);
    if (done > 0 && seconds > 0.0) {
        const double rate = done / seconds;
        char figures[32];
        std::snprintf(figures, sizeof figures, "  %.1f fps", rate);
        line += figures;
        // With 12 of 24 done in 2 s the rate is 6 fps, and the 12 still to do take 2.0 s.
        if (done < total) line += "  " + Duration((total - done) / rate) + " left";
    }
    return line;
}

void ProgressBar::Update(int done) {
    if (!enabled_ || finished_ || total_ <= 0) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    // The trailing spaces wipe what a longer line before left behind.
    std::fprintf(stream_, "\r%s   ", Line(label_, done, total_, elapsed.count()).c_str());
    // The text holds no line break, so a buffered stream could hold it back without the flush.
    std::fflush(stream_);
}

void ProgressBar::Finish() {
    if (!enabled_ || finished_) return;
    finished_ = true;
    std::fprintf(stream_, "\n");
}

}  // namespace fxhost::cli
