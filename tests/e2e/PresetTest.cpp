// Looks saved by name and values over a render, without GL: parameter tracks, ramps, the bar phase, and
// preset files read and written against the parameter tables of the built libraries.
#include "TestPaths.h"

#include "Automation.h"
#include "ParameterTable.h"
#include "PluginLibrary.h"
#include "Preset.h"

#include <ffgl/FFGLTypes.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

// The four parameter tables here are built by hand so that the track cases need no plug-in
// library. The default of 0.5 differs from the value of the keys used to test a constant, so
// "NoKeysIsTheDefault" shows that the value really comes from defaultValue.
ParameterInfo Standard() {
    ParameterInfo parameter;
    parameter.name = "Level";
    parameter.type = ffgl::kParamStandard;
    parameter.defaultValue = 0.5f;
    return parameter;
}

ParameterInfo Boolean() {
    ParameterInfo parameter;
    parameter.name = "Flip";
    parameter.type = ffgl::kParamBoolean;
    return parameter;
}

// The option values are evenly spaced numbers on purpose: a track that wrongly drew a straight
// line would give a plausible number. With keys 0 at frame 0 and 2 at frame 10, frame 9 would come
// out as 1.8, where the case expects the held 0.
ParameterInfo Option() {
    ParameterInfo parameter;
    parameter.name = "Shape";
    parameter.type = ffgl::kParamOption;
    parameter.max = 2.0f;
    parameter.options = {{"Round", 0.0f}, {"Square", 1.0f}, {"Star", 2.0f}};
    return parameter;
}

// The range up to 10 makes a quarter of the way fall on a half: keys 0 at frame 0 and 10 at frame
// 4 give 2.5 at frame 1. The expected 3 fixes the rounding of halves as upward, not to the nearest
// even number.
ParameterInfo Integer() {
    ParameterInfo parameter;
    parameter.name = "Count";
    parameter.type = ffgl::kParamInteger;
    parameter.max = 10.0f;
    return parameter;
}

// The track cases keep pointers to these four, so they must be objects that live as long as the
// test program, and they must stand above the list of cases that takes their addresses.
const ParameterInfo kStandard = Standard();
const ParameterInfo kBoolean = Boolean();
const ParameterInfo kOption = Option();
const ParameterInfo kInteger = Integer();

struct TrackCase {
    const char* name;
    const ParameterInfo* parameter;
    // Pairs of frame and value, given in ascending frame order. Two keys may share a frame, and
    // then their order in the list decides which one holds.
    std::vector<std::pair<double, float>> keys;
    double frame;
    float expected;
};

// GoogleTest prints a failing case through this operator; without it the output would be a dump of
// the struct's bytes.
std::ostream& operator<<(std::ostream& out, const TrackCase& c) {
    return out << c.name;
}

class ParameterTrackTest : public testing::TestWithParam<TrackCase> {};

TEST_P(ParameterTrackTest, ValueAt) {
    const TrackCase& c = GetParam();
    const ParameterTrack track{c.parameter, c.keys};
    // Exact: a key's own frame gives its value bit for bit, and halfway values are exact in binary.
    EXPECT_EQ(track.ValueAt(c.frame), c.expected);
}

// The function at the end turns each case's name into the test's name, so names must be unique and
// made of letters, digits or underscores. "StraightBetweenKeys" works out as follows: frame 6 is
// halfway from 4 to 8, so the value is 0.25 + 0.5 * (0.75 - 0.25) = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterTrackTest,
    testing::Values(
        TrackCase{"NoKeysIsTheDefault", &kStandard, {}, 3.0, 0.5f},
        TrackCase{"OneKeyIsAConstant", &kStandard, {{10.0, 0.1f}}, 0.0, 0.1f},
        TrackCase{"OneKeyAfterItsFrame", &kStandard, {{10.0, 0.1f}}, 99.0, 0.1f},
        TrackCase{"HeldBeforeTheFirstKey", &kStandard, {{4.0, 0.25f}, {8.0, 0.75f}}, 1.0, 0.25f},
        TrackCase{"OnTheFirstKey", &kStandard, {{4.0, 0.1f}, {8.0, 0.7f}}, 4.0, 0.1f},
        TrackCase{"StraightBetweenKeys", &kStandard, {{4.0, 0.25f}, {8.0, 0.75f}}, 6.0, 0.5f},
        TrackCase{"OnTheLastKey", &kStandard, {{4.0, 0.1f}, {8.0, 0.7f}}, 8.0, 0.7f},
        TrackCase{"HeldAfterTheLastKey", &kStandard, {{4.0, 0.25f}, {8.0, 0.75f}}, 20.0, 0.75f},
        TrackCase{"DownhillToo", &kStandard, {{0.0, 1.0f}, {4.0, 0.0f}}, 1.0, 0.75f},
        TrackCase{"ThreeKeysSecondSegment", &kStandard, {{0.0, 0.0f}, {2.0, 1.0f}, {6.0, 0.0f}}, 4.0, 0.5f},
        TrackCase{"BooleanHeldUntilTheNextKey", &kBoolean, {{0.0, 0.0f}, {4.0, 1.0f}}, 3.9, 0.0f},
        TrackCase{"BooleanSwitchesOnItsKey", &kBoolean, {{0.0, 0.0f}, {4.0, 1.0f}}, 4.0, 1.0f},
        TrackCase{"OptionHeldBetweenKeys", &kOption, {{0.0, 0.0f}, {10.0, 2.0f}}, 9.0, 0.0f},
        TrackCase{"OptionAfterTheLastKey", &kOption, {{0.0, 0.0f}, {10.0, 2.0f}}, 11.0, 2.0f},
        TrackCase{
            "TwoKeysOnOneFrameTheLaterHolds", &kOption, {{0.0, 0.0f}, {5.0, 1.0f}, {5.0, 2.0f}}, 5.0, 2.0f},
        TrackCase{"IntegerRoundsToWhole", &kInteger, {{0.0, 0.0f}, {4.0, 10.0f}}, 1.0, 3.0f}),
    [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

// The tables of the built libraries, read as fxhost reads them.
struct LoadedTable {
    // The order matters: the library is opened in the initialiser list, then initialised, and only
    // then is its table read.
    explicit LoadedTable(const std::string& path) : library(PluginLibrary::Open(path)) {
        library.Initialise();
        table = ParameterTable::Read(library);
    }
    // A destructor's body runs before the members are destroyed, so the library is still open when
    // it is deinitialised.
    ~LoadedTable() { library.Deinitialise(); }
    PluginLibrary library;
    ParameterTable table;
};

// Expected keys go through ParseValue instead of being spelled as numbers, so the ramp cases can
// name an option by its label without knowing which value the built plug-in gives it.
std::vector<std::pair<double, float>> Keys(const ParameterInfo& parameter,
                                           const std::vector<std::pair<double, std::string>>& texts) {
    std::vector<std::pair<double, float>> keys;
    for (const auto& [frame, text] : texts)
        keys.emplace_back(frame, ParameterTable::ParseValue(parameter, text));
    return keys;
}

struct RampCase {
    const char* name;
    // The form is name=start..end, where both ends are a number or an option's label.
    std::string assignment;
    // The length of the render in frames, so the last frame is one less: 5 frames end on frame 4.
    int frames;
    std::vector<std::pair<double, std::string>> keys;  // values as typed after --set
};

std::ostream& operator<<(std::ostream& out, const RampCase& c) {
    return out << c.name;
}

class RampTest : public testing::TestWithParam<RampCase> {};

TEST_P(RampTest, KeysOverTheRender) {
    // The table has to outlive the track, because the track's parameter pointer is followed
    // further down.
    const LoadedTable loaded(kPluginPath);
    const RampCase& c = GetParam();
    ASSERT_TRUE(IsRamp(c.assignment));
    const ParameterTrack track = ParseRamp(loaded.table, c.assignment, c.frames);
    // An ASSERT, not an EXPECT: the next line dereferences the pointer, so the test has to stop
    // here if it is null.
    ASSERT_NE(track.parameter, nullptr);
    EXPECT_EQ(track.keys, Keys(*track.parameter, c.keys));
}

// A number gets a key on the first and on the last frame, or a single key if there is just one
// frame. Options share the frames evenly: three options over 6 frames start at 0, 2 and 4. Four
// options over 2 frames start at 0, 0.5, 1 and 1.5, cut to 0, 0, 1 and 1; as the later key on a
// frame holds, the render shows "Auto" and then "Solid".
INSTANTIATE_TEST_SUITE_P(
    Cases, RampTest,
    testing::Values(
        RampCase{"FirstToLastFrame", "Hue=0..1", 5, {{0, "0"}, {4, "1"}}},
        RampCase{"Downhill", "Dot=16..2", 3, {{0, "16"}, {2, "2"}}},
        RampCase{"OneFrameIsTheStart", "Hue=0.25..0.75", 1, {{0, "0.25"}}},
        RampCase{"OptionsStepInTheirOrder",
                 "Material=None..Fragment",
                 6,
                 {{0, "None"}, {2, "Auto"}, {4, "Fragment"}}},
        RampCase{"OptionsBackwardsByAnyCase",
                 "Material=fragment..none",
                 3,
                 {{0, "Fragment"}, {1, "Auto"}, {2, "None"}}},
        RampCase{"TwoOptionsHalfEach", "Motion_Mode=No Motion..Motion", 4, {{0, "No Motion"}, {2, "Motion"}}},
        RampCase{"MoreOptionsThanFramesEndsOnTheLast",
                 "Material=None..Solid",
                 2,
                 {{0, "None"}, {0, "Auto"}, {1, "Fragment"}, {1, "Solid"}}}),
    [](const testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// A plain TEST may share the name RampTest, since the parameterised cases are registered under
// "Cases/RampTest" and do not clash with it.
TEST(RampTest, BadRampsSayWhy) {
    const LoadedTable loaded(kPluginPath);
    struct Case {
        const char* assignment;
        const char* reason;
    };
    for (const Case& c :
         {Case{"Hue=0..2", "outside the range"}, Case{"Hue=..1", "not a number"},
          Case{"Nope=0..1", "unknown parameter"}, Case{"Material=None..Nothing", "not one of"}}) {
        // Written as try and catch because EXPECT_THROW alone would not let the message be
        // checked. An exception of another type leaves the loop and fails the test.
        try {
            ParseRamp(loaded.table, c.assignment, 10);
            ADD_FAILURE() << c.assignment << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.assignment << ": " << error.what();
        }
    }
    // A single dot is a decimal point, not a range, and a label with a space is still a plain
    // value; both must be left to the ordinary assignment.
    EXPECT_FALSE(IsRamp("Hue=0.5"));
    EXPECT_FALSE(IsRamp("Material=Leaf Paper"));
}

// Four beats to a bar; the phase follows host time, so frame / fps.
TEST(BarPhaseTest, FollowsHostTime) {
    struct Case {
        double seconds, bpm, phase;
    };
    // The phase is the number of beats divided by four, without the whole bars. 1.5 s at 120 beats
    // a minute is 3 beats, so 0.75; 2.0 s is 4 beats, a full bar, so it is back at 0; 2.5 s is 5
    // beats, so 0.25 again.
    for (const Case& c :
         {Case{0.0, 120.0, 0.0}, Case{0.5, 120.0, 0.25}, Case{1.5, 120.0, 0.75}, Case{2.0, 120.0, 0.0},
          Case{2.5, 120.0, 0.25}, Case{1.0, 60.0, 0.25}, Case{45.0 / 30.0, 120.0, 0.75}}) {
        EXPECT_NEAR(BarPhase(c.seconds, c.bpm), c.phase, 1e-12) << c.seconds << " s at " << c.bpm;
    }
}

// The preset tests' folder in the build's output folder, made by whichever test comes first: ctest runs the
// tests in any order, each in a process of its own.
std::string PresetFolder() {
    const fs::path folder = fs::path(kOutputDirectory) / "preset";
    // Does nothing if the folder is already there, so every test can call it without caring who
    // came first.
    fs::create_directories(folder);
    return folder.string();
}

// A preset file of the test's own, in the build's output folder.
std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = (fs::path(PresetFolder()) / name).string();
    // Binary mode keeps the line ends as given. The stream is a temporary that is destroyed at the
    // end of this statement, so the text is flushed and the file closed before the path is handed
    // to a reader. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
    // string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BadFileCase {
    const char* name;
    std::string text;
    // Parts that must each occur in the message, in no particular order.
    std::vector<std::string> reason;
};

std::ostream& operator<<(std::ostream& out, const BadFileCase& c) {
    return out << c.name;
}

class BadPresetFileTest : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadPresetFileTest, OneLineNamingTheFile) {
    const LoadedTable loaded(kPassThroughPath);
    // The file is named after the case, so cases running at the same time in separate processes do
    // not overwrite each other. Names must therefore also differ from those of the warning cases,
    // which write to the same folder.
    const std::string path = WriteFile(std::string(GetParam().name) + ".json", GetParam().text);
    try {
        ReadPreset(path, loaded.table);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the path.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        for (const std::string& part : GetParam().reason)
            EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// "NotJson" pins the position as well: in its text the comma after 0.5 is character 31, and the
// brace that cannot follow it is character 32. The last three texts are valid JSON of the wrong
// shape, and the message has to name the type that was found.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPresetFileTest,
    testing::Values(
        BadFileCase{"NotJson", "{\"parameters\": {\"Opacity\": 0.5,}}", {"not JSON", "line 1, column 32"}},
        BadFileCase{"NotJsonOnLineThree", "{\n\"parameters\":\n  {\"Opacity\" 1}}", {"not JSON", "line 3"}},
        BadFileCase{"Empty", "", {"not JSON"}},
        BadFileCase{"TopLevelAnArray", "[{\"Opacity\": 0.5}]", {"not a preset", "array"}},
        BadFileCase{"TopLevelANumber", "3", {"not a preset", "number"}},
        BadFileCase{"ParametersAList", "{\"parameters\": [1, 2]}", {"\"parameters\" is an array"}}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST(BadPresetFileTest, MissingFile) {
    const LoadedTable loaded(kPassThroughPath);
    // No other test may write a file of this name, as the folder is shared and kept between runs.
    const std::string path = PresetFolder() + "/missing.json";
    EXPECT_THROW(
        {
            try {
                ReadPreset(path, loaded.table);
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), path + ": cannot read: No such file or directory");
                // Thrown again so that the EXPECT_THROW around it sees the exception; the inner
                // catch is there just to check the text.
                throw;
            }
        },
        std::runtime_error);
}

struct WarningCase {
    const char* name;
    std::string parameters;             // the "parameters" object
    std::vector<std::string> warnings;  // a part of each line, in order
    // Each entry is a parameter's name as the table spells it, with its keys. A plain value in the
    // file becomes one key at frame 0.
    std::vector<std::pair<std::string, std::vector<std::pair<double, float>>>> tracks;  // what is taken
};

std::ostream& operator<<(std::ostream& out, const WarningCase& c) {
    return out << c.name;
}

class PresetWarningTest : public testing::TestWithParam<WarningCase> {};

// Every problem with one parameter is one warning line that names the file; the valid values are kept.
TEST_P(PresetWarningTest, SkipsWhatIsWrongKeepsTheRest) {
    const LoadedTable loaded(kPassThroughPath);
    const WarningCase& c = GetParam();
    const std::string path =
        WriteFile(std::string(c.name) + ".json", "{\"parameters\": " + c.parameters + "}");
    const Preset preset = ReadPreset(path, loaded.table);
    // The counts are asserted before the loop, because it indexes both lists by the same number.
    // Comparing them also catches a warning too many, which a search for the expected ones would
    // miss.
    ASSERT_EQ(preset.warnings.size(), c.warnings.size()) << testing::PrintToString(preset.warnings);
    for (size_t i = 0; i < c.warnings.size(); ++i) {
        EXPECT_EQ(preset.warnings[i].rfind(path + ": ", 0), 0u) << preset.warnings[i];
        EXPECT_NE(preset.warnings[i].find(c.warnings[i]), std::string::npos) << preset.warnings[i];
    }
    ASSERT_EQ(preset.tracks.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); ++i) {
        EXPECT_EQ(preset.tracks[i].parameter->name, c.tracks[i].first);
        EXPECT_EQ(preset.tracks[i].keys, c.tracks[i].second) << c.tracks[i].first;
    }
}

// Warnings come in the order of the file: "BadKeyframes" expects Opacity before Mode, although
// sorting by name would swap them. A name repeated exactly gives one warning, while "opacity"
// beside "Opacity" counts as an entry of its own. One bad keyframe drops the parameter's whole
// track: in "KeyframeOutOfRange" the valid key at frame 0 is not kept either.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetWarningTest,
    testing::Values(
        WarningCase{"AllGood",
                    R"({"Opacity": 0.25, "Mode": "Swap R/B"})",
                    {},
                    {{"Opacity", {{0, 0.25f}}}, {"Mode", {{0, 2.0f}}}}},
        WarningCase{"NamesAndLabelsInAnyCase",
                    R"({"opacity": 0.5, "MODE": "invert"})",
                    {},
                    {{"Opacity", {{0, 0.5f}}}, {"Mode", {{0, 1.0f}}}}},
        WarningCase{"OptionByValue", R"({"Mode": 2})", {}, {{"Mode", {{0, 2.0f}}}}},
        WarningCase{"UnknownName",
                    R"({"Nope": 1, "Opacity": 0.25})",
                    {"unknown parameter \"Nope\", skipped"},
                    {{"Opacity", {{0, 0.25f}}}}},
        WarningCase{"OutOfRange",
                    R"({"Opacity": 1.5, "Mode": 7})",
                    {"Opacity: 1.5 is outside the range 0 to 1", "Mode: \"7\" is not one of the options"},
                    {}},
        WarningCase{"WrongTypes",
                    R"({"Opacity": "lots", "Mode": "Sideways"})",
                    {"Opacity: \"lots\" is not a number", "Mode: \"Sideways\" is not one of the options"},
                    {}},
        WarningCase{"NullListAndBoolean",
                    R"({"Opacity": null, "Opacity": [0.5], "Mode": true})",
                    {"Opacity: expected a number, a label, true/false", "Mode: true/false is for boolean"},
                    {}},
        WarningCase{"ObjectWithoutKeyframes",
                    R"({"Opacity": {"frames": [0]}, "Mode": "Pass"})",
                    {"Opacity: an object without \"keyframes\""},
                    {{"Mode", {{0, 0.0f}}}}},
        WarningCase{"BadKeyframes",
                    R"({"Opacity": {"keyframes": []}, "Mode": {"keyframes": [{"frame": 0}]},
                        "opacity": {"keyframes": [{"frame": -1, "value": 0}]}})",
                    {"Opacity: \"keyframes\" must be a list", "Mode: keyframe {\"frame\":0}",
                     "Opacity: keyframe frame -1"},
                    {}},
        WarningCase{"KeyframesSortedByFrame",
                    R"({"Opacity": {"keyframes": [{"frame": 10, "value": 1}, {"frame": 0, "value": 0.5}]},
                        "Mode": {"keyframes": [{"frame": 0, "value": "Pass"}, {"frame": 4, "value": 2}]}})",
                    {},
                    {{"Opacity", {{0, 0.5f}, {10, 1.0f}}}, {"Mode", {{0, 0.0f}, {4, 2.0f}}}}},
        WarningCase{"KeyframeOutOfRange",
                    R"({"Opacity": {"keyframes": [{"frame": 0, "value": 0}, {"frame": 5, "value": 2}]}})",
                    {"Opacity: 2 is outside the range"},
                    {}}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST(PresetWarningTest, AnotherPlugInsPresetIsAWarning) {
    const LoadedTable loaded(kPassThroughPath);
    const std::string other =
        WriteFile("other.json",
                  R"({"plugin": {"name": "Zorb Spotwhirl", "id": "Q9K2"}, "parameters": {"Opacity": 0.5}})");
    Preset preset = ReadPreset(other, loaded.table);
    EXPECT_EQ(preset.pluginName, "Zorb Spotwhirl");
    // Reading only stores what the file says about its plug-in; the comparison with the loaded
    // library is this separate call, which adds its warning to the preset and leaves the tracks
    // alone.
    CheckPresetPlugin(preset, other, loaded.library);
    ASSERT_EQ(preset.warnings.size(), 1u);
    EXPECT_EQ(preset.warnings[0], other +
                                      ": saved from \"Zorb Spotwhirl\" (Q9K2), not \"Pass Through\" (PTHR); "
                                      "parameters are matched by name");
    EXPECT_EQ(preset.tracks.size(), 1u) << "the names that match still apply";

    const std::string own = WriteFile(
        "own.json",
        R"({"plugin": {"name": "Pass Through", "id": "PTHR", "version": "9.000"}, "parameters": {}})");
    preset = ReadPreset(own, loaded.table);
    CheckPresetPlugin(preset, own, loaded.library);
    EXPECT_TRUE(preset.warnings.empty()) << "another version is the same plug-in";

    // A hand-written look may name the plug-in without its id, or the id alone: only what it states counts.
    struct Stated {
        const char* plugin;
        const char* warning;  // empty: none
    };
    for (const Stated& stated : {Stated{R"({"name": "Pass Through"})", ""}, Stated{R"({"id": "PTHR"})", ""},
                                 Stated{R"({"name": "Other"})", "saved from \"Other\", not \"Pass Through\""},
                                 Stated{R"({"id": "OTHR"})", "saved from (OTHR), not \"Pass Through\""}}) {
        // Each pass overwrites the same file, which works because it is read again before the next
        // pass.
        const std::string path = WriteFile(
            "stated.json", std::string(R"({"plugin": )") + stated.plugin + R"(, "parameters": {}})");
        preset = ReadPreset(path, loaded.table);
        CheckPresetPlugin(preset, path, loaded.library);
        if (*stated.warning == '\0') {
            EXPECT_TRUE(preset.warnings.empty()) << stated.plugin;
        } else {
            ASSERT_EQ(preset.warnings.size(), 1u) << stated.plugin;
            EXPECT_NE(preset.warnings[0].find(stated.warning), std::string::npos) << preset.warnings[0];
        }
    }
}

// Every parameter of the real plug-in, at values that need all their bits, reads back as the same floats.
TEST(PresetFileTest, WrittenValuesReadBackBitForBit) {
    const LoadedTable loaded(kPluginPath);
    // Filled in table order and later looked up by a parameter's index, so the two have to agree.
    std::vector<float> values;
    for (const ParameterInfo& parameter : loaded.table.Parameters()) {
        float value = parameter.defaultValue;
        // A third of the range, moved one float step towards zero, has no short decimal form: for
        // 0 to 1 it lies just below 0.33333334, so a writer that cuts digits would be noticed.
        // Options keep their default, since a number in between may not be one of their values.
        if (!parameter.IsOption())
            value = std::nextafter(parameter.min + (parameter.max - parameter.min) / 3.0f, 0.0f);
        values.push_back(value);
    }
    values[loaded.table.Get("Material").index] =
        ParameterTable::ParseValue(loaded.table.Get("Material"), "Sparks");
    // Hue has a track as well as an entry in values; the checks below expect the file to hold the
    // track's keyframes instead of the single value.
    ParameterTrack automation{&loaded.table.Get("Hue"), {{0.0, 0.1f}, {30.0, 0.8f}}};
    const std::string path = PresetFolder() + "/written.json";
    WritePreset(path, loaded.library, loaded.table, values, {automation});

    // Parsed directly, not through ReadPreset, so that the format itself is checked and not merely
    // that reader and writer agree. The 0.8f of the track widens to about 0.80000001 as a double,
    // yet the file must say 0.8, which converts back to the same float.
    const nlohmann::json file = nlohmann::json::parse(FileText(path));
    EXPECT_EQ(file["plugin"]["name"], "Zorb Spotwhirl");
    EXPECT_EQ(file["plugin"]["id"], "Q9K2");
    EXPECT_EQ(file["plugin"]["version"], "1.000");
    EXPECT_EQ(file["parameters"]["Material"], "Sparks") << "options by label";
    EXPECT_EQ(file["parameters"]["Scope"], "Person");
    EXPECT_EQ(file["parameters"]["Hue"]["keyframes"][1]["frame"], 30);
    EXPECT_EQ(file["parameters"]["Hue"]["keyframes"][1]["value"], 0.8) << "the shortest text of the float";
    EXPECT_EQ(file["parameters"].size(), loaded.table.Size());

    const Preset preset = ReadPreset(path, loaded.table);
    EXPECT_TRUE(preset.warnings.empty()) << testing::PrintToString(preset.warnings);
    ASSERT_EQ(preset.tracks.size(), loaded.table.Size());
    for (const ParameterTrack& track : preset.tracks) {
        if (track.parameter->name == "Hue") {
            EXPECT_EQ(track.keys, automation.keys);
            continue;
        }
        // Asserted because the next line reads the first key, which an empty track would not have.
        ASSERT_EQ(track.keys.size(), 1u) << track.parameter->name;
        EXPECT_EQ(track.keys[0].second, values[track.parameter->index]) << track.parameter->name;
    }
}

TEST(PresetFileTest, UnwritableFileSaysWhy) {
    const LoadedTable loaded(kPassThroughPath);
    // The parent folder must not exist: the test relies on WritePreset failing there, not creating
    // it.
    const std::string path = PresetFolder() + "/no-such-folder/look.json";
    try {
        WritePreset(path, loaded.library, loaded.table, {1.0f, 0.0f});
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write preset " + path + ": No such file or directory");
    }
}

}  // namespace
}  // namespace fxhost::test
