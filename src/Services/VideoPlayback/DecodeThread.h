#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Services/VideoPlayback/MediaDecoder.h"
#include "Services/VideoPlayback/VideoFrame.h"

namespace lumenvale {

// Decodes one file on a thread of its own, a few frames ahead of the player that takes them, scaled to
// the player's size. A looping file runs on forever with growing times; otherwise the frames end with an
// end mark at the end of the last picture. When nothing is due the thread sleeps: a damaged file never
// makes it spin. The thread ends when the object is destroyed.
class DecodeThread {
public:
    // What a player takes when its clock reaches a time.
    struct Due {
        VideoFramePtr frame;           // the newest frame due, if any
        std::optional<Duration> end;   // the end mark, once due
        std::optional<Duration> next;  // when the next waiting frame or the end mark is due
        bool willWake = false;         // nothing is waiting, and the thread calls `wake` once there is
    };

    // `wake` is called on the decode thread when the file has been opened (or could not be), when a
    // problem is met, and when a frame arrives for a player that found nothing waiting.
    DecodeThread(std::filesystem::path path, bool loops, FrameSize size, std::function<void()> wake);
    ~DecodeThread();
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    // None until the file is open; none for good when it could not be opened (see takeProblem).
    std::optional<MediaDecoder::Info> info() const;
    bool openFailed() const;
    // The first problem met with the file, once.
    std::optional<std::string> takeProblem();

    // Starts again from the first picture; what was waiting is dropped.
    void restart();
    void setSize(FrameSize size);

    // The first frame (or end mark) of the current pass, whatever its time.
    Due takeFirst();
    // Everything due up to `time`.
    Due take(Duration time);

private:
    struct Item {
        VideoFramePtr frame;
        Duration time{0};
    };

    void run();
    bool push(std::uint64_t epoch, Item item);
    void report(std::string problem);
    void finish(std::uint64_t epoch);
    Due collect(std::unique_lock<std::mutex>& lock, std::optional<Duration> upTo);

    static constexpr std::size_t capacity = 3;

    const std::filesystem::path path_;
    const bool loops_;
    const std::function<void()> wake_;
    const std::shared_ptr<FramePool> pool_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::uint64_t epoch_ = 0;
    bool taken_ = false;  // the player took something since the last restart
    FrameSize size_;
    std::deque<Item> queue_;
    bool playerWaiting_ = true;
    bool finished_ = false;  // the thread decodes nothing more until a restart
    std::optional<MediaDecoder::Info> info_;
    bool openFailed_ = false;
    bool reported_ = false;
    std::optional<std::string> problem_;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace lumenvale
