// The sequence writer's failure path: once a frame cannot be written the
// drawing loop is told to stop, rather than drawing every frame left
// before the failure is reported.

#include <gtest/gtest.h>

#include <string>

#include "host/HostError.h"
#include "tools/FrameEncoder.h"
#include "tools/Image.h"

namespace frayline {
namespace {

TEST(FrameEncoder, AFailureStopsTheDrawing)
{
    // Every frame fails: the folder is not there.
    FrameEncoder encoder("/nonexistent-frayline-folder/f-%04d.png", 4);
    uint32_t pushed = 0;
    while (pushed < 300 && encoder.Push(pushed, Image(1, 1)))
        ++pushed;
    // The queue holds eight and four threads hold one each: far fewer than
    // 300 are taken before the first failure closes it.
    EXPECT_LT(pushed, 300u);
    EXPECT_THROW(encoder.Finish(), HostError);
}

}  // namespace
}  // namespace frayline
