// Shared by the scene-analysis GL tests: a host whose clock advances by a fixed step per frame, synthetic
// pictures, and picture comparison that reports max and mean difference.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/gl/TestHost.h"
#include "tests/support/TestNames.h"

namespace fxtest {

using fxtest::Picture;
using fxtest::Rgba;

class SceneAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A TestHost stepped at a fixed frame rate: every frame the host time moves on by 1 / fps, so the frame
// step the fields derive from it is known.
class SteppedHost {
public:
    SteppedHost(int width, int height, double framesPerSecond = 60.0);

    // Uploads the picture as the input and runs one frame at the next host time.
    ::testing::AssertionResult Frame(const Picture& input, int hardwareWidth = 0, int hardwareHeight = 0);
    fxtest::TestHost host;

private:
    double step;
    double time = 10.0;
};

// A premultiplied colour from a straight one.
Rgba Premultiplied(float r, float g, float b, float a);
// The value an 8-bit unsigned normalised texel stores for v.
float Quantised8(float v);
// Every channel of a picture as an 8-bit texel would store it.
Picture Quantised8(const Picture& picture);
// Largest absolute value of the given channels over the whole picture.
float MaxAbs(const Picture& picture, int firstChannel, int channelCount);

// Largest absolute difference over all channels of two pictures of one size.
float MaxDifference(const Picture& a, const Picture& b);

// Max and mean absolute difference over all channels; on failure the message gives both and the
// per-channel difference, amplified 16 times, is written as <build folder>/SceneAnalysis_<name>_diff.ppm.
::testing::AssertionResult PicturesMatch(const Picture& got, const Picture& expected, double maxTolerance,
                                         double meanTolerance, const std::string& name);

}  // namespace fxtest
