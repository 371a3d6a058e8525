/*
 * Decides by opening the file with FFmpeg. Failing to open, a GIF name on a non-GIF container, or
 * no video stream all count as not a video. A video stream that decodes no picture counts as
 * damaged.
 */
#include "Services/BackgroundFileCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Services/FFmpegHandles.h"

namespace lumenvale {

bool isGifPath(const std::filesystem::path& path) {
    // Each byte is cast to unsigned char before tolower, so non-ASCII bytes in the name never pass
    // a negative value to it.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".gif";
}

std::optional<BackgroundFileCheck::Problem> BackgroundFileCheck::of(const std::filesystem::path& path) {
    int error = 0;
    const auto input = ffmpeg::openInput(path.string(), error);
    if (!input) {
        return Problem::notAVideo;
    }
    // The GIF player reads only GIFs; a video under a GIF's name would show nothing.
    if (isGifPath(path) && std::strcmp(input->iformat->name, "gif") != 0) {
        return Problem::notAVideo;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return Problem::notAVideo;
    }
    if (!ffmpeg::decodesOnePicture(input.get(), stream)) {
        return Problem::noPicture;
    }
    return std::nullopt;
}

}  // namespace lumenvale
