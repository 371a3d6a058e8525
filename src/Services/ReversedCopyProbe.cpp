#include "Services/ReversedCopyProbe.h"

#include "Services/FFmpegHandles.h"

namespace lumenvale {

namespace {

bool decodesOneFrame(AVFormatContext* input, int streamIndex) {
    const AVStream* stream = input->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return false;
    }
    ffmpeg::Codec context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return false;
    }
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    bool draining = false;
    for (;;) {
        const int received = avcodec_receive_frame(context.get(), frame.get());
        if (received == 0) {
            return true;
        }
        if (received != AVERROR(EAGAIN) || draining) {
            return false;
        }
        const int read = av_read_frame(input, packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(context.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex && avcodec_send_packet(context.get(), packet.get()) < 0) {
            return false;
        }
        av_packet_unref(packet.get());
    }
}

}  // namespace

ReversedCopyProbe ReversedCopyProbe::of(const std::filesystem::path& copy) {
    ReversedCopyProbe probe;
    int error = 0;
    auto input = ffmpeg::openInput(copy.string(), error);
    if (!input) {
        return probe;
    }
    if (const AVDictionaryEntry* tag = av_dict_get(input->metadata, reversedCopySourceKey, nullptr, 0)) {
        probe.sourceTag = tag->value;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    probe.playable = stream >= 0 && decodesOneFrame(input.get(), stream);
    return probe;
}

}  // namespace lumenvale
