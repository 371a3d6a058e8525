/*
 * Runs the live video-reverser client on a real four-frame clip in a scratch folder. It checks
 * where the reversed copy goes, that getReversedVideo makes it while reporting progress, and that
 * deleteAllReversedVideos removes it so the next request makes it again. Progress values are
 * appended under a mutex.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "Clients/RunTask.h"
#include "Clients/VideoReverserClient.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;

TEST(VideoReverserClientLive, AnEffectAwaitsTheCopyWhichIsMadeAgainAfterDeleteAll) {
    testing::ScratchFolder scratch;
    const fs::path source = scratch.path() / "lockscreen_background.mp4";
    testing::ClipSpec recipe;
    recipe.frames = 4;
    testing::writeClip(source, recipe);
    const fs::path cache = scratch.path() / "VideoCache";
    const auto client = VideoReverserClient::liveValue(cache);

    std::mutex mutex;
    std::vector<double> progress;
    const auto record = [&](double value) {
        std::lock_guard lock(mutex);
        progress.push_back(value);
    };
    const fs::path copy = cache / "lockscreen_background_reversed.mp4";
    EXPECT_EQ(client.reversedVideoURL(source), copy);
    EXPECT_FALSE(client.hasReversedVideoSync(source));
    // The outer optional is runToEnd's, the inner one the client's path: the task finished and
    // gave the copy.
    EXPECT_EQ(testing::runToEnd(client.getReversedVideo(source, record)), std::optional(std::optional(copy)));
    // Nine reports: seven steps of 0.125, then 0.99 and 1.0.
    EXPECT_EQ(progress, (std::vector<double>{0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.99, 1.0}));
    EXPECT_EQ(client.reversedVideoExists(source), copy);

    client.deleteAllReversedVideos();
    EXPECT_FALSE(fs::exists(copy));
    progress.clear();
    EXPECT_EQ(testing::runToEnd(client.getReversedVideo(source, record)), std::optional(std::optional(copy)));
    // A fresh set of nine reports shows the copy was made again.
    EXPECT_EQ(progress.size(), 9u);  // made again, not served from memory
}

}  // namespace
}  // namespace lumenvale
