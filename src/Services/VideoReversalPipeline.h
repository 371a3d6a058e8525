#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumenvale {

// One run that makes the reversed copy of a video: an MP4 with one H.264 (High profile, 10 Mbit/s,
// yuv420p) video track showing the source's frames from the last to the first, at the source's average
// frame rate, the first output frame (the source's last) at time 0, no audio, the source's rotation kept.
//
// The source is read in pieces from its end backwards (see ReversalPlan), so memory stays flat whatever its
// length: one thread decodes the next piece while another encodes the current one backwards. The copy is
// written beside its final name with ".part" appended and renamed once complete; a failed or stopped run
// leaves neither. Every failure is logged; nothing throws.
class VideoReversalPipeline {
public:
    struct Options {
        // Values from 0 to 0.99 while the run goes on, then 1.0 once the copy is in place; from the run's
        // threads.
        std::function<void(double)> progress;
        // Polled while the run goes on; true ends it without a copy (and without a failure line).
        std::function<bool()> shouldStop;
        // Stored in the copy's metadata, for telling later which source it was made from.
        std::string sourceTag;
        // The decoded frames held at once take at most about this many bytes (never fewer than two frames).
        std::size_t frameMemoryBudget = std::size_t{192} << 20;
        // A run that reads, decodes, encodes and writes nothing for this long fails: whoever waits for the
        // copy is answered.
        std::chrono::milliseconds stallLimit{30000};
    };

    // The checks (source present, readable, at most 300 s as stated and as its frames last, with a video
    // track), then the reversal into `output`. The copy's path, or none.
    static std::optional<std::filesystem::path> createReversedVideo(const std::filesystem::path& source,
                                                                    const std::filesystem::path& output,
                                                                    const Options& options);

    // The longest source that is reversed, in seconds.
    static constexpr double maximumDuration = 300.0;
};

}  // namespace lumenvale
