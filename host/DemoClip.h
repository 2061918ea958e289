// The built-in clips: synthetic, deterministic pictures that give every part of an effect something to do.
//   dancer  a textured figure cut out by a soft alpha matte over a transparent background; it stands, walks
//           across with growing speed, stops short, turns round once and raises an arm.
//   scene   an opaque, colourful full frame: a drifting gradient, orbiting discs, a turning bar and a
//           scrolling checker strip, with the frame number in binary in the top-left corner.
//   street  an opaque street as a fixed camera sees it: a brick wall, paving and setts that never move, and
//           four figures much brighter than them, so that a luma key cuts them out. One walks left to right,
//           a smaller one further off jogs right to left, one walks diagonally away from the camera and
//           stops short at 3.5 s, and one stands still the whole time, apart from the others' paths.
#pragma once

#include "FrameSource.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

class DemoClip : public FrameSource {
public:
    enum class Kind { kDancer, kScene, kStreet };

    // Where a figure of the street clip is, in uv of the frame as Frame returns it: 0..1 across the width
    // from the left and down the height from the top row (Image holds the top row first). The box holds the
    // figure with its soft edge in every pose of its stride, so that it moves exactly at the velocity (uv per
    // second), and a pixel to spare: pixels whose centres lie outside every box, or on a box's outermost
    // row or column, are the street, the same on every frame.
    struct StreetFigure {
        double centreX = 0.0, centreY = 0.0, halfWidth = 0.0, halfHeight = 0.0;
        double velocityX = 0.0, velocityY = 0.0;
        bool moving = false;  // false, with velocity 0, while the figure stands
    };

    explicit DemoClip(Kind kind) : kind_(kind) {}
    // Null for an unknown name.
    static std::unique_ptr<DemoClip> Named(std::string_view name);
    static std::vector<std::string> Names();

    // The length of one pass through the motion; later times repeat it.
    static constexpr double kDurationSeconds = 6.0;
    // The width of the dancer's matte edge, in pixels, from fully outside to fully inside.
    static constexpr double kFeatherPixels = 3.0;

    // The street's figures at a time, for a frame of that size (the figures keep their proportions, so their
    // width in u follows the aspect; their soft edge is a fixed number of pixels). In order: walker A (left
    // to right at 0.12 widths a second from 0.5 s to 4 s), walker B (right to left at 0.22 widths a second,
    // entering and leaving off the frame), walker C (up and to the left from 0.5 s, stopping short at
    // 3.5 s) and figure D (standing still).
    static std::vector<StreetFigure> StreetFigures(double seconds, int width, int height);

    Kind GetKind() const { return kind_; }
    Image Frame(int index, double seconds, int width, int height) const override;

private:
    Kind kind_;
};

}  // namespace fxhost
