/*
 * Builds the live VideoReverserClient by wiring each closure to one VideoReverser made here and
 * shared by all of them. The file queries and the cache cleanup go straight to the reverser's
 * files on the caller's thread. Deleting all copies goes through the reverser itself, so that it
 * also forgets the copy it remembers. getReversedVideo turns the reverser's callback answer into a
 * Task through a promise that a pool thread waits on.
 */
#include <future>
#include <memory>
#include <utility>

#include "Clients/VideoReverserClient.h"
#include "Runtime/Background.h"
#include "Services/VideoReverser.h"

namespace lumenvale {

namespace {

using Path = VideoReverserClient::Path;

// The reverser answers on its own thread; a pool thread waits for it, so that the main thread never does.
// An effect cancelled meanwhile never resumes, and its answer is dropped.
Task<std::optional<Path>> reversedVideo(std::shared_ptr<VideoReverser> reverser, Path source,
                                        VideoReverserClient::Progress progress) {
    // The promise is shared because both the reverser's callback and the waiting lambda use it,
    // and either may outlive this frame.
    auto answer = std::make_shared<std::promise<std::optional<Path>>>();
    reverser->getReversedVideo(std::move(source), std::move(progress), [answer](std::optional<Path> result) {
        answer->set_value(std::move(result));
    });
    // get() blocks the pool thread until the callback has set the value.
    co_return co_await background([answer] { return answer->get_future().get(); });
}

}  // namespace

VideoReverserClient VideoReverserClient::liveValue(std::optional<Path> cacheFolder) {
    // Every closure holds this shared pointer, so the reverser lives as long as any copy of the
    // client does.
    auto reverser = std::make_shared<VideoReverser>(VideoReverserFiles(std::move(cacheFolder)));
    VideoReverserClient client;
    client.reversedVideoURL = [reverser](const Path& source) {
        return reverser->files().reversedVideoURL(source);
    };
    client.hasReversedVideoSync = [reverser](const Path& source) {
        return reverser->files().hasReversedVideoSync(source);
    };
    client.reversedVideoExists = [reverser](const Path& source) {
        return reverser->files().reversedVideoExists(source);
    };
    client.cleanupOldReversedVideos = [reverser](const std::optional<Path>& keepFor) {
        reverser->files().cleanupOldReversedVideos(keepFor);
    };
    // Goes through the reverser, not its files, because the reverser must also drop the copy it
    // remembers.
    client.deleteAllReversedVideos = [reverser] {
        reverser->deleteAllReversedVideos();
    };
    client.getReversedVideo = [reverser](Path source, Progress progress) {
        return reversedVideo(reverser, std::move(source), std::move(progress));
    };
    return client;
}

}  // namespace lumenvale
