/*
 * Tests the path and file helpers around the video background, each against its own scratch
 * folder. They cover where the data folder comes from in the environment, how VideoReverserFiles
 * finds, deletes and names "_reversed" copies in its cache folder, and how copyFileAtomically
 * fails onto a folder. The cache tests seed files with writeFile, call one operation and compare
 * the sorted listing from testing::fileNames.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeatureVideoTestSupport.h"
#include "Services/AtomicFileCopy.h"
#include "Services/VideoReverserFiles.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::ScopedEnvironment;
using testing::ScratchFolder;
using testing::writeFile;

// One environment row: each optional is handed to ScopedEnvironment for its variable, and an empty
// expected means no data folder is found.
struct DataFolderCase {
    const char* name;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

class AppFeatureVideoDataFolder : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(AppFeatureVideoDataFolder, FollowsTheDataHomeThenTheHome) {
    const DataFolderCase& c = GetParam();
    ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnvironment home("HOME", c.home);
    // dataFolder is optional, so it is compared as an optional string.
    const auto folder = AppPaths::fromEnvironment().dataFolder;
    EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.expected);
}

// From these rows, XDG_DATA_HOME "/data" gives "/data/Lumenvale", while a relative "data" is
// passed over for HOME "/home/u", giving "/home/u/.local/share/Lumenvale". With neither variable
// there is no folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoDataFolder,
    ::testing::Values(DataFolderCase{"DataHome", "/data", "/home/u", "/data/Lumenvale"},
                      DataFolderCase{"RelativeDataHomeIsIgnored", "data", "/home/u",
                                     "/home/u/.local/share/Lumenvale"},
                      DataFolderCase{"Home", std::nullopt, "/home/u", "/home/u/.local/share/Lumenvale"},
                      DataFolderCase{"Nothing", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Both "_reversed" movies go, the .mp4 and the .mov alike, while notes.txt stays.
TEST(AppFeatureVideoFiles, DeletingReversedCopiesLeavesOtherFilesAlone) {
    ScratchFolder scratch;
    VideoReverserFiles files(scratch.path() / "VideoCache");
    const auto cache = *files.cacheDirectory();
    writeFile(cache / "a_reversed.mp4", "x");
    writeFile(cache / "b_reversed.mov", "x");
    writeFile(cache / "notes.txt", "x");
    files.deleteAllReversedVideos();
    EXPECT_EQ(testing::fileNames(cache), std::vector<std::string>{"notes.txt"});
}

// With a source path, only the reversed copy named after that source's stem survives:
// "lockscreen_background.mov" keeps "lockscreen_background_reversed.mp4". With nullopt, every
// reversed movie goes. The GIF stays in both calls.
TEST(AppFeatureVideoFiles, CleanupKeepsOnlyTheGivenSourcesCopyAmongTheMovies) {
    ScratchFolder scratch;
    VideoReverserFiles files(scratch.path() / "VideoCache");
    const auto cache = *files.cacheDirectory();
    writeFile(cache / "lockscreen_background_reversed.mp4", "x");
    writeFile(cache / "old_reversed.mp4", "x");
    writeFile(cache / "keep.gif", "x");
    files.cleanupOldReversedVideos(scratch.path() / "lockscreen_background.mov");
    EXPECT_EQ(testing::fileNames(cache),
              (std::vector<std::string>{"keep.gif", "lockscreen_background_reversed.mp4"}));
    files.cleanupOldReversedVideos(std::nullopt);
    EXPECT_EQ(testing::fileNames(cache), std::vector<std::string>{"keep.gif"});
}

// A plain file at the cache path makes listing fail, and both operations log an error rather than
// throwing.
TEST(AppFeatureVideoFiles, AFolderThatCannotBeListedIsLogged) {
    LogCapture logs;
    ScratchFolder scratch;
    writeFile(scratch.path() / "VideoCache", "a file where the folder should be");
    VideoReverserFiles files(scratch.path() / "VideoCache");
    files.cleanupOldReversedVideos(std::nullopt);
    files.deleteAllReversedVideos();
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Failed to cleanup old reversed videos: ")) << logs;
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "🎬 Failed to delete reversed videos: ")) << logs;
}

// With no cache folder, only the last extension is replaced: "clip.final.mov" becomes
// "clip.final_reversed.mp4" in the same folder.
TEST(AppFeatureVideoFiles, WithoutACacheFolderTheCopyLiesNextToItsSource) {
    VideoReverserFiles files(std::nullopt);
    EXPECT_EQ(files.reversedVideoURL("/videos/clip.final.mov"), fs::path("/videos/clip.final_reversed.mp4"));
}

// The destination is an existing directory, so the copy fails at the write stage and "out" still
// holds only that directory, with no partial file beside it.
TEST(AppFeatureVideoFiles, ACopyOntoAFolderFailsAndLeavesNothingBehind) {
    ScratchFolder scratch;
    writeFile(scratch.path() / "source.zip", "zip");
    fs::create_directories(scratch.path() / "out" / "logs.zip");
    auto copied = copyFileAtomically(scratch.path() / "source.zip", scratch.path() / "out" / "logs.zip");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().stage, FileCopyError::Stage::write);
    EXPECT_EQ(testing::fileNames(scratch.path() / "out"), std::vector<std::string>{"logs.zip"});
    EXPECT_TRUE(fs::is_directory(scratch.path() / "out" / "logs.zip"));
}

}  // namespace
}  // namespace lumenvale
