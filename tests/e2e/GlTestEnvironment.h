// One headless context for a whole test binary, current on the main thread while the tests run.
#pragma once

#include "EglContext.h"

#include <gtest/gtest.h>

namespace fxhost::test {

class GlTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The shared context; tests that switch contexts make this one current again before they end.
    static EglContext& Context();
};

}  // namespace fxhost::test
