/*
 * Hands out reversed copies of source videos and makes at most one copy at a time. Requests, the
 * constructor's cleanup and cache clearing are all run as `queue_` tasks. `handle` answers a
 * request in one of four ways: from the last copy, by joining a running generation for the same
 * unchanged file, by reusing a copy left on disk, or by starting `generate`. `generate` runs the
 * pipeline on its own thread, which posts `finish` back to `queue_`. `finish` answers everyone who
 * joined and replays the requests that were held back.
 */
#include "Services/VideoReverser.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "Services/FileLog.h"
#include "Services/ReversedCopyProbe.h"
#include "Services/VideoReversalPipeline.h"

namespace lumenvale {

namespace fs = std::filesystem;

// The running generation: the request that started it, its source's identity at start, and a
// cancel flag. The flag is shared with the `shouldStop` closure, so that closure stays valid after
// this struct is gone.
struct VideoReverser::Generation {
    Request starter;
    std::optional<FileIdentity> identity;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
};

namespace {

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

void removeFile(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

VideoReverser::VideoReverser(VideoReverserFiles files, std::size_t frameMemoryBudget)
    : files_(std::move(files)), frameMemoryBudget_(frameMemoryBudget) {
    // Posted from the constructor, before any request can be posted through this object.
    queue_.post([this] { removeUnfinishedCopies(); });
}

VideoReverser::~VideoReverser() {
    std::thread running;
    queue_.sync([this, &running] {
        stopping_ = true;
        if (generation_) {
            generation_->cancelled->store(true);
            // Moving the thread out leaves it non-joinable, so a `finish` that still runs skips
            // its own join.
            running = std::move(generation_->thread);
        }
    });
    // The pipeline polls `shouldStop`, sees the cancel flag and ends, so this join does not wait
    // for a whole run.
    if (running.joinable()) {
        running.join();
    }
    queue_.stop();
}

void VideoReverser::getReversedVideo(Path source, Progress progress, Completion completion) {
    queue_.post([this, request = Request{std::move(source), std::move(progress),
                                         std::move(completion)}]() mutable { handle(std::move(request)); });
}

void VideoReverser::clearCache() {
    queue_.post([this] {
        if (cachedReversedURL_) {
            removeFile(*cachedReversedURL_);
        }
        cachedReversedURL_.reset();
        currentSourceURL_.reset();
        currentSourceIdentity_.reset();
    });
}

void VideoReverser::deleteAllReversedVideos() {
    // Runs on the caller's thread; only the cache reset below is queued.
    files_.deleteAllReversedVideos();
    clearCache();
}

void VideoReverser::handle(Request request) {
    if (stopping_) {
        request.completion(std::nullopt);
        return;
    }
    const auto identity = FileIdentity::of(request.source);

    // The copy made or adopted last, while it is still there and its source is still the same file.
    if (cachedReversedURL_ && currentSourceURL_ == request.source && identity &&
        currentSourceIdentity_ == identity && fileExists(*cachedReversedURL_)) {
        if (request.progress) {
            request.progress(1.0);
        }
        request.completion(cachedReversedURL_);
        return;
    }

    if (isCreating_) {
        // Two unreadable identities compare equal as empty optionals, so such a request also
        // joins.
        if (generation_->starter.source == request.source && generation_->identity == identity) {
            waitingContinuations_.push_back(std::move(request));
            return;
        }
        // Any other request waits, whatever its source, until `finish` replays it through
        // `handle`.
        if (generation_->starter.source == request.source) {
            generation_->cancelled->store(true);  // its file was replaced: that copy would show the old video
        }
        waitingForTurn_.push_back(std::move(request));
        return;
    }

    // A copy left by an earlier run, when it plays and was made from this very file.
    const Path copy = files_.reversedVideoURL(request.source);
    if (fileExists(copy)) {
        const auto probe = ReversedCopyProbe::of(copy);
        // A copy made without an identity carries an empty tag and fails this check, so it is
        // deleted and made again.
        if (probe.playable && identity && probe.sourceTag == identity->text()) {
            cachedReversedURL_ = copy;
            currentSourceURL_ = request.source;
            currentSourceIdentity_ = identity;
            if (request.progress) {
                request.progress(1.0);
            }
            request.completion(copy);
            return;
        }
        removeFile(copy);
    }
    generate(std::move(request), identity);
}

void VideoReverser::generate(Request request, std::optional<FileIdentity> identity) {
    // The source is recorded at once and the copy only in `finish`, so no cached path is served
    // meanwhile.
    isCreating_ = true;
    currentSourceURL_ = request.source;
    currentSourceIdentity_ = identity;
    cachedReversedURL_.reset();

    generation_ = std::make_unique<Generation>();
    generation_->identity = identity;
    auto cancelled = generation_->cancelled;

    VideoReversalPipeline::Options options;
    if (request.progress) {
        // Reported on the worker, in order, before the generation's end is.
        options.progress = [this, progress = request.progress](double value) {
            queue_.post([progress, value] { progress(value); });
        };
    }
    options.shouldStop = [cancelled, source = request.source, identity] {
        // Also stops when the file now has a different identity or none at all. A source that had
        // no identity at the start and still has none runs to the end.
        return cancelled->load() || FileIdentity::of(source) != identity;
    };
    options.sourceTag = identity ? identity->text() : std::string();
    options.frameMemoryBudget = frameMemoryBudget_;
    const Path source = request.source;
    const Path output = files_.reversedVideoURL(source);
    generation_->starter = std::move(request);
    // The thread captures copies of the paths and options, never the request, because the request
    // now lives in `generation_`.
    generation_->thread = std::thread([this, source, output, options = std::move(options)] {
        auto result = VideoReversalPipeline::createReversedVideo(source, output, options);
        queue_.post([this, result = std::move(result)] { finish(result); });
    });
}

void VideoReverser::finish(std::optional<Path> result) {
    auto generation = std::move(generation_);
    if (generation->thread.joinable()) {
        // The pipeline has already returned, because posting `finish` is the thread's last step,
        // so this join does not block for long.
        generation->thread.join();
    }
    isCreating_ = false;
    auto joined = std::exchange(waitingContinuations_, {});

    // When stopping, a cancelled run counts as a normal end, and its waiters get the result,
    // usually none.
    const bool replaced =
        !stopping_ && (generation->cancelled->load() ||
                       FileIdentity::of(generation->starter.source) != generation->identity);
    if (replaced) {
        // Made from a file that is no longer there: everyone who asked gets a copy of the new one.
        if (result) {
            removeFile(*result);
        }
        fileLog("🎬 Source video changed while it was being reversed; starting again", FileLogLevel::info);
        std::deque<Request> again;
        // The starter goes first, then those who joined, then the others. Replaying them through
        // `handle` makes the first one start a fresh generation.
        again.push_back(std::move(generation->starter));
        for (auto& request : joined) {
            again.push_back(std::move(request));
        }
        for (auto& request : waitingForTurn_) {
            again.push_back(std::move(request));
        }
        waitingForTurn_ = std::move(again);
        cachedReversedURL_.reset();
    } else {
        currentSourceURL_ = generation->starter.source;
        currentSourceIdentity_ = generation->identity;
        cachedReversedURL_ = result;
        for (auto& request : joined) {
            request.completion(result);
        }
        generation->starter.completion(result);
    }

    // Exchanged before the loop so that requests `handle` pushes back land in a fresh list. For
    // example, after one replayed request starts a generation, a second request for another source
    // waits again.
    for (auto& request : std::exchange(waitingForTurn_, {})) {
        handle(std::move(request));
    }
}

// A copy whose generation never finished (the app was ended meanwhile). Nothing writes at this point.
void VideoReverser::removeUnfinishedCopies() const {
    const auto folder = files_.cacheDirectory();
    if (!folder) {
        return;
    }
    std::error_code error;
    // Any error while listing ends the scan quietly, leaving the rest in place.
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with("_reversed.mp4.part")) {
            removeFile(it->path());
        }
    }
}

}  // namespace lumenvale
