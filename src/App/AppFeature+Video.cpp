/*
 * Manages the lock screen's background video: choosing a file and copying it into the data folder,
 * removing it, the display settings, and a reversed copy for bounce looping. The selection runs
 * the file check and the copy on background threads and ends by sending videoSelected, which saves
 * the settings and starts the reversal when the loop type is bounce. The reversal reports progress
 * and completion as actions; completion also releases a lock that was deferred until it finished.
 * checkStoredVideo clears settings that name a missing or unreadable file.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "App/AppFeature.h"
#include "App/MainThreadSend.h"
#include "Clients/AppPaths.h"
#include "Clients/FilePanelClient.h"
#include "Clients/VideoReverserClient.h"
#include "Models/BackgroundVideoName.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Services/AtomicFileCopy.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using Action = AppFeature::Action;

// How a stored background path turned out on inspection.
enum class StoredFile { usable, missing, unreadable };

StoredFile inspect(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    // Tested before the error, so a path that does not exist counts as missing, not unreadable.
    if (status.type() == fs::file_type::not_found) {
        return StoredFile::missing;
    }
    // A directory or any other non-regular file counts as unreadable.
    if (error || status.type() != fs::file_type::regular) {
        return StoredFile::unreadable;
    }
    // The file must also open for reading.
    return std::ifstream(path, std::ios::binary).is_open() ? StoredFile::usable : StoredFile::unreadable;
}

// Removes a stored background only when it is our own copy; a path elsewhere belongs to the user.
void removeIfOurs(const fs::path& path) {
    // Only paths inside the app's own folders are deleted.
    if (!dependency<AppPathsKey>().containsPath(path)) {
        return;
    }
    std::error_code ignored;
    fs::remove(path, ignored);
}

struct CopyOutcome {
    // A failure in the verify stage becomes notReadable; any other failure keeps its description
    // in error.
    enum class Kind { copied, alreadyInPlace, failed, notReadable };
    Kind kind = Kind::copied;
    std::string error;
};

// Blocking; runs on a background thread.
CopyOutcome copyIntoPlace(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // A destination that does not exist yet makes this report an error and false, so the copy goes
    // ahead.
    if (fs::equivalent(source, destination, error)) {
        return {CopyOutcome::Kind::alreadyInPlace, {}};
    }
    auto copied = copyFileAtomically(source, destination);
    if (copied) {
        return {CopyOutcome::Kind::copied, {}};
    }
    if (copied.error().stage == FileCopyError::Stage::verify) {
        return {CopyOutcome::Kind::notReadable, {}};
    }
    return {CopyOutcome::Kind::failed, copied.error().description()};
}

AlertState<AppFeature::AlertAction> refusedFileAlert(const AppFeature::_videoFileRefused& refused) {
    // Every problem other than notAVideo gets the no-picture text.
    const char* reason = refused.problem == BackgroundFileCheck::Problem::notAVideo
                             ? "video.refused.notAVideo"
                             : "video.refused.noPicture";
    return {"videoFileRefused",
            localized("video.refused.title"),
            {{"OK", ButtonRole::none, AppFeature::AlertAction::dismissError}},
            localizedFormat(reason, refused.fileName)};
}

// Asks for a file and copies it into the data folder as "lockscreen_background.<extension>". The copy
// replaces the previous one only once the file was found to hold a video or GIF and the copy is complete:
// a refused file or a failed copy leaves the stored background as it was.
Task<> selectAndCopyVideo(FilePanelClient panel, VideoReverserClient reverser, Send<Action> send) {
    auto chosen =
        co_await panel.openMovieFile(localized("video.selectPrompt"), localized("video.selectButton"));
    // An empty result means the panel was dismissed; nothing changes.
    if (!chosen) {
        co_return;
    }
    // The check runs off the calling thread; an empty result means the file passed.
    const auto problem = co_await background([source = *chosen] { return BackgroundFileCheck::of(source); });
    if (problem) {
        fileLog(std::string("🎬 Chosen file refused as background (") +
                    (*problem == BackgroundFileCheck::Problem::notAVideo ? "not a video or GIF"
                                                                         : "no picture decodes") +
                    "): " + chosen->string(),
                FileLogLevel::warning);
        send(AppFeature::_videoFileRefused{chosen->filename().string(), *problem});
        co_return;
    }
    const auto folder = dependency<AppPathsKey>().dataFolder;
    if (!folder) {
        // With no data folder, videoSelected carries no path and its handler clears the stored
        // background.
        send(AppFeature::videoSelected{std::nullopt});
        co_return;
    }
    std::error_code ignored;
    fs::create_directories(*folder, ignored);

    std::string extension = chosen->extension().string();
    if (!extension.empty()) {
        // Drops the leading dot: "clip.mp4" gives "lockscreen_background.mp4"; a file without an
        // extension gives "lockscreen_background.".
        extension.erase(0, 1);
    }
    const fs::path destination = *folder / ("lockscreen_background." + extension);
    const CopyOutcome outcome =
        co_await background([source = *chosen, destination] { return copyIntoPlace(source, destination); });
    switch (outcome.kind) {
        // The failed cases send nothing, so settings keep the previous background.
        case CopyOutcome::Kind::failed:
            fileLog("❌ Failed to copy video file: " + outcome.error, FileLogLevel::error);
            co_return;
        case CopyOutcome::Kind::notReadable:
            fileLog("❌ Video copied but not readable - this shouldn't happen", FileLogLevel::error);
            co_return;
        case CopyOutcome::Kind::copied:
            // The new copy has the old one's name: a reversed copy of the old video must never play with it.
            reverser.deleteAllReversedVideos();
            send(AppFeature::videoSelected{destination, chosen->filename().string()});
            break;
        case CopyOutcome::Kind::alreadyInPlace:
            // No new name is given, so the saved display name stays as it was.
            send(AppFeature::videoSelected{destination, std::nullopt});
            break;
    }
}

}  // namespace

Effect<AppFeature::Action> AppFeature::on(State&, const selectVideoButtonTapped&) {
    return Effect<Action>::run(
        [panel = dependency<FilePanelClientKey>(), reverser = dependency<VideoReverserClientKey>()](
            Send<Action> send) -> Task<> { co_await selectAndCopyVideo(panel, reverser, send); });
}

Effect<AppFeature::Action> AppFeature::on(State& state, const videoSelected& action) {
    // Runs for an empty path too, before the settings change.
    dependency<VideoReverserClientKey>().cleanupOldReversedVideos(action.url);
    if (action.url) {
        state.settings.backgroundVideoPath = action.url->string();
        state.settings.videoEnabled = true;
        // Only a fresh copy carries a chosen name to save.
        if (action.chosenName) {
            state.backgroundVideoName = action.chosenName;
            BackgroundVideoName::save(action.url->string(), *action.chosenName);
        }
    } else {
        state.settings.backgroundVideoPath.reset();
        state.backgroundVideoName.reset();
        BackgroundVideoName::forget();
    }
    state.settings.save();
    // A reversed copy is made only for a bounce loop with a path.
    if (!action.url || state.settings.videoLoopType != VideoLoopType::bounce) {
        return Effect<Action>::none();
    }
    state.isGeneratingReversedVideo = true;
    state.reversedVideoProgress = 0;
    state.reversedVideoReady = false;
    return reversedVideoGeneration(*action.url);
}

Effect<AppFeature::Action> AppFeature::on(State& state, const _videoFileRefused& action) {
    state.alert = refusedFileAlert(action);
    return Effect<Action>::none();
}

// Reversed copies go before the source, and a file outside the app's folders is left on disk.
Effect<AppFeature::Action> AppFeature::on(State& state, const removeVideoTapped&) {
    if (state.settings.backgroundVideoPath) {
        dependency<VideoReverserClientKey>().deleteAllReversedVideos();
        removeIfOurs(*state.settings.backgroundVideoPath);
    }
    state.settings.videoEnabled = false;
    state.settings.backgroundVideoPath.reset();
    state.settings.save();
    state.backgroundVideoName.reset();
    BackgroundVideoName::forget();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const videoEnabledToggled& action) {
    state.settings.videoEnabled = action.enabled;
    state.settings.save();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const videoDisplayModeChanged& action) {
    state.settings.videoDisplayMode = action.mode;
    state.settings.save();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const videoLoopTypeChanged& action) {
    state.settings.videoLoopType = action.type;
    state.settings.save();
    // A forward-only loop needs no reversed copy, so it counts as ready at once.
    if (action.type == VideoLoopType::normal) {
        state.reversedVideoReady = true;
        state.reversedVideoProgress = 0;
        state.isGeneratingReversedVideo = false;
        return Effect<Action>::none();
    }
    // Bounce without a stored video leaves nothing to reverse.
    if (!state.settings.backgroundVideoPath) {
        state.reversedVideoReady = false;
        state.reversedVideoProgress = 0;
        state.isGeneratingReversedVideo = false;
        return Effect<Action>::none();
    }
    const fs::path source(*state.settings.backgroundVideoPath);
    // An existing reversed copy of this source is reused without generating again.
    if (dependency<VideoReverserClientKey>().reversedVideoExists(source)) {
        state.reversedVideoReady = true;
        state.reversedVideoProgress = 1.0;
        return Effect<Action>::none();
    }
    state.isGeneratingReversedVideo = true;
    state.reversedVideoProgress = 0;
    state.reversedVideoReady = false;
    return reversedVideoGeneration(source);
}

Effect<AppFeature::Action> AppFeature::on(State& state, const videoOpacityChanged& action) {
    state.settings.videoOpacity = action.opacity;
    state.settings.save();
    return Effect<Action>::none();
}

Effect<AppFeature::Action> AppFeature::on(State& state, const reversedVideoGenerationProgress& action) {
    state.reversedVideoProgress = action.progress;
    return Effect<Action>::none();
}

// A failed generation leaves the reversed video marked not ready.
Effect<AppFeature::Action> AppFeature::on(State& state, const reversedVideoGenerationCompleted& action) {
    state.isGeneratingReversedVideo = false;
    state.reversedVideoProgress = 1.0;
    state.reversedVideoReady = action.success;
    if (!state.pendingLockAfterGeneration) {
        return Effect<Action>::none();
    }
    state.pendingLockAfterGeneration = false;
    // The user asked to lock: a background that loops forwards only is no reason to leave the screen open.
    if (!action.success) {
        fileLog("🔒 Reversed video could not be made - the pending lock goes ahead without it",
                FileLogLevel::warning);
    }
    // The deferred lock is requested again, now that generation has finished.
    return Effect<Action>::send(lockRequested{});
}

// Runs only for an enabled video with a stored path; a usable file leaves the settings untouched.
void AppFeature::checkStoredVideo(SettingsState& settings) {
    if (!settings.videoEnabled || !settings.backgroundVideoPath) {
        return;
    }
    const std::string path = *settings.backgroundVideoPath;
    switch (inspect(path)) {
        case StoredFile::usable:
            return;
        case StoredFile::missing:
            fileLog("🎬 Video file doesn't exist, resetting settings: " + path, FileLogLevel::warning);
            break;
        case StoredFile::unreadable:
            fileLog("🗑️ Deleting broken video file (not readable): " + path, FileLogLevel::warning);
            // An unreadable file is deleted only when it is the app's own copy, and its reversed
            // copies go with it.
            removeIfOurs(path);
            dependency<VideoReverserClientKey>().deleteAllReversedVideos();
            break;
    }
    settings.backgroundVideoPath.reset();
    settings.videoEnabled = false;
    settings.save();
}

// Wraps the reverser in a run effect; progress and the final result return as actions.
Effect<AppFeature::Action> AppFeature::reversedVideoGeneration(std::filesystem::path source) {
    return Effect<Action>::run([reverser = dependency<VideoReverserClientKey>(),
                                source = std::move(source)](Send<Action> send) -> Task<> {
        // Progress may come from the reverser's own thread: each value becomes one action on the main thread.
        auto deliver = mainThreadSend(send);
        auto reversed = co_await reverser.getReversedVideo(
            source, [deliver](double value) { deliver(reversedVideoGenerationProgress{value}); });
        // Success is judged only by whether the reverser returned a value.
        co_await send(reversedVideoGenerationCompleted{reversed.has_value()});
    });
}

}  // namespace lumenvale
