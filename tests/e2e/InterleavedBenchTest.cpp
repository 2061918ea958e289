// The arithmetic and texts of fxhost bench's interleaved rounds, without GL: the rotation, the medians of
// per-round ratios, the settings lists and the plug-in's fenced stage lines.
#include "InterleavedBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxhost {
namespace {

// The runner in place p of a round is (round + p) modulo count, so round 6 of 4 starts at 6 mod 4
// = 2 and gives 2, 3, 0, 1. With no runners the order is empty, whatever the round.
TEST(RoundOrderTest, RotatesTheFirstRunnerFromRoundToRound) {
    struct Case {
        size_t round, count;
        std::vector<size_t> order;
    };
    const Case cases[] = {{0, 4, {0, 1, 2, 3}},
                          {1, 4, {1, 2, 3, 0}},
                          {3, 4, {3, 0, 1, 2}},
                          {4, 4, {0, 1, 2, 3}},
                          {6, 4, {2, 3, 0, 1}},
                          {5, 1, {0}},
                          {7, 0, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundOrder(c.round, c.count), c.order) << c.round << " of " << c.count;
}

// Over `count` consecutive rounds every runner takes every place exactly once.
TEST(RoundOrderTest, EveryRunnerTakesEveryPlaceOnce) {
    constexpr size_t kCount = 5;
    // A window need not begin at a multiple of kCount: from 11 the first order starts at runner 11
    // mod 5 = 1, and five rounds still cover every place.
    for (size_t start : {0u, 3u, 11u}) {
        // Indexed by runner first and place second, while an order maps a place to its runner.
        std::vector<std::vector<int>> timesAt(kCount, std::vector<int>(kCount, 0));
        for (size_t round = start; round < start + kCount; ++round) {
            const std::vector<size_t> order = RoundOrder(round, kCount);
            for (size_t place = 0; place < kCount; ++place) ++timesAt[order[place]][place];
        }
        for (size_t runner = 0; runner < kCount; ++runner)
            for (size_t place = 0; place < kCount; ++place)
                EXPECT_EQ(timesAt[runner][place], 1) << "runner " << runner << " place " << place;
    }
}

TEST(PercentileTest, NearestValueOfTheSorted) {
    struct Case {
        std::vector<double> values;
        double q, expected;
    };
    const Case cases[] = {{{}, 0.5, 0.0},
                          {{7.0}, 0.5, 7.0},
                          {{3.0, 1.0, 2.0}, 0.5, 2.0},
                          {{5.0, 1.0, 4.0, 2.0, 3.0}, 0.0, 1.0},
                          {{5.0, 1.0, 4.0, 2.0, 3.0}, 1.0, 5.0},
                          {{5.0, 1.0, 4.0, 2.0, 3.0}, 0.75, 4.0},
                          {{10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 11}, 0.1, 2.0},
                          {{1.0, 2.0}, 2.0, 2.0}};
    // Exact comparison holds because a value is picked from the list, not interpolated between two
    // neighbours.
    for (const Case& c : cases) EXPECT_EQ(Percentile(c.values, c.q), c.expected) << "q " << c.q;
}

// A slow round slows both runners: the median of the per-round ratios sees through it, where the ratio of
// the medians does not.
TEST(PerRoundRatiosTest, MedianOfRatiosFollowsTheRounds) {
    const std::vector<double> reference = {10.0, 10.0, 40.0, 40.0, 40.0};
    const std::vector<double> times = {20.0, 20.0, 80.0, 80.0, 80.0};
    EXPECT_EQ(PerRoundRatios(times, reference), (std::vector<double>{2.0, 2.0, 2.0, 2.0, 2.0}));
    EXPECT_EQ(Median(PerRoundRatios(times, reference)), 2.0);

    // By rounds the ratios are 2, 2, 0.5, 2, 2, so their median is 2. The medians taken apart are
    // 20 and 40, which gives 0.5.
    const std::vector<double> shifted = {20.0, 20.0, 20.0, 80.0, 80.0};  // slow in other rounds
    EXPECT_EQ(Median(shifted) / Median(reference), 0.5) << "the ratio of medians is fooled";
    EXPECT_EQ(Median(PerRoundRatios(shifted, reference)), 2.0);
}

TEST(PerRoundRatiosTest, LeavesOutRoundsWithoutAReferenceTime) {
    // The middle round has a reference of 0 and is dropped rather than divided by, which leaves
    // 2/1 and 4/2.
    EXPECT_EQ(PerRoundRatios({2.0, 3.0, 4.0}, {1.0, 0.0, 2.0}), (std::vector<double>{2.0, 2.0}));
    // With lists of unequal length only the rounds present in both count, here just 2/1.
    EXPECT_EQ(PerRoundRatios({2.0, 3.0, 4.0}, {1.0}), (std::vector<double>{2.0}));
    EXPECT_TRUE(PerRoundRatios({}, {}).empty());
}

TEST(SplitSettingsListTest, ItemsInOrder) {
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    // Blanks around an item go, blanks inside a value stay, and an empty value after the equals
    // sign is accepted.
    const Case cases[] = {{"Studio_3D=1", {"Studio_3D=1"}},
                          {"Material=Sparks,Debris=0.6", {"Material=Sparks", "Debris=0.6"}},
                          {" A=1 , B=Two words ", {"A=1", "B=Two words"}},
                          {"A=", {"A="}}};
    for (const Case& c : cases) EXPECT_EQ(SplitSettingsList(c.list), c.items) << c.list;
}

TEST(SplitSettingsListTest, RefusesWhatIsNotAList) {
    // An empty item at the start, middle or end spoils the whole list, as does an item without an
    // equals sign or without a name before it.
    for (const char* list : {"", ",", "A=1,", ",A=1", "A=1,,B=2", "Studio_3D", "A=1,B", "=1", " "})
        EXPECT_THROW(SplitSettingsList(list), std::invalid_argument) << '"' << list << '"';
}

TEST(CsvFieldTest, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvField("build/a.so"), "build/a.so");
    EXPECT_EQ(CsvField(""), "");
    EXPECT_EQ(CsvField("A=1, B=2"), "\"A=1, B=2\"");
    // A quote inside the text is doubled and the whole field is then wrapped in quotes; in the
    // case above, the comma alone is enough to need wrapping.
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST(FencedPassFramesTest, WholeLinesAtLeastOne) {
    // The count is rounded up to a multiple of 30 and is at least 30: 31 becomes 60, 90 stays 90,
    // and 0 becomes 30.
    const int cases[][2] = {{1, 30}, {29, 30}, {30, 30}, {31, 60}, {90, 90}, {0, 30}};
    for (const auto& c : cases) EXPECT_EQ(FencedPassFrames(c[0]), c[1]) << c[0];
}

TEST(ParseFencedStageLineTest, LabelsAndFigures) {
    const std::optional<StageTimes> times = ParseFencedStageLine(
        "passes ms (cpu-fenced): stab 0.412 fields 1.873 hist 0.000 pre 0.000 state 0.000 main 2.315 blit "
        "0.000 debris 0.000");
    // The checks below dereference the optional, so a failed parse has to end the test here.
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->labels,
              (std::vector<std::string>{"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"}));
    ASSERT_EQ(times->milliseconds.size(), 8u);
    EXPECT_DOUBLE_EQ(times->milliseconds[1], 1.873);
    EXPECT_DOUBLE_EQ(times->milliseconds[5], 2.315);
}

TEST(ParseFencedStageLineTest, OtherLinesAreNotStageLines) {
    // The first line has good figures but lacks the cpu-fenced mark. The later ones have the mark,
    // but no pairs, a label without a figure, or a figure that is not a finite number.
    for (const char* line : {"passes ms: stab 0.412 fields 1.873 hist 0.000 pre 0.000 state 0.000 main 2.315 "
                             "blit 0.000 debris 0.000",
                             "[plug-in] Zorb Spotwhirl: instance ready",
                             "passes ms (cpu-fenced):", "passes ms (cpu-fenced): stab",
                             "passes ms (cpu-fenced): stab fast", "passes ms (cpu-fenced): stab nan", ""})
        EXPECT_FALSE(ParseFencedStageLine(line).has_value()) << line;
}

}  // namespace
}  // namespace fxhost
