// The source rewrite that routes risky built-ins to their guarded twins, and the body's two renamings.
#include <gtest/gtest.h>

#include "framework/ShaderAssembly.h"
#include "tests/support/TestNames.h"

namespace {

// Checks two text transformations on shader source, comparing whole output strings so that
// untouched characters count as well. The table drives the rewrite of built-in calls, one input
// and expected text per row, with the description shown on failure. The separate tests cover the
// preparation of an effect body, where the entry point and the coordinate variable get new names.
struct RewriteCase {
    const char* what;
    const char* input;
    const char* expected;
};

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

// A name is replaced only when no letter, digit, underscore or dot stands before it and an opening
// parenthesis follows, with at most spaces or tabs between. That whitespace is kept, and a line
// break ends the search. Comments get no special treatment, so a call inside one is rewritten too.
TEST_P(Rewrite, Text) {
    EXPECT_EQ(fx::RewriteSafeMath(GetParam().input), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    SafeMath, Rewrite,
    ::testing::Values(
        RewriteCase{"plain call", "x = pow(a, b);", "x = fxPow(a, b);"},
        RewriteCase{"space before the parenthesis", "x = pow (a, b);", "x = fxPow (a, b);"},
        RewriteCase{"tab before the parenthesis", "x = sqrt\t(a);", "x = fxSqrt\t(a);"},
        RewriteCase{"line break before the parenthesis", "x = pow\n(a, b);", "x = pow\n(a, b);"},
        RewriteCase{"longer identifier", "x = mySqrt(a) + mypow(b);", "x = mySqrt(a) + mypow(b);"},
        RewriteCase{"member access", "x = v.length(); y = s.pow(a);", "x = v.length(); y = s.pow(a);"},
        RewriteCase{"underscore prefix", "x = _pow(a);", "x = _pow(a);"},
        RewriteCase{"digit prefix", "x = 2pow(a);", "x = 2pow(a);"},
        RewriteCase{"inversesqrt stays", "x = inversesqrt(a);", "x = inversesqrt(a);"},
        RewriteCase{"at the start of the text", "pow(a, b)", "fxPow(a, b)"},
        RewriteCase{"text ending in the name", "float x = log", "float x = log"},
        RewriteCase{"name followed by spaces only", "x = log  ", "x = log  "},
        RewriteCase{"log2 before log", "a = log2(x) + log(y);", "a = fxLog2(x) + fxLog(y);"},
        RewriteCase{"all seven", "smoothstep(0,1,x) normalize(v) sqrt(x) pow(x,y) atan(y,x) log2(x) log(x)",
                    "fxSmoothstep(0,1,x) fxNormalize(v) fxSqrt(x) fxPow(x,y) fxAtan(y,x) fxLog2(x) fxLog(x)"},
        RewriteCase{"nested calls", "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
        RewriteCase{"guarded names are left alone", "fxPow(a, b) + fxSqrt(c)", "fxPow(a, b) + fxSqrt(c)"},
        RewriteCase{"inside a comment", "// pow(a)\n", "// fxPow(a)\n"},
        RewriteCase{"name without a call", "float pow2 = pow;", "float pow2 = pow;"},
        RewriteCase{"operator before", "x=-pow(a,b)*sqrt(c)", "x=-fxPow(a,b)*fxSqrt(c)"}),
    fxtest::CaseNameOfWhat());

TEST(PrepareEffectBody, RenamesTheFirstMainAndEveryIUv) {
    const std::string body =
        "vec2 i_uvScale( vec2 p ) { return p; }\nvoid main() { fragColor = texture( inputTexture, i_uvScale( "
        "i_uv ) ); }\n"
        "void main() {}\n";
    // The variable is matched as plain text, so i_uvScale becomes fxUVScale at its definition and
    // its call alike and the two still agree. The second main stays as it is.
    const std::string prepared = fx::PrepareEffectBody(body);
    EXPECT_EQ(
        prepared,
        "vec2 fxUVScale( vec2 p ) { return p; }\nvoid fxMainZorb() { fragColor = texture( inputTexture, "
        "fxUVScale( fxUV ) ); }\nvoid main() {}\n");
}

// The entry point is found by its exact spelling, so a space before the parentheses is enough to
// leave the body unchanged.
TEST(PrepareEffectBody, MainWithASpaceIsNotRenamed) {
    EXPECT_EQ(fx::PrepareEffectBody("void main () {}"), "void main () {}");
}

}  // namespace
