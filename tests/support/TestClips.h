#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumenvale::testing {

// Small video files made by the test itself. Frame k shows k as eight black-or-white blocks along the top
// (bit 7 first), so the order of the frames can be read back after any lossy encoding.
struct ClipSpec {
    int width = 64;
    int height = 48;
    int frames = 8;
    int rateNumerator = 30;  // frames per second, as a fraction
    int rateDenominator = 1;
    bool statesRate = true;           // the container says the rate, where it can
    std::string encoder = "libx264";  // or "rawvideo", "mpeg4", …
    std::string pixelFormat = "yuv420p";
    std::string container = "mp4";  // the muxer's name
    int gopSize = 12;
    int bFrames = 0;
    std::optional<double> rotationDegrees;  // stored as the stream's display matrix
    bool withVideo = true;
    bool withAudio = false;  // a silent audio track beside the video
    bool moovFirst = false;  // mp4/mov: the index before the data
    // This frame's packet is cut to half its size (rawvideo: the decoder then fails on it).
    std::optional<int> damagedFrame;
    // This frame's packet carries the time of the frame before it (a container that allows equal times, as
    // Matroska does; no B-frames).
    std::optional<int> sharedTimestampFrame;
};

void writeClip(const std::filesystem::path& path, const ClipSpec& recipe);

// The frames of a video file as a player sees them.
struct DecodedClip {
    int width = 0;
    int height = 0;
    std::vector<int> counters;        // each frame's number, read from its blocks
    std::vector<std::int64_t> times;  // presentation times in the stream's time base
    int timeBaseNumerator = 0;
    int timeBaseDenominator = 1;
    int rateNumerator = 0;  // the stream's average frame rate
    int rateDenominator = 1;
    std::string codec;
    int profile = -1;  // FFmpeg's profile number (100: High)
    std::string pixelFormat;
    std::optional<double> rotationDegrees;
    int videoStreams = 0;
    int audioStreams = 0;
    double containerSeconds = 0;
    std::string comment;
};

std::optional<DecodedClip> readClip(const std::filesystem::path& path);

// Rewrites the duration that an MP4's movie header states, leaving the frames as they are.
void setMovieHeaderDuration(const std::filesystem::path& path, double seconds);

}  // namespace lumenvale::testing
