/*
 * Wraps the real VideoReverserFiles in a recording client and turns getReversedVideo into a wait
 * the test controls. A call whose copy already exists returns at once; otherwise it parks a Waiter
 * with its source, progress callback and stream continuation in `waiting_`, then suspends on the
 * stream. reportProgress and reportProgressFromAnotherThread call the parked callbacks, and
 * finishGenerations yields each parked stream its answer.
 */
#include "Clients/Fakes/FakeVideoReverser.h"

#include <algorithm>
#include <fstream>
#include <thread>
#include <utility>

namespace lumenvale {

std::ostream& operator<<(std::ostream& out, const FakeVideoReverser::Call& call) {
    // Indexed by the Operation value, so the order must match the enum's.
    static constexpr const char* names[] = {"reversedVideoURL",        "hasReversedVideoSync",
                                            "reversedVideoExists",     "cleanupOldReversedVideos",
                                            "deleteAllReversedVideos", "getReversedVideo"};
    out << names[static_cast<int>(call.operation)] << "(";
    if (call.source) {
        out << call.source->string();
    }
    return out << ")";
}

std::shared_ptr<FakeVideoReverser> FakeVideoReverser::make(std::optional<Path> cacheFolder) {
    return std::make_shared<FakeVideoReverser>(std::move(cacheFolder));
}

VideoReverserClient FakeVideoReverser::client() {
    auto self = shared_from_this();
    VideoReverserClient client;
    client.reversedVideoURL = [self](const Path& source) {
        self->calls.push_back({Operation::reversedVideoURL, source});
        return self->files.reversedVideoURL(source);
    };
    client.hasReversedVideoSync = [self](const Path& source) {
        self->calls.push_back({Operation::hasReversedVideoSync, source});
        return self->files.hasReversedVideoSync(source);
    };
    client.reversedVideoExists = [self](const Path& source) {
        self->calls.push_back({Operation::reversedVideoExists, source});
        return self->files.reversedVideoExists(source);
    };
    client.cleanupOldReversedVideos = [self](const std::optional<Path>& keepFor) {
        self->calls.push_back({Operation::cleanupOldReversedVideos, keepFor});
        self->files.cleanupOldReversedVideos(keepFor);
    };
    // Deletes through the real operation and also counts a forget.
    client.deleteAllReversedVideos = [self] {
        self->calls.push_back({Operation::deleteAllReversedVideos, std::nullopt});
        self->files.deleteAllReversedVideos();
        ++self->forgets;
    };
    // The lambda only forwards: the coroutine takes the fake as a parameter, so it lives as long as it runs.
    client.getReversedVideo = [self](Path source, VideoReverserClient::Progress progress) {
        return getReversedVideo(self, std::move(source), std::move(progress));
    };
    return client;
}

std::vector<FakeVideoReverser::Operation> FakeVideoReverser::operations() const {
    std::vector<Operation> found;
    found.reserve(calls.size());
    for (const auto& call : calls) {
        found.push_back(call.operation);
    }
    return found;
}

std::size_t FakeVideoReverser::waitingCount() const {
    // A waiter stays in `waiting_` until finishGenerations, so those whose continuation is already
    // terminated are left out of the count.
    return static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(),
                                                  [](const Waiter& w) { return !w.done.isTerminated(); }));
}

std::vector<VideoReverserClient::Progress> FakeVideoReverser::waitingProgress() const {
    std::vector<VideoReverserClient::Progress> found;
    for (const auto& waiter : waiting_) {
        // Skips terminated waiters and those that gave no callback.
        if (!waiter.done.isTerminated() && waiter.progress) {
            found.push_back(waiter.progress);
        }
    }
    return found;
}

void FakeVideoReverser::reportProgress(double value) {
    for (const auto& progress : waitingProgress()) {
        progress(value);
    }
}

void FakeVideoReverser::reportProgressFromAnotherThread(double value) {
    // The callbacks are gathered on the calling thread and only invoked on the new one; joining
    // means the test goes on only after every callback has run.
    std::thread reporter([callbacks = waitingProgress(), value] {
        for (const auto& progress : callbacks) {
            progress(value);
        }
    });
    reporter.join();
}

void FakeVideoReverser::finishGenerations(bool success) {
    // `waiting_` is emptied first, so each parked waiter is ended at most once and the list starts
    // empty for the next generations.
    auto finished = std::exchange(waiting_, {});
    for (const auto& waiter : finished) {
        if (waiter.done.isTerminated()) {
            continue;
        }
        if (!success) {
            waiter.done.yield(std::nullopt);
            continue;
        }
        const Path reversed = files.reversedVideoURL(waiter.source);
        // Writes a small non-empty file at the reversed path, so a later call finds it through
        // reversedVideoExists and is answered at once.
        std::ofstream(reversed, std::ios::binary) << "reversed";
        waiter.done.yield(reversed);
    }
}

Task<std::optional<FakeVideoReverser::Path>> FakeVideoReverser::getReversedVideo(
    std::shared_ptr<FakeVideoReverser> self, Path source, VideoReverserClient::Progress progress) {
    self->calls.push_back({Operation::getReversedVideo, source});
    // An existing copy is reported as complete before it is returned.
    if (auto existing = self->files.reversedVideoExists(source)) {
        if (progress) {
            progress(1.0);
        }
        co_return existing;
    }
    auto made = AsyncStream<std::optional<Path>>::make();
    self->waiting_.push_back(Waiter{source, std::move(progress), made.second});
    // Suspends until finishGenerations yields; a stream that ends without a value also answers
    // none, like a failed generation.
    auto answer = co_await made.first.next();
    co_return answer ? *answer : std::nullopt;
}

}  // namespace lumenvale
