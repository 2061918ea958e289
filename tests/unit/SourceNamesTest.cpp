// Compile messages of an assembled program, rewritten to the file and line each part came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glhelpers/SourceNames.h"

namespace {

// Lines 1-2 the assembly's, 4 GuardedMath.glsl:1, 6-7 Spotwhirl.glsl:1-2, 9 the assembly's again.
const char* const kAssembled = R"(#version 410 core
uniform float Hue;
// @source GuardedMath.glsl
float fxSqrt( float x ) { return sqrt( max( x, 0.0 ) ); }
// @source Spotwhirl.glsl 1
float broken = ;
void fxMainZorb() {}
// @source *
void main() {}
)";

TEST(SourceNames, ReadsThePartsOfAText) {
    const std::vector<ffglex::SourcePart> parts = ffglex::SourcePartsOf(kAssembled);
    // An assertion rather than an expectation, because the lines below index three elements.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].firstLine, 4);
    EXPECT_EQ(parts[0].name, "GuardedMath.glsl");
    EXPECT_EQ(parts[1].firstLine, 6);
    EXPECT_EQ(parts[1].name, "Spotwhirl.glsl");
    EXPECT_EQ(parts[2].firstLine, 9);
    EXPECT_EQ(parts[2].name, "") << "back to the assembly's own text";
}

// A pass keeps its own first line (#version) in front of a library: its part resumes at line 2.
TEST(SourceNames, APartMayResumeAtALaterLine) {
    const char* const text =
        "#version 410 core\n// @source Library.glsl\nfloat f();\n// @source Pass.glsl 2\nuniform float "
        "x;\nvoid main() { y; }\n";
    EXPECT_EQ(ffglex::NameSourceLines("0:6(15): error: `y' undeclared", ffglex::SourcePartsOf(text)),
              "Pass.glsl:3(15): error: `y' undeclared");
    EXPECT_EQ(ffglex::NameSourceLines("0:3(1): error: z", ffglex::SourcePartsOf(text)),
              "Library.glsl:1(1): error: z");
}

struct LogCase {
    const char* name;
    const char* log;
    const char* expected;
};

// The drivers write locations differently, but only source number 0 with a line inside a named
// part is replaced; the column stays. In "10:6(1)" the "0:6" is the tail of another number and
// must not match.
const LogCase kLogCases[] = {
    {"Mesa", "0:6(16): error: syntax error, unexpected ';'",
     "Spotwhirl.glsl:1(16): error: syntax error, unexpected ';'"},
    {"Nvidia", "0(7) : error C0000: syntax error", "Spotwhirl.glsl:2 : error C0000: syntax error"},
    {"AmdIntel", "ERROR: 0:4: 'x' : undeclared identifier",
     "ERROR: GuardedMath.glsl:1: 'x' : undeclared identifier"},
    {"AssemblyLinesKeepTheirNumbers", "0:2(1): error: a\n0:9(3): error: b",
     "0:2(1): error: a\n0:9(3): error: b"},
    {"EveryLineOfALog", "0:4(3): warning: a\n0:7(1): error: b\n",
     "GuardedMath.glsl:1(3): warning: a\nSpotwhirl.glsl:2(1): error: b\n"},
    {"NotALocation", "error: link failed", "error: link failed"},
    {"OtherSourceNumbersStay", "10:6(1): error: c", "10:6(1): error: c"},
};

class SourceNamesLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(SourceNamesLogTest, NamesTheFileAndLine) {
    EXPECT_EQ(ffglex::NameSourceLines(GetParam().log, ffglex::SourcePartsOf(kAssembled)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Logs, SourceNamesLogTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, which binds the name of each new row.
                             return std::string(info.param.name);
                         });

}  // namespace
