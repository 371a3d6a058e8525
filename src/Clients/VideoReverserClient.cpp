/*
 * Builds the test value of VideoReverserClient: each operation reports itself as unimplemented,
 * naming the source path where it has one, and then returns a placeholder that makes the rest of
 * the code behave as if no reversed copy exists or could be made.
 */
#include "Clients/VideoReverserClient.h"

#include "Clients/Unimplemented.h"

namespace lumenvale {

VideoReverserClient VideoReverserClient::testValue() {
    using Path = VideoReverserClient::Path;
    VideoReverserClient client;
    client.reversedVideoURL = [](const Path& source) {
        reportUnimplemented("VideoReverserClient.reversedVideoURL", source.string());
        // The placeholder path sits beside its source, so /v/clip.mov gives /v/clip_reversed.mp4;
        // no file is made.
        return Path(source.parent_path() / (source.stem().string() + "_reversed.mp4"));
    };
    client.hasReversedVideoSync = [](const Path& source) {
        reportUnimplemented("VideoReverserClient.hasReversedVideoSync", source.string());
        return false;
    };
    client.reversedVideoExists = [](const Path& source) -> std::optional<Path> {
        reportUnimplemented("VideoReverserClient.reversedVideoExists", source.string());
        return std::nullopt;
    };
    // With no kept source, the report names "none" in place of the path.
    client.cleanupOldReversedVideos = [](const std::optional<Path>& keepFor) {
        reportUnimplemented("VideoReverserClient.cleanupOldReversedVideos",
                            keepFor ? keepFor->string() : "none");
    };
    client.deleteAllReversedVideos = [] {
        reportUnimplemented("VideoReverserClient.deleteAllReversedVideos");
    };
    // Yields no copy, as if it could not be made; the progress callback is never called.
    client.getReversedVideo = [](Path source, Progress) -> Task<std::optional<Path>> {
        reportUnimplemented("VideoReverserClient.getReversedVideo", source.string());
        co_return std::nullopt;
    };
    return client;
}

}  // namespace lumenvale
