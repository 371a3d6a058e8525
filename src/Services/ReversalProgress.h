#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace lumenvale {

// The progress of one reversal, from 0 to 0.99 (1.0 is for the finished copy): reading the frames is the
// first half, writing them the second. Pieces are read and written in turns, so the two halves fill up
// side by side; the value never goes back. Reading counts against the frame count estimated from the
// duration, writing against the frames actually there. Reports closer than a thousandth are skipped.
class ReversalProgress {
public:
    using Callback = std::function<void(double)>;

    ReversalProgress(Callback callback, std::size_t estimatedFrames, std::size_t frameCount);

    void frameRead();
    void readingFinished();
    void frameWritten();

private:
    void report();

    std::mutex mutex_;
    Callback callback_;
    double estimate_;
    double frames_;
    std::size_t read_ = 0;
    std::size_t written_ = 0;
    bool readingFinished_ = false;
    double reported_ = -1;
};

}  // namespace lumenvale
