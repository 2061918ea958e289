#include "GlTestEnvironment.h"

#include <cstdlib>
#include <memory>

namespace fxhost::test {
namespace {

std::unique_ptr<EglContext> sharedContext;

}  // namespace

void GlTestEnvironment::SetUp() {
    // As `fxhost render` does: the plug-in's clock follows host time, so frames are functions of inputs.
    setenv("FX_DEMO_CLOCK", "1", 0);
    sharedContext = std::make_unique<EglContext>(EglContext::Create());
}

void GlTestEnvironment::TearDown() {
    sharedContext.reset();
}

EglContext& GlTestEnvironment::Context() {
    return *sharedContext;
}

}  // namespace fxhost::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new fxhost::test::GlTestEnvironment);
    return RUN_ALL_TESTS();
}
