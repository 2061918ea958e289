/*
 * Parses a typed picture size by splitting at the first 'x' or 'X' and reading each side as a
 * bounded whole number, and prints it back in the same form.
 */
#include "FrameSize.h"

#include <cctype>
#include <stdexcept>

namespace fxhost {
namespace {

bool ParseExtent(std::string_view digits, int& value) {
    // Six digits at most, so the value stays within 999999 and cannot overflow an int before the
    // range check.
    if (digits.empty() || digits.size() > 6) return false;
    value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value > 0 && value <= FrameSize::kMaxExtent;
}

}  // namespace

FrameSize FrameSize::Parse(std::string_view text) {
    const size_t x = text.find_first_of("xX");
    FrameSize size;
    // In "1x2x3" the second part is "2x3", which fails on its 'x'.
    if (x == std::string_view::npos || !ParseExtent(text.substr(0, x), size.width) ||
        !ParseExtent(text.substr(x + 1), size.height)) {
        throw std::invalid_argument("bad size \"" + std::string(text) +
                                    "\": expected WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxExtent));
    }
    return size;
}

std::string FrameSize::ToString() const {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace fxhost
