// The sequence writer's failure path: once a frame cannot be written the
// drawing loop is told to stop, rather than drawing every frame left
// before the failure is reported, and the failure named is the earliest
// frame's, whichever thread met it first.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/HostError.h"
#include "tools/FrameEncoder.h"
#include "tools/Image.h"

namespace frayline {
namespace {

namespace fs = std::filesystem;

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

// Frame 1 fails late (its link leads to a full device, and a large blank
// picture fills the first buffer only after megabytes of pixels), frame 0
// at once (its link leads into a missing folder): the failure named is
// frame 0's, not the one met last.
TEST(FrameEncoder, TheEarliestFrameThatFailedIsNamed)
{
    const fs::path folder =
        fs::temp_directory_path() / ("frame-encoder-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::create_symlink(folder / "missing" / "f", folder / "f-0.png");
    fs::create_symlink("/dev/full", folder / "f-1.png");
    std::string message;
    {
        FrameEncoder encoder((folder / "f-%d.png").string(), 2);
        ASSERT_TRUE(encoder.Push(1, Image(4096, 4096)));
        ASSERT_TRUE(encoder.Push(0, Image(1, 1)));
        try {
            encoder.Finish();
        } catch (const HostError& error) {
            message = error.what();
        }
    }
    fs::remove_all(folder);
    EXPECT_EQ(message.rfind("cannot write " + (folder / "f-0.png").string() + ": ", 0), 0u)
        << message;
}

}  // namespace
}  // namespace frayline
