#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Runtime/Result.h"
#include "Runtime/Time.h"
#include "Services/VideoPlayback/VideoFrame.h"

struct AVFrame;

namespace lumenvale {

// Reads the video stream of one local file and decodes it picture by picture, on the hardware decoder
// when the machine has one that works and in software otherwise. The file is opened with the file
// protocol only, and the demuxer may open nothing besides it, so a file posing as a playlist or a
// reference file reaches no other file or address. Used by one thread at a time.
class MediaDecoder {
public:
    struct Info {
        FrameSize size;                    // of the coded pictures
        std::optional<Duration> duration;  // none when the file does not say
    };

    enum class Step { picture, end };

    static Result<std::unique_ptr<MediaDecoder>, std::string> open(const std::filesystem::path& path);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    const Info& info() const { return info_; }

    // Decodes the next picture; after `picture`, `picture()` holds it in memory until the next call.
    // Damaged data is skipped (see takeError); `end` comes at the end of the stream or at a read error.
    Step next();
    const AVFrame* picture() const;
    // When the picture is shown, from the start of the stream, and how long.
    Duration pictureTime() const { return pictureTime_; }
    Duration pictureDuration() const { return pictureDuration_; }

    // The first problem met since the last call (damaged data, a read error), described for a log line.
    std::optional<std::string> takeError();

    // Back to the first picture. False when the file can no longer be read.
    bool rewind();

private:
    struct State;
    explicit MediaDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    Info info_;
    Duration pictureTime_{0};
    Duration pictureDuration_{0};
};

}  // namespace lumenvale
