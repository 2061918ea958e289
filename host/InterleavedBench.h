// The arithmetic and the texts of an interleaved benchmark, apart from any GL: which runner goes when in a
// round, the medians of per-round ratios, the settings lists of the command line and the fenced stage lines
// the plug-in prints. Several runners (configurations of the effect, a check copy and the host's
// pass-through) take turns frame by frame, so a machine that slows down for a while slows them all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

// The runners of round `round` in the order they draw: a rotation that starts at runner round mod count,
// so no runner is always first (after the host's own work) or always last.
std::vector<size_t> RoundOrder(size_t round, size_t count);

// The value below which a fraction q (0 to 1) of the values lie, the nearest one taken; 0 when empty.
double Percentile(std::vector<double> values, double q);
inline double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

// times[r] / reference[r] for every round both have; a round whose reference is not positive is left out.
std::vector<double> PerRoundRatios(const std::vector<double>& times, const std::vector<double>& reference);

// "NAME=VALUE,NAME=VALUE" as one --variant gives it: the assignments in order. Spaces around an item are
// dropped. Throws std::invalid_argument for an empty list, an empty item or an item without "=".
std::vector<std::string> SplitSettingsList(const std::string& list);

// A field of a comma-separated line: quoted (with quotes doubled) when it holds a comma, quote or newline.
std::string CsvField(const std::string& text);

// One line of the plug-in's fenced stage timing, "passes ms (cpu-fenced): LABEL MS LABEL MS ...".
struct StageTimes {
    std::vector<std::string> labels;
    std::vector<double> milliseconds;
};
extern const char* const kFencedStagePrefix;
// The plug-in prints its stage averages once per this many Render calls of its library (as its pass timing
// documents), so a pass that is to be told apart from the next is a whole number of such calls.
constexpr int kPassTimingInterval = 30;
// The frames of a fenced stage pass for `frames` asked: rounded up to whole lines, at least one.
int FencedPassFrames(int frames);
// The labels and figures of a fenced line; nothing for any other line or a malformed one.
std::optional<StageTimes> ParseFencedStageLine(const std::string& line);

}  // namespace fxhost
