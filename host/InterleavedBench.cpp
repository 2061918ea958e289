/*
 * Supplies the turn order, the statistics and the text handling for a benchmark whose runners draw
 * alternately. The functions share no state, and the ratios PerRoundRatios returns have the form
 * Percentile takes. The two parsers refuse malformed input as a whole instead of returning the
 * part that was good.
 */
#include "InterleavedBench.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace fxhost {

const char* const kFencedStagePrefix = "passes ms (cpu-fenced):";

std::vector<size_t> RoundOrder(size_t round, size_t count) {
    std::vector<size_t> order;
    order.reserve(count);
    // Round 4 of 3 runners gives 1, 2, 0; a count of 0 gives an empty order and never reaches the
    // modulo.
    for (size_t k = 0; k < count; ++k) order.push_back((round + k) % count);
    return order;
}

double Percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double clamped = std::clamp(q, 0.0, 1.0);
    // Half positions round up: four values with q 0.5 give 1.5, so index 2, and the median is the
    // upper middle value, not a mean.
    const auto i = static_cast<size_t>(std::lround(clamped * static_cast<double>(values.size() - 1)));
    return values[i];
}

// Skipped rounds leave no gap, so an index into the result need not be the round number.
std::vector<double> PerRoundRatios(const std::vector<double>& times, const std::vector<double>& reference) {
    std::vector<double> ratios;
    const size_t rounds = std::min(times.size(), reference.size());
    ratios.reserve(rounds);
    for (size_t r = 0; r < rounds; ++r)
        if (reference[r] > 0.0) ratios.push_back(times[r] / reference[r]);
    return ratios;
}

namespace {

std::invalid_argument ListError(const std::string& what, const std::string& list) {
    return std::invalid_argument(what + " in the list \"" + list + "\"");
}

}  // namespace

std::vector<std::string> SplitSettingsList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t first = item.find_first_not_of(' ');
        item = first == std::string::npos ? "" : item.substr(first, item.find_last_not_of(' ') - first + 1);
        // A trailing comma ends here too, since the text after it is empty.
        if (item.empty()) throw ListError("an empty setting", list);
        if (item.find('=') == std::string::npos || item.front() == '=')
            throw ListError("\"" + item + "\" is not NAME=VALUE", list);
        items.push_back(item);
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

int FencedPassFrames(int frames) {
    // 31 frames give (31 + 29) / 30 = 2 lines, so 60 frames; 0 frames still give 30.
    const int lines = std::max(1, (frames + kPassTimingInterval - 1) / kPassTimingInterval);
    return lines * kPassTimingInterval;
}

std::optional<StageTimes> ParseFencedStageLine(const std::string& line) {
    const std::string prefix = kFencedStagePrefix;
    if (line.rfind(prefix, 0) != 0) return std::nullopt;
    std::istringstream fields(line.substr(prefix.size()));
    StageTimes times;
    std::string label;
    while (fields >> label) {
        double milliseconds = 0.0;
        // A label without a finite figure rejects the whole line, so both vectors stay equally
        // long.
        if (!(fields >> milliseconds) || !std::isfinite(milliseconds)) return std::nullopt;
        times.labels.push_back(label);
        times.milliseconds.push_back(milliseconds);
    }
    if (times.labels.empty()) return std::nullopt;
    return times;
}

}  // namespace fxhost
