#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "Clients/VideoReverserClient.h"
#include "Runtime/AsyncStream.h"
#include "Services/VideoReverserFiles.h"

namespace lumenvale {

// The reverser for feature tests: the file operations are the real ones on a folder the test owns, and a
// generation waits until the test finishes it (writing a small reversed copy on success) and pushes
// progress in between. A source whose non-empty copy is already on disk is answered at once, after 1.0 is
// reported, as the real reverser does. Main thread only, except reportProgressFromAnotherThread.
class FakeVideoReverser : public std::enable_shared_from_this<FakeVideoReverser> {
public:
    using Path = std::filesystem::path;

    enum class Operation {
        reversedVideoURL,
        hasReversedVideoSync,
        reversedVideoExists,
        cleanupOldReversedVideos,
        deleteAllReversedVideos,
        getReversedVideo,
    };

    // One call with the source it was about, if any.
    struct Call {
        Operation operation;
        std::optional<Path> source;
        bool operator==(const Call&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Call& call);
    };

    // `cacheFolder` none plays a system without a data folder.
    static std::shared_ptr<FakeVideoReverser> make(std::optional<Path> cacheFolder);

    VideoReverserClient client();

    VideoReverserFiles files;
    std::vector<Call> calls;
    int forgets = 0;  // how often the remembered copy was dropped (deleteAllReversedVideos)

    std::vector<Operation> operations() const;

    // Callers waiting for a generation (a cancelled caller no longer counts).
    std::size_t waitingCount() const;
    // Calls every waiting caller's progress callback with `value`, here or on a thread of its own.
    void reportProgress(double value);
    void reportProgressFromAnotherThread(double value);
    // Ends every waiting generation: on success with a reversed copy written for its source, otherwise
    // with none. The callers go on at the executor's next turn.
    void finishGenerations(bool success);

    explicit FakeVideoReverser(std::optional<Path> cacheFolder) : files(std::move(cacheFolder)) {}

private:
    struct Waiter {
        Path source;
        VideoReverserClient::Progress progress;
        AsyncStream<std::optional<Path>>::Continuation done;
    };

    static Task<std::optional<Path>> getReversedVideo(std::shared_ptr<FakeVideoReverser> self, Path source,
                                                      VideoReverserClient::Progress progress);
    std::vector<VideoReverserClient::Progress> waitingProgress() const;

    std::vector<Waiter> waiting_;
};

}  // namespace lumenvale
