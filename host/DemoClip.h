// The built-in clips: synthetic, deterministic pictures that give every part of an effect something to do.
//   dancer  a textured figure cut out by a soft alpha matte over a transparent background; it stands, walks
//           across with growing speed, stops short, turns round once and raises an arm.
//   scene   an opaque, colourful full frame: a drifting gradient, orbiting discs, a turning bar and a
//           scrolling checker strip, with the frame number in binary in the top-left corner.
#pragma once

#include "FrameSource.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

class DemoClip : public FrameSource {
public:
    enum class Kind { kDancer, kScene };

    explicit DemoClip(Kind kind) : kind_(kind) {}
    // Null for an unknown name.
    static std::unique_ptr<DemoClip> Named(std::string_view name);
    static std::vector<std::string> Names();

    // The length of one pass through the motion; later times repeat it.
    static constexpr double kDurationSeconds = 6.0;
    // The width of the dancer's matte edge, in pixels, from fully outside to fully inside.
    static constexpr double kFeatherPixels = 3.0;

    Kind GetKind() const { return kind_; }
    Image Frame(int index, double seconds, int width, int height) const override;

private:
    Kind kind_;
};

}  // namespace fxhost
