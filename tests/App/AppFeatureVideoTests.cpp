/*
 * Drives AppFeature's background-video actions through a test store whose media clients are fakes,
 * over real files in a scratch home. The actions covered are choosing a file through the panel,
 * refusing files with no picture, removing the video, simple setting changes, loop changes that
 * may start a reversed-copy generation, a lock waiting on that generation, and the check of the
 * stored video on appearance. Each store is built by makeMediaTestStore, whose fakes callback
 * saves files and a settings record before the initial state is made, so the store starts from
 * them. Tests then send actions, receive what the effects answer, and inspect files, stored
 * settings and the fake reverser's recorded calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App/AppFeatureVideoTestSupport.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"
#include "support/PictureClips.h"
#include "support/TestClips.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::MediaFakes;
using testing::readFile;
using testing::writeFile;
using State = AppFeature::State;
using Operation = FakeVideoReverser::Operation;

// Searches a snapshot of the reverser's recorded operations for one kind.
bool called(const FakeVideoReverser& reverser, Operation operation) {
    const auto ops = reverser.operations();
    return std::find(ops.begin(), ops.end(), operation) != ops.end();
}

// A store whose record holds `video` as the stored background, with the given loop type.
testing::MediaTestStore storeWithVideo(const std::function<fs::path(MediaFakes&)>& video,
                                       VideoLoopType loop = VideoLoopType::normal) {
    // The record is saved in the fakes step, before State::initial reads the defaults, so the
    // store starts with video enabled on this path and loop type.
    return testing::makeMediaTestStore(
        {.fakes = [video, loop](MediaFakes& media, testing::AppFeatureFakes& f) {
            SettingsState settings;
            settings.videoEnabled = true;
            settings.videoLoopType = loop;
            settings.backgroundVideoPath = video(media).string();
            settings.save(*f.defaults);
        }});
}

// A short real video: a chosen file must hold one to be taken.
fs::path writeVideo(const fs::path& path, testing::ClipSpec recipe = {}) {
    // The container follows the extension: ".mov" gives mov, and every other extension gives mp4,
    // so "clip.gif" gets an mp4 video inside.
    fs::create_directories(path.parent_path());
    recipe.container = path.extension() == ".mov" ? "mov" : "mp4";
    testing::writeClip(path, recipe);
    return path;
}

// Places a two-frame .mov at lockscreen_background.mov in the data folder, the name later expected
// for the app's own copy.
fs::path storedCopy(MediaFakes& media) {
    return writeVideo(media.dataFolder() / "lockscreen_background.mov", {.frames = 2});
}

TEST(AppFeatureVideo, AChosenFileIsCopiedIntoTheDataFolderAndStored) {
    auto app = testing::makeMediaTestStore();
    // Uncompressed, so that it is several chunks long.
    const fs::path source = writeVideo(
        app.media->home.path() / "Videos" / "holiday.mov",
        {.width = 320, .height = 240, .frames = 30, .encoder = "rawvideo", .pixelFormat = "uyvy422"});
    // 3u << 20 is 3,145,728 bytes. 320×240 uyvy422 at two bytes a pixel is 153,600 bytes a frame,
    // so 30 frames give about 4.6 MB and clear it.
    ASSERT_GT(fs::file_size(source), 3u << 20);
    app.media->filePanel->movieAnswer = source;

    // The copy runs in an effect, which answers with videoSelected carrying the copy's path, named
    // from the source's extension, and the chosen file's name.
    app->send(AppFeature::selectVideoButtonTapped{});
    const fs::path copy = app.media->dataFolder() / "lockscreen_background.mov";
    app->receive(AppFeature::videoSelected{copy, "holiday.mov"}, [&copy](State& s) {
        s.settings.backgroundVideoPath = copy.string();
        s.settings.videoEnabled = true;
        s.backgroundVideoName = "holiday.mov";
    });
    EXPECT_TRUE(readFile(copy) == readFile(source)) << "the copy holds the chosen file";
    // Only the cache folder and the copy are listed, so no temporary file was left beside it.
    EXPECT_EQ(testing::fileNames(app.media->dataFolder()),
              (std::vector<std::string>{"VideoCache", "lockscreen_background.mov"}));
    EXPECT_EQ(testing::storedSettings(app.fakes())->backgroundVideoPath, copy.string());
    // The panel was opened once, with the localized prompt and button text.
    ASSERT_EQ(app.media->filePanel->openRequests.size(), 1u);
    EXPECT_EQ(app.media->filePanel->openRequests[0].message, localized("video.selectPrompt"));
    EXPECT_EQ(app.media->filePanel->openRequests[0].buttonText, localized("video.selectButton"));

    // A GIF next: a second copy beside the first, which stays.
    const fs::path gif = app.media->home.path() / "Videos" / "loop.gif";
    ASSERT_TRUE(testing::writePictureClip(gif, testing::greyFramesClip(2)));
    app.media->filePanel->movieAnswer = gif;
    app->send(AppFeature::selectVideoButtonTapped{});
    // A .gif source gives a separate lockscreen_background.gif. videoEnabled is absent from the
    // change because it is already true.
    const fs::path gifCopy = app.media->dataFolder() / "lockscreen_background.gif";
    app->receive(AppFeature::videoSelected{gifCopy, "loop.gif"}, [&gifCopy](State& s) {
        s.settings.backgroundVideoPath = gifCopy.string();
        s.backgroundVideoName = "loop.gif";
    });
    EXPECT_TRUE(readFile(gifCopy) == readFile(gif));
    EXPECT_TRUE(fs::exists(copy));
}

// With no movieAnswer set, no action is expected back; the panel still records one request and the
// reverser sees no call.
TEST(AppFeatureVideo, ACancelledPanelChangesNothing) {
    auto app = testing::makeMediaTestStore();
    app->send(AppFeature::selectVideoButtonTapped{});
    EXPECT_EQ(app.media->filePanel->openRequests.size(), 1u);
    EXPECT_TRUE(app.media->reverser->calls.empty());
}

// A new bounce video drops every earlier reversed copy and makes its own, reporting progress from the
// reverser's thread.
TEST(AppFeatureVideo, ANewBounceVideoDiscardsOldReversedCopiesAndGeneratesItsOwn) {
    // The new source is also a .mov, so its copy gets the stored copy's name and its reversed copy
    // lands at oldReversed. That is why that path later holds the generation's output.
    fs::path oldReversed;
    auto app = storeWithVideo(
        [&oldReversed](MediaFakes& media) {
            const auto copy = storedCopy(media);
            oldReversed = media.reverser->files.reversedVideoURL(copy);
            writeFile(oldReversed, "old reversed");
            // A reversed copy of some other source, which must also be swept away.
            writeFile(*media.paths.videoCacheFolder() / "other_reversed.mp4", "stale");
            return copy;
        },
        VideoLoopType::bounce);
    const fs::path source = writeVideo(app.media->home.path() / "new.mov", {.frames = 3});
    app.media->filePanel->movieAnswer = source;

    app->send(AppFeature::selectVideoButtonTapped{});
    const fs::path copy = app.media->dataFolder() / "lockscreen_background.mov";
    // Path and switch are unchanged because the copy's name and the enabled flag match the record;
    // bounce starts a generation at progress 0.
    app->receive(AppFeature::videoSelected{copy, "new.mov"}, [](State& s) {
        s.backgroundVideoName = "new.mov";
        s.isGeneratingReversedVideo = true;
        s.reversedVideoProgress = 0;
        s.reversedVideoReady = false;
    });
    EXPECT_TRUE(readFile(copy) == readFile(source)) << "the copy holds the chosen file";
    EXPECT_EQ(testing::fileNames(*app.media->paths.videoCacheFolder()), std::vector<std::string>{});
    // Both old reversed copies are gone, and one generation is held open by the fake until
    // finishGenerations.
    EXPECT_EQ(app.media->reverser->waitingCount(), 1u);

    // Progress reported off the store's thread still arrives as an action carrying the same value.
    app.media->reverser->reportProgressFromAnotherThread(0.25);
    app->receive(AppFeature::reversedVideoGenerationProgress{0.25},
                 [](State& s) { s.reversedVideoProgress = 0.25; });
    app.media->reverser->finishGenerations(true);
    app->receive(AppFeature::reversedVideoGenerationCompleted{true}, [](State& s) {
        s.isGeneratingReversedVideo = false;
        s.reversedVideoProgress = 1.0;
        s.reversedVideoReady = true;
    });
    // The fake's output, written where the old reversed copy was.
    EXPECT_EQ(readFile(oldReversed), "reversed") << "the new copy's own reversed copy";
}

// A copy that fails leaves the stored background, its file and its reversed copy as they were.
TEST(AppFeatureVideo, AFailedCopyKeepsTheOldFileAndPath) {
    // A directory stands at the copy's target for an .mp4 source, so the copy fails. The error is
    // logged, no action comes back, and the old copy, path and reversed copy stay, with no
    // deleteAllReversedVideos call.
    LogCapture logs;
    fs::path reversed;
    std::optional<std::string> stored;
    auto app = storeWithVideo([&](MediaFakes& media) {
        const auto copy = storedCopy(media);
        stored = readFile(copy);
        reversed = media.reverser->files.reversedVideoURL(copy);
        writeFile(reversed, "reversed");
        // A folder where the new copy would go: it cannot be written.
        fs::create_directories(media.dataFolder() / "lockscreen_background.mp4");
        return copy;
    });
    app.media->filePanel->movieAnswer = writeVideo(app.media->home.path() / "clip.mp4");

    app->send(AppFeature::selectVideoButtonTapped{});
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "❌ Failed to copy video file: ")) << logs;
    const fs::path copy = app.media->dataFolder() / "lockscreen_background.mov";
    EXPECT_TRUE(readFile(copy) == stored) << "the stored copy is untouched";
    EXPECT_EQ(app->state().settings.backgroundVideoPath, copy.string());
    EXPECT_EQ(
        testing::fileNames(app.media->dataFolder()),
        (std::vector<std::string>{"VideoCache", "lockscreen_background.mov", "lockscreen_background.mp4"}));
    EXPECT_TRUE(fs::exists(reversed));
    EXPECT_FALSE(called(*app.media->reverser, Operation::deleteAllReversedVideos));
}

// A video whose index comes first, cut off after the index: it opens, but no picture is left in it.
fs::path writeVideoWithoutPictures(const fs::path& path) {
    // moovFirst puts the index ahead of the "mdat" tag. The cut keeps the tag and 16 bytes after
    // it, so the index survives but the picture data does not: with "mdat" at offset 1000, the
    // file keeps 1020 bytes.
    writeVideo(path, {.frames = 4, .moovFirst = true});
    const std::string whole = readFile(path).value_or("");
    const auto pictures = whole.find("mdat");
    EXPECT_NE(pictures, std::string::npos);
    writeFile(path, whole.substr(0, pictures + 4 + 16));
    return path;
}

// One refused file: its name, how to write it, and the alert message key expected.
struct RefusedCase {
    const char* name;
    const char* fileName;
    std::function<void(const fs::path&)> write;
    const char* reason;  // the key of the alert's message
};

class AppFeatureVideoRefused : public ::testing::TestWithParam<RefusedCase> {};

// Fault mended: a text file was stored as "lockscreen_background.txt", the video switched on.
TEST_P(AppFeatureVideoRefused, AFileWithoutAPictureToShowIsRefusedAndTheStoredOneStays) {
    // The store starts from a real stored copy, so the test can check that a refusal leaves it
    // untouched.
    const RefusedCase& c = GetParam();
    LogCapture logs;
    std::optional<std::string> stored;
    auto app = storeWithVideo([&](MediaFakes& media) {
        const auto copy = storedCopy(media);
        stored = readFile(copy);
        return copy;
    });
    const SettingsState before = app->state().settings;
    const fs::path chosen = app.media->home.path() / c.fileName;
    c.write(chosen);
    app.media->filePanel->movieAnswer = chosen;

    app->send(AppFeature::selectVideoButtonTapped{});
    // The expected problem follows the reason key: "video.refused.noPicture" maps to noPicture,
    // and every other key to notAVideo.
    app->receive(AppFeature::_videoFileRefused{c.fileName, c.reason == std::string("video.refused.noPicture")
                                                               ? BackgroundFileCheck::Problem::noPicture
                                                               : BackgroundFileCheck::Problem::notAVideo},
                 [&c](State& s) {
                     // The alert takes the localized title, a single OK button that dismisses it,
                     // and the reason text formatted with the chosen file's name.
                     s.alert = AlertState<AppFeature::AlertAction>{
                         "videoFileRefused",
                         localized("video.refused.title"),
                         {{"OK", ButtonRole::none, AppFeature::AlertAction::dismissError}},
                         localizedFormat(c.reason, std::string(c.fileName))};
                 });
    // A refusal changes neither the state's settings nor the saved record. The data folder keeps
    // only the old copy with its bytes, the reverser is not called, and a warning is logged.
    EXPECT_EQ(app->state().settings, before);
    EXPECT_EQ(testing::storedSettings(app.fakes()), before);
    EXPECT_EQ(testing::fileNames(app.media->dataFolder()),
              std::vector<std::string>{"lockscreen_background.mov"});
    EXPECT_TRUE(readFile(app.media->dataFolder() / "lockscreen_background.mov") == stored);
    EXPECT_TRUE(app.media->reverser->calls.empty()) << "no reversed copy is touched";
    EXPECT_TRUE(logs.contains(FileLogLevel::warning, "🎬 Chosen file refused as background")) << logs;

    // Dismissing the alert only clears it.
    app->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::dismissError)},
              [](State& s) { s.alert.reset(); });
}

// The rows are a text file, a video cut in half, a video cut just past its index, a real video
// under a .gif name, and an empty file. Only the cut-after-index row expects noPicture.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoRefused,
    ::testing::Values(RefusedCase{"TextFile", "notes.txt",
                                  [](const fs::path& p) { writeFile(p, "milk\neggs\nbread\n"); },
                                  "video.refused.notAVideo"},
                      RefusedCase{"VideoCutBeforeItsIndex", "cut.mp4",
                                  [](const fs::path& p) {
                                      // Eight frames, of which only the first half of the bytes is
                                      // kept.
                                      writeVideo(p, {.frames = 8});
                                      const std::string whole = readFile(p).value_or("");
                                      writeFile(p, whole.substr(0, whole.size() / 2));
                                  },
                                  "video.refused.notAVideo"},
                      RefusedCase{"VideoCutAfterItsIndex", "cut.mp4",
                                  [](const fs::path& p) { writeVideoWithoutPictures(p); },
                                  "video.refused.noPicture"},
                      RefusedCase{"VideoNamedAsAGif", "clip.gif", [](const fs::path& p) { writeVideo(p); },
                                  "video.refused.notAVideo"},
                      RefusedCase{"EmptyFile", "empty.mp4", [](const fs::path& p) { writeFile(p, ""); },
                                  "video.refused.notAVideo"}),
    [](const auto& info) { return std::string(info.param.name); });

// Picking the stored copy itself brings back videoSelected with no name and no state change. The
// copy and its reversed copy keep their contents.
TEST(AppFeatureVideo, ChoosingTheStoredCopyItselfCopiesNothing) {
    fs::path reversed;
    std::optional<std::string> stored;
    auto app = storeWithVideo([&](MediaFakes& media) {
        const auto copy = storedCopy(media);
        stored = readFile(copy);
        reversed = media.reverser->files.reversedVideoURL(copy);
        writeFile(reversed, "reversed");
        return copy;
    });
    const fs::path copy = app.media->dataFolder() / "lockscreen_background.mov";
    app.media->filePanel->movieAnswer = copy;

    app->send(AppFeature::selectVideoButtonTapped{});
    app->receive(AppFeature::videoSelected{copy, std::nullopt});
    EXPECT_TRUE(readFile(copy) == stored) << "the stored copy is untouched";
    EXPECT_EQ(readFile(reversed), "reversed");
}

// Fault mended: the settings window named the background by our copy, "lockscreen_background.mp4".
TEST(AppFeatureVideo, TheChosenFilesNameIsKeptWithTheCopyItNamesUntilTheVideoIsRemoved) {
    // A non-ASCII name is kept as written, not replaced by the copy's name.
    auto app = testing::makeMediaTestStore();
    app.media->filePanel->movieAnswer = writeVideo(app.media->home.path() / "Été à Nice.mp4");
    app->send(AppFeature::selectVideoButtonTapped{});
    const fs::path copy = app.media->dataFolder() / "lockscreen_background.mp4";
    app->receive(AppFeature::videoSelected{copy, "Été à Nice.mp4"}, [&copy](State& s) {
        s.settings.backgroundVideoPath = copy.string();
        s.settings.videoEnabled = true;
        s.backgroundVideoName = "Été à Nice.mp4";
    });

    // The next start knows it; a record that points at another file does not take it.
    const auto stored = app.fakes().defaults;
    // Rewrites the stored path under the test's dependencies and builds a fresh initial state,
    // returning the name it restores for that record.
    const auto startWith = [&](const std::optional<std::string>& path) {
        DependencyScope scope(withDependencies(DependencyValues::current(), [&](DependencyValues& d) {
            app.fakes().install(d);
            app.media->install(d);
        }));
        SettingsState settings = *testing::storedSettings(app.fakes());
        settings.backgroundVideoPath = path;
        settings.save(*stored);
        return AppFeature::State::initial().backgroundVideoName;
    };
    // The name comes back only while the record still points at the copy; a path elsewhere yields
    // none.
    EXPECT_EQ(startWith(copy.string()), "Été à Nice.mp4");
    const fs::path elsewhere = writeVideo(app.media->home.path() / "other.mp4");
    EXPECT_EQ(startWith(elsewhere.string()), std::nullopt);
    // Puts the record back on the copy's path, since the previous call left it pointing elsewhere.
    startWith(copy.string());

    app->send(AppFeature::removeVideoTapped{}, [](State& s) {
        s.settings.videoEnabled = false;
        s.settings.backgroundVideoPath.reset();
        s.backgroundVideoName.reset();
    });
    // Removal also erases the stored name under its own key.
    EXPECT_FALSE(stored->get(defaultsKey::backgroundVideoName));
}

// A selection that yields no path forgets the stored path, but videoEnabled stays true in both
// state and record.
TEST(AppFeatureVideo, AFailedSelectionWithoutAURLForgetsThePathButKeepsTheSwitch) {
    auto app = storeWithVideo(storedCopy);
    app->send(AppFeature::videoSelected{std::nullopt},
              [](State& s) { s.settings.backgroundVideoPath.reset(); });
    EXPECT_TRUE(app->state().settings.videoEnabled);
    EXPECT_FALSE(testing::storedSettings(app.fakes())->backgroundVideoPath);
}

struct RemoveCase {
    const char* name;
    // Where the stored background lies, from the scratch home.
    std::function<fs::path(MediaFakes&)> place;
    bool removed;
};

class AppFeatureVideoRemove : public ::testing::TestWithParam<RemoveCase> {};

// Only our own copy is deleted: a stored path elsewhere is the user's file and is only forgotten.
TEST_P(AppFeatureVideoRemove, ForgetsTheVideoAndDeletesOnlyOurOwnCopy) {
    // The stored file and its reversed copy are both seeded. The reversed copy is deleted in every
    // case, but the file only when `removed` is set.
    const RemoveCase& c = GetParam();
    fs::path file;
    fs::path reversed;
    auto app = storeWithVideo([&](MediaFakes& media) {
        file = c.place(media);
        writeFile(file, "movie");
        reversed = media.reverser->files.reversedVideoURL(file);
        writeFile(reversed, "reversed");
        return file;
    });
    app->send(AppFeature::removeVideoTapped{}, [](State& s) {
        s.settings.videoEnabled = false;
        s.settings.backgroundVideoPath.reset();
    });
    EXPECT_EQ(fs::exists(file), !c.removed);
    EXPECT_FALSE(fs::exists(reversed));
    auto stored = testing::storedSettings(app.fakes());
    EXPECT_FALSE(stored->videoEnabled);
    EXPECT_FALSE(stored->backgroundVideoPath);
}

// Only a path directly in the data folder counts as our copy. A path that climbs out with "..", or
// that runs through a symlinked folder, is left on disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoRemove,
    ::testing::Values(
        RemoveCase{"OurCopy", [](MediaFakes& m) { return m.dataFolder() / "lockscreen_background.mov"; },
                   true},
        RemoveCase{"TheUsersFile", [](MediaFakes& m) { return m.home.path() / "Videos" / "mine.mov"; },
                   false},
        RemoveCase{"ClimbingOutOfTheFolder",
                   [](MediaFakes& m) { return m.dataFolder() / ".." / ".." / "mine.mov"; }, false},
        RemoveCase{"ThroughALinkedFolder",
                   [](MediaFakes& m) {
                       fs::create_directories(m.home.path() / "elsewhere");
                       fs::create_directory_symlink(m.home.path() / "elsewhere", m.home.path() / "link");
                       return m.home.path() / "link" / "mine.mov";
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Even with no path stored, removal switches off and saves, and it does not call
// deleteAllReversedVideos.
TEST(AppFeatureVideo, RemovingWithoutAStoredVideoStillSwitchesOffAndSaves) {
    auto app = testing::makeMediaTestStore({.state = [](State& s) {
        s.settings.videoEnabled = true;
    }});
    app->send(AppFeature::removeVideoTapped{}, [](State& s) { s.settings.videoEnabled = false; });
    EXPECT_FALSE(testing::storedSettings(app.fakes())->videoEnabled);
    EXPECT_FALSE(called(*app.media->reverser, Operation::deleteAllReversedVideos));
}

// One settings action and the change it is expected to make to the settings.
struct SimpleChangeCase {
    const char* name;
    AppFeature::Action action;
    std::function<void(SettingsState&)> expected;
};

class AppFeatureVideoSettings : public ::testing::TestWithParam<SimpleChangeCase> {};

// With bounce on and a stored video, each change is saved as the state holds it and starts no
// generation.
TEST_P(AppFeatureVideoSettings, SetsAndSavesWithoutAGeneration) {
    const SimpleChangeCase& c = GetParam();
    auto app = storeWithVideo(storedCopy, VideoLoopType::bounce);
    app->send(c.action, [&c](State& s) { c.expected(s.settings); });
    EXPECT_EQ(testing::storedSettings(app.fakes()), app->state().settings);
    EXPECT_TRUE(app.media->reverser->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoSettings,
    ::testing::Values(SimpleChangeCase{"Disable", AppFeature::videoEnabledToggled{false},
                                       [](SettingsState& s) {
                                           s.videoEnabled = false;
                                       }},
                      SimpleChangeCase{"DisplayMode",
                                       AppFeature::videoDisplayModeChanged{VideoDisplayMode::primaryOnly},
                                       [](SettingsState& s) {
                                           s.videoDisplayMode = VideoDisplayMode::primaryOnly;
                                       }},
                      SimpleChangeCase{"Opacity", AppFeature::videoOpacityChanged{0.3},
                                       [](SettingsState& s) {
                                           s.videoOpacity = 0.3;
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// Turning the video back on with bounce set starts no generation, even without a reversed copy.
TEST(AppFeatureVideo, EnablingTheVideoStartsNoGeneration) {
    auto app = storeWithVideo(storedCopy, VideoLoopType::bounce);
    app->send(AppFeature::videoEnabledToggled{false}, [](State& s) { s.settings.videoEnabled = false; });
    app->send(AppFeature::videoEnabledToggled{true}, [](State& s) { s.settings.videoEnabled = true; });
    EXPECT_TRUE(app.media->reverser->calls.empty());
}

// A loop change: its starting and new types, whether a video is stored, what lies at the reversed
// copy's path, the state change expected, and whether a generation starts.
struct LoopCase {
    const char* name;
    VideoLoopType from;
    VideoLoopType to;
    bool storedVideo;
    std::optional<std::string> reversedCopy;  // what lies at the reversed copy's place
    std::function<void(State&)> expected;
    bool generates;
};

class AppFeatureVideoLoop : public ::testing::TestWithParam<LoopCase> {};

// The reversed file is written only when reversedCopy holds a value, so an empty string yields an
// empty file.
TEST_P(AppFeatureVideoLoop, DecidesWhetherAReversedCopyIsMissing) {
    const LoopCase& c = GetParam();
    auto app = testing::makeMediaTestStore({.fakes = [&c](MediaFakes& media, testing::AppFeatureFakes& f) {
        SettingsState settings;
        settings.videoLoopType = c.from;
        if (c.storedVideo) {
            const auto copy = storedCopy(media);
            settings.videoEnabled = true;
            settings.backgroundVideoPath = copy.string();
            if (c.reversedCopy) {
                writeFile(media.reverser->files.reversedVideoURL(copy), *c.reversedCopy);
            }
        }
        settings.save(*f.defaults);
    }});
    app->send(AppFeature::videoLoopTypeChanged{c.to}, [&c](State& s) {
        s.settings.videoLoopType = c.to;
        c.expected(s);
    });
    EXPECT_EQ(testing::storedSettings(app.fakes())->videoLoopType, c.to);
    // When a generation starts, it is ended with failure: progress goes to 1 and
    // reversedVideoReady stays false.
    EXPECT_EQ(app.media->reverser->waitingCount(), c.generates ? 1u : 0u);
    if (c.generates) {
        app.media->reverser->finishGenerations(false);
        app->receive(AppFeature::reversedVideoGenerationCompleted{false}, [](State& s) {
            s.isGeneratingReversedVideo = false;
            s.reversedVideoProgress = 1.0;
        });
    }
}

// A non-empty reversed copy is ready at once. An absent or empty one starts a generation. Bounce
// without a video does nothing, and switching to normal marks ready even with no video.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoLoop,
    ::testing::Values(LoopCase{"BounceWithItsCopy", VideoLoopType::normal, VideoLoopType::bounce, true,
                               "reversed",
                               [](State& s) {
                                   s.reversedVideoReady = true;
                                   s.reversedVideoProgress = 1.0;
                               },
                               false},
                      LoopCase{"BounceWithoutACopy", VideoLoopType::normal, VideoLoopType::bounce, true,
                               std::nullopt, [](State& s) { s.isGeneratingReversedVideo = true; }, true},
                      LoopCase{"BounceWithAnEmptyCopyMakesANewOne", VideoLoopType::normal,
                               VideoLoopType::bounce, true, std::string(),
                               [](State& s) { s.isGeneratingReversedVideo = true; }, true},
                      LoopCase{"BounceWithoutAVideo", VideoLoopType::normal, VideoLoopType::bounce, false,
                               std::nullopt, [](State&) {}, false},
                      LoopCase{"NormalWithoutAnyVideo", VideoLoopType::bounce, VideoLoopType::normal, false,
                               std::nullopt, [](State& s) { s.reversedVideoReady = true; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Fault mended: a failed generation dropped the lock the user had asked for, and a generation that never
// ended held it for ever. The lock goes ahead at the end of the generation, whatever its outcome.
TEST(AppFeatureVideo, APendingLockGoesAheadWhenTheGenerationEndsWhateverItsOutcome) {
    // Both outcomes run through the same steps, and SCOPED_TRACE labels any failure with the
    // outcome.
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "made" : "failed");
        LogCapture logs;
        auto app = testing::makeMediaTestStore({.state = [](State& s) {
            s.isGeneratingReversedVideo = true;
            s.pendingLockAfterGeneration = true;
            s.hasAccessibilityPermission = false;  // the lock then stops at its first check
        }});
        // The completion clears the pending flag and records the outcome, and lockRequested
        // follows in both cases.
        app->send(AppFeature::reversedVideoGenerationCompleted{success}, [&](State& s) {
            s.isGeneratingReversedVideo = false;
            s.reversedVideoProgress = 1.0;
            s.reversedVideoReady = success;
            s.pendingLockAfterGeneration = false;
        });
        // The warning is logged only when the generation failed.
        app->receive<AppFeature::lockRequested>();
        EXPECT_EQ(
            logs.contains(FileLogLevel::warning,
                          "🔒 Reversed video could not be made - the pending lock goes ahead without it"),
            !success)
            << logs;
    }
}

// With no lock pending, completion only records its outcome, and a later progress value is still
// taken as sent.
TEST(AppFeatureVideo, ACompletionWithoutAPendingLockOnlyRecordsTheOutcome) {
    auto app = testing::makeMediaTestStore({.state = [](State& s) {
        s.isGeneratingReversedVideo = true;
    }});
    app->send(AppFeature::reversedVideoGenerationCompleted{true}, [](State& s) {
        s.isGeneratingReversedVideo = false;
        s.reversedVideoProgress = 1.0;
        s.reversedVideoReady = true;
    });
    app->send(AppFeature::reversedVideoGenerationProgress{0.7},
              [](State& s) { s.reversedVideoProgress = 0.7; });
}

// One stored-video check on appearance: the switch, where the file lies, whether it vanishes after
// start, the warning prefix expected, and whether the file is deleted.
struct StoredCheckCase {
    const char* name;
    bool videoEnabled;
    // Makes the stored path; returns it.
    std::function<fs::path(MediaFakes&)> place;
    // Run after the store is made: the file goes away between start and appearance.
    bool removeBeforeAppearing;
    // The logged warning is this prefix followed by the stored path.
    const char* warning;  // none: the record is left alone
    bool fileRemoved;
};

class AppFeatureVideoStoredCheck : public ::testing::TestWithParam<StoredCheckCase> {};

TEST_P(AppFeatureVideoStoredCheck, ForgetsAVideoThatIsGoneOrUnreadable) {
    const StoredCheckCase& c = GetParam();
    LogCapture logs;
    fs::path file;
    fs::path reversed;
    // The file and a reversed copy are made before the store starts, so the initial state holds
    // the path.
    auto app = testing::makeMediaTestStore({.fakes = [&](MediaFakes& media, testing::AppFeatureFakes& f) {
        file = c.place(media);
        reversed = media.reverser->files.reversedVideoURL(file);
        writeFile(reversed, "reversed");
        SettingsState settings;
        settings.videoEnabled = c.videoEnabled;
        settings.backgroundVideoPath = file.string();
        settings.save(*f.defaults);
    }});
    // Deleted after the store is built, so only the appearance check can notice it is gone.
    if (c.removeBeforeAppearing) {
        fs::remove(file);
    }
    // Start-up logs are dropped, so only what onAppear logs is checked.
    logs.clear();

    // Appearing sets hasAppeared. Where a warning is expected, it also switches the video off and
    // forgets the path.
    app->send(AppFeature::onAppear{}, [&c](State& s) {
        s.hasAppeared = true;
        if (c.warning) {
            s.settings.videoEnabled = false;
            s.settings.backgroundVideoPath.reset();
        }
    });
    if (c.warning) {
        EXPECT_TRUE(logs.contains(FileLogLevel::warning, std::string(c.warning) + file.string())) << logs;
        EXPECT_FALSE(testing::storedSettings(app.fakes())->backgroundVideoPath);
    } else {
        EXPECT_FALSE(logs.contains(FileLogLevel::warning, "🎬")) << logs;
    }
    // The file survives unless the case deletes it or it was removed before appearing.
    EXPECT_EQ(fs::exists(file), !c.fileRemoved && !c.removeBeforeAppearing);
    // Effects started by onAppear are not waited for.
    app->skipInFlightEffects();
}

// A text file under the copy's name is enough to pass as readable here.
fs::path readableCopy(MediaFakes& media) {
    const auto path = media.dataFolder() / "lockscreen_background.mov";
    writeFile(path, "movie");
    return path;
}

// A folder where a file should be: it exists but cannot be read as one.
fs::path unreadableIn(const fs::path& folder) {
    // A directory at the path exists but cannot be read as a file.
    const auto path = folder / "lockscreen_background.mov";
    fs::create_directories(path);
    return path;
}

// A readable file is left alone, and a missing one is forgotten. An unreadable copy in the data
// folder is deleted, while one elsewhere is only forgotten. With the switch off, even an
// unreadable copy is not checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFeatureVideoStoredCheck,
    ::testing::Values(StoredCheckCase{"Readable", true, readableCopy, false, nullptr, false},
                      StoredCheckCase{"Gone", true, readableCopy, true,
                                      "🎬 Video file doesn't exist, resetting settings: ", false},
                      StoredCheckCase{"UnreadableOwnCopyIsDeleted", true,
                                      [](MediaFakes& m) { return unreadableIn(m.dataFolder()); }, false,
                                      "🗑️ Deleting broken video file (not readable): ", true},
                      StoredCheckCase{"UnreadableFileElsewhereIsOnlyForgotten", true,
                                      [](MediaFakes& m) { return unreadableIn(m.home.path() / "Videos"); },
                                      false, "🗑️ Deleting broken video file (not readable): ", false},
                      StoredCheckCase{"SwitchedOffIsLeftAlone", false,
                                      [](MediaFakes& m) { return unreadableIn(m.dataFolder()); }, false,
                                      nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
