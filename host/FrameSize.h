// A picture size as typed on the command line: "WxH".
#pragma once

#include <string>
#include <string_view>

namespace fxhost {

struct FrameSize {
    int width = 0;
    int height = 0;

    // Larger sizes than any GL implementation offers for a texture are refused up front.
    static constexpr int kMaxExtent = 16384;

    // Throws std::invalid_argument for anything but two positive whole numbers up to kMaxExtent.
    static FrameSize Parse(std::string_view text);
    std::string ToString() const;
};

}  // namespace fxhost
