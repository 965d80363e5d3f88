#pragma once

// The fixture of tests that draw in-process: one GL context for each test
// suite (making one costs more than most tests), current during every test,
// and no GL error left pending after one. A fixture that needs more derives
// from it and calls its SetUp and TearDown (and its SetUpTestSuite and
// TearDownTestSuite where it has its own).

#include <memory>

#include <gtest/gtest.h>

#include "host/GLContext.h"

namespace frayline::support {

class GLContextFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::unique_ptr<GLContext> context;
};

}  // namespace frayline::support
