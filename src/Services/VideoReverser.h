#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Runtime/SerialQueue.h"
#include "Services/FileIdentity.h"
#include "Services/VideoReverserFiles.h"

namespace lumenvale {

// Owns the reversed copy of the background video that bounce looping plays: finds it in the cache folder,
// makes it when it is missing or stale (VideoReversalPipeline), and hands the same result to every caller
// that asked for that source meanwhile.
//
// Its state lives on one worker thread and every request is handled there in order; a generation runs on a
// thread of its own and reports back to the worker, so requests keep being answered while it runs. One
// generation at a time: a request for the source being reversed joins it, one for another source waits for
// its turn. A copy belongs to the file it was made from, not only to its path: a video copied over the
// previous one's path gets a new copy, and a generation whose source is replaced stops and starts again.
class VideoReverser {
public:
    using Path = std::filesystem::path;
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(std::optional<Path>)>;

    explicit VideoReverser(VideoReverserFiles files, std::size_t frameMemoryBudget = std::size_t{192} << 20);
    ~VideoReverser();
    VideoReverser(const VideoReverser&) = delete;
    VideoReverser& operator=(const VideoReverser&) = delete;

    // The reversed copy of `source`, or none, through `completion`. Progress (0 to 1) goes only to the
    // request that starts a generation; a copy already there is reported as 1.0 once. Both callbacks run
    // on the worker thread.
    void getReversedVideo(Path source, Progress progress, Completion completion);

    // Forgets the remembered copy and deletes its file (on the worker, after what was asked before).
    void clearCache();

    // Deletes every reversed copy in the cache folder, then forgets the remembered one.
    void deleteAllReversedVideos();

    const VideoReverserFiles& files() const { return files_; }

private:
    struct Request {
        Path source;
        Progress progress;
        Completion completion;
    };
    struct Generation;

    // Worker side.
    void handle(Request request);
    void generate(Request request, std::optional<FileIdentity> identity);
    void finish(std::optional<Path> result);
    void removeUnfinishedCopies() const;

    VideoReverserFiles files_;
    std::size_t frameMemoryBudget_;

    bool isCreating_ = false;
    std::optional<Path> currentSourceURL_;
    std::optional<FileIdentity> currentSourceIdentity_;
    std::optional<Path> cachedReversedURL_;
    std::vector<Request> waitingContinuations_;  // joined the running generation
    std::deque<Request> waitingForTurn_;         // for another source, or for a replaced file
    std::unique_ptr<Generation> generation_;
    bool stopping_ = false;

    SerialQueue queue_{"com.lumenvale.reverser"};
};

}  // namespace lumenvale
