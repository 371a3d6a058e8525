#include "Services/FFmpegHandles.h"

#include <mutex>
#include <new>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace lumenvale::ffmpeg {

void OutputDeleter::operator()(AVFormatContext* context) const {
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

Input openInput(const std::string& path, int& error) {
    quietenLogging();
    AVFormatContext* raw = nullptr;
    error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (error < 0) {
        return nullptr;
    }
    Input input(raw);
    error = avformat_find_stream_info(input.get(), nullptr);
    if (error < 0) {
        return nullptr;
    }
    return input;
}

void quietenLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_FATAL);
        }
    });
}

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace lumenvale::ffmpeg
