/*
 * Opens a file with FFmpeg, reads the source tag from its container metadata and checks that its
 * best video stream decodes one picture.
 */
#include "Services/ReversedCopyProbe.h"

#include "Services/FFmpegHandles.h"

namespace lumenvale {

ReversedCopyProbe ReversedCopyProbe::of(const std::filesystem::path& copy) {
    ReversedCopyProbe probe;
    int error = 0;
    auto input = ffmpeg::openInput(copy.string(), error);
    // A file that fails to open yields a probe that is not playable and has no tag.
    if (!input) {
        return probe;
    }
    if (const AVDictionaryEntry* tag = av_dict_get(input->metadata, reversedCopySourceKey, nullptr, 0)) {
        probe.sourceTag = tag->value;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    probe.playable = stream >= 0 && ffmpeg::decodesOnePicture(input.get(), stream);
    return probe;
}

}  // namespace lumenvale
