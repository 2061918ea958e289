/*
 * Turns a typed ramp into a track of keys, each a frame number with a value, and computes the
 * position in the bar from time and tempo. ParseRamp splits the text, has the parameter table
 * check both ends, then picks the keys by parameter type: two end points for a standard parameter,
 * one key per held value for options, booleans and events.
 */
#include "Automation.h"

#include <ffgl/FFGLTypes.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace fxhost {
namespace {

constexpr std::string_view kRangeMark = "..";

// Compares addresses, so the result is the position of the very entry OptionWithValue picks, or -1
// when it picks none of them.
int OptionIndex(const ParameterInfo& parameter, float value) {
    for (size_t i = 0; i < parameter.options.size(); ++i) {
        if (&parameter.options[i] == parameter.OptionWithValue(value)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool IsRamp(std::string_view assignment) {
    const size_t equals = assignment.find('=');
    return equals != std::string_view::npos &&
           assignment.find(kRangeMark, equals + 1) != std::string_view::npos;
}

ParameterTrack ParseRamp(const ParameterTable& table, std::string_view assignment, int frames) {
    const size_t equals = assignment.find('=');
    // Searching after the '=' ignores dots in the name. The first ".." splits, so "A=1...5" gives
    // "1" and ".5".
    const size_t mark = equals == std::string_view::npos ? equals : assignment.find(kRangeMark, equals + 1);
    if (equals == 0 || mark == std::string_view::npos) {
        throw std::invalid_argument("\"" + std::string(assignment) + "\" is not NAME=A..B");
    }
    ParameterTrack track;
    // The track keeps this pointer, so the parameter must outlive it.
    track.parameter = &table.Get(assignment.substr(0, equals));
    const ParameterInfo& parameter = *track.parameter;
    const float from =
        ParameterTable::ParseValue(parameter, assignment.substr(equals + 1, mark - equals - 1));
    const float to = ParameterTable::ParseValue(parameter, assignment.substr(mark + kRangeMark.size()));
    const int last = std::max(frames, 1) - 1;

    std::vector<float> steps;
    if (parameter.IsOption()) {
        const int first = OptionIndex(parameter, from);
        const int end = OptionIndex(parameter, to);
        if (first < 0 || end < 0)
            throw std::invalid_argument(parameter.name + ": a ramp needs two of its options");
        const int direction = end >= first ? 1 : -1;
        // The end test comes after the push, so both ends are included and equal ends give one
        // step; from index 3 to 1 it takes 3, 2, 1.
        for (int i = first;; i += direction) {
            steps.push_back(parameter.options[static_cast<size_t>(i)].value);
            if (i == end) break;
        }
    } else if (parameter.type == ffgl::kParamBoolean || parameter.type == ffgl::kParamEvent) {
        steps = from == to ? std::vector<float>{from} : std::vector<float>{from, to};
    } else {
        track.keys.emplace_back(0.0, from);
        // A one-frame render keeps only the first key, which avoids two keys on frame 0.
        if (last > 0) track.keys.emplace_back(static_cast<double>(last), to);
        return track;
    }
    // Step k of n starts at frame k * frames / n, so every value shows on (about) as many frames.
    const int count = static_cast<int>(steps.size());
    for (int k = 0; k < count; ++k) {
        // Three steps over 10 frames start at 0, 3 and 6. The product is taken in long long so
        // that it cannot overflow int.
        const long long frame = static_cast<long long>(k) * (last + 1) / count;
        track.keys.emplace_back(static_cast<double>(frame), steps[static_cast<size_t>(k)]);
    }
    return track;
}

double BarPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / 4.0;
    // Subtracting the floor also keeps negative times from giving a negative phase. At 120 bpm, 3
    // s is 1.5 bars, so 0.5.
    return bars - std::floor(bars);
}

}  // namespace fxhost
