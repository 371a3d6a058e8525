#include <memory>
#include <utility>

#include "Clients/VideoReverserClient.h"
#include "Runtime/AsyncStream.h"
#include "Services/VideoReverser.h"

namespace lumenvale {

namespace {

using Path = VideoReverserClient::Path;

// The reverser answers on its own thread; the effect goes on on the main thread. An effect cancelled
// meanwhile never resumes, and its answer is dropped.
Task<std::optional<Path>> reversedVideo(std::shared_ptr<VideoReverser> reverser, Path source,
                                        VideoReverserClient::Progress progress) {
    auto made = AsyncStream<std::optional<Path>>::make();
    reverser->getReversedVideo(
        std::move(source), std::move(progress),
        [done = made.second](std::optional<Path> result) { done.yield(std::move(result)); });
    auto answer = co_await made.first.next();
    co_return answer ? *answer : std::nullopt;
}

}  // namespace

VideoReverserClient VideoReverserClient::liveValue(std::optional<Path> cacheFolder) {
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
    client.deleteAllReversedVideos = [reverser] {
        reverser->deleteAllReversedVideos();
    };
    client.getReversedVideo = [reverser](Path source, Progress progress) {
        return reversedVideo(reverser, std::move(source), std::move(progress));
    };
    return client;
}

}  // namespace lumenvale
