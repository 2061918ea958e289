// The preview's parts that need no window: its clock, the scripted actions, the fitting of the output into
// the window and the numbering of saved frames.
#include "preview/ControlPanel.h"
#include "preview/OutputView.h"
#include "preview/Playback.h"
#include "preview/PreviewScript.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace fxhost::preview {
namespace {

// With true as the second argument, the elapsed time passed to Advance is ignored and each call
// moves on by one frame. The 3 seconds at frame 2 stand for a slow frame, which must not make a
// scripted run skip any.
TEST(PlaybackTest, ScriptedFramesAdvanceOneStepOfHostTimeWhateverTheClock) {
    Playback playback(30.0, true);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(playback.Advance(frame == 2 ? 3.0 : 0.001));
        EXPECT_EQ(playback.Frame(), frame);
        EXPECT_DOUBLE_EQ(playback.Seconds(), frame / 30.0);
    }
}

TEST(PlaybackTest, InteractiveTimeFollowsTheWallClockWhilePlaying) {
    Playback playback(25.0, false);
    EXPECT_TRUE(playback.Advance(5.0));  // the first frame is at 0, whatever the clock says
    EXPECT_DOUBLE_EQ(playback.Seconds(), 0.0);
    EXPECT_TRUE(playback.Advance(0.1));
    EXPECT_TRUE(playback.Advance(0.3));
    // The two steps add up to 0.4 s, which at 25 frames a second is frame 10. The sum is compared
    // with a tolerance because 0.1 and 0.3 have no exact binary form.
    EXPECT_NEAR(playback.Seconds(), 0.4, 1e-12);
    EXPECT_EQ(playback.Frame(), 10);
}

TEST(PlaybackTest, PausedDrawsOnlyForStepAndRestart) {
    Playback playback(10.0, false);
    // Uses up the first call, which stays at 0 whatever it is given; only the 0.25 of the next one
    // counts.
    playback.Advance(0.0);
    playback.Advance(0.25);
    playback.Pause();
    // False means there is nothing new to draw, and the time spent paused is not made up later.
    EXPECT_FALSE(playback.Advance(1.0));
    EXPECT_DOUBLE_EQ(playback.Seconds(), 0.25);
    // At 10 frames a second, 0.25 s lies within frame 2, so the step goes to 0.3 s, the start of
    // frame 3, and not to 0.35 s. One step allows one draw: the second Advance after it returns
    // false again.
    playback.Step();  // to the next frame's start, paused
    EXPECT_TRUE(playback.Advance(1.0));
    EXPECT_FALSE(playback.Playing());
    EXPECT_DOUBLE_EQ(playback.Seconds(), 0.3);
    EXPECT_EQ(playback.Frame(), 3);
    EXPECT_FALSE(playback.Advance(1.0));
    playback.Restart();
    EXPECT_TRUE(playback.Advance(1.0));
    EXPECT_EQ(playback.Frame(), 0);
    EXPECT_DOUBLE_EQ(playback.Seconds(), 0.0);
}

TEST(PreviewScriptTest, ParsesFrameActionsAndListsThemPerFrame) {
    const FrameAction change = ParseFrameAction("--at", "12:Material=Gas Fire");
    EXPECT_EQ(change.frame, 12);
    EXPECT_EQ(change.text, "Material=Gas Fire");
    // Only the first colon separates: a path may hold more.
    EXPECT_EQ(ParseFrameAction("--save-frame-at", "0:c:/x.png").text, "c:/x.png");

    // Changes for one frame keep the order in which they were added, even with another frame's
    // change added between them.
    PreviewScript script;
    script.AddChange({3, "Dot=4"});
    script.AddChange({5, "Hue=0.5"});
    script.AddChange({3, "Gap=0"});
    EXPECT_EQ(script.ChangesAt(3), (std::vector<std::string>{"Dot=4", "Gap=0"}));
    EXPECT_TRUE(script.ChangesAt(4).empty());
}

TEST(PreviewScriptTest, RefusesActionsWithoutFrameOrValue) {
    // The last text is refused although 1234567890 would fit in a 32-bit int, so the accepted
    // frame numbers end below that.
    for (const char* text : {"", "Dot=4", ":Dot=4", "3:", "-1:Dot=4", "x:Dot=4", "1234567890:Dot=4"}) {
        EXPECT_THROW(ParseFrameAction("--at", text), std::invalid_argument) << text;
    }
}

struct FitCase {
    const char* name;
    PixelRect area;
    int width, height;
    PixelRect expected;
};

// In the first case the height limits: 100 high at 160:90 is 177.8 wide, rounded to 178, and x is
// 100 + (400 - 178) / 2 = 211. In the second the width limits: 320 wide gives 180 high, and y is
// 10 + (400 - 180) / 2 = 120. An area without width gives an empty rectangle.
TEST(FitKeepingAspectTest, CentresTheLargestRectangleOfThePicturesAspect) {
    const FitCase cases[] = {
        {"wider area: bars left and right", {100, 0, 400, 100}, 160, 90, {211, 0, 178, 100}},
        {"taller area: bars above and below", {0, 10, 320, 400}, 16, 9, {0, 120, 320, 180}},
        {"same aspect: the whole area", {5, 5, 640, 360}, 1920, 1080, {5, 5, 640, 360}},
        {"empty area", {0, 0, 0, 50}, 16, 9, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        const PixelRect fitted = FitKeepingAspect(c.area, c.width, c.height);
        EXPECT_EQ(fitted.x, c.expected.x) << c.name;
        EXPECT_EQ(fitted.y, c.expected.y) << c.name;
        EXPECT_EQ(fitted.width, c.expected.width) << c.name;
        EXPECT_EQ(fitted.height, c.expected.height) << c.name;
    }
}

// Leading zeros keep the number's width, so 0999 becomes 1000, and a number without room grows, as
// 9 does to 10. Only digits directly before the extension or the end count: the 2 in the folder's
// name is left alone, and a path without such a number comes back unchanged.
TEST(NextNumberedPathTest, CountsTheNumberBeforeTheExtensionUp) {
    EXPECT_EQ(NextNumberedPath("fxhost-frame-0001.png"), "fxhost-frame-0002.png");
    EXPECT_EQ(NextNumberedPath("out/shot9.png"), "out/shot10.png");
    EXPECT_EQ(NextNumberedPath("a-0999"), "a-1000");
    EXPECT_EQ(NextNumberedPath("v2.dir/frame.png"), "v2.dir/frame.png");
    EXPECT_EQ(NextNumberedPath("look.png"), "look.png");
}

}  // namespace
}  // namespace fxhost::preview
