/*
 * Wraps FFmpeg's allocation and opening calls. Opening an input installs a gate: the context's
 * io_open is swapped for one that allows exactly one open of the given file URL. The gate travels
 * in the context's opaque pointer, and the input's deleter frees it after closing. Protocol and
 * format whitelists narrow the open further.
 */
#include "Services/FFmpegHandles.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace lumenvale::ffmpeg {

namespace {

// Containers that hold their pictures themselves. Playlists and joining lists (which name other files or
// addresses) are not among them.
constexpr const char* videoContainers =
    "mov,mp4,matroska,webm,avi,flv,mpegts,mpeg,asf,ogg,mxf,nut,dv,ivf,obu,h264,hevc,m4v,mpegvideo,gif,"
    "yuv4mpegpipe,rm";

// Lets the demuxer open the one file it was given, once, and nothing after it. Lives as long as the input.
struct OpenGate {
    // The one URL, "file:" plus the path, that may be opened.
    std::string allowed;
    bool used = false;
    // FFmpeg's own io_open, saved before the swap, which does the real open.
    int (*open)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

int gatedOpen(AVFormatContext* format, AVIOContext** io, const char* url, int flags, AVDictionary** options) {
    auto* gate = static_cast<OpenGate*>(format->opaque);
    // Any second open, or any other name, such as a file a container refers to, is refused with
    // EPERM.
    if (gate == nullptr || gate->used || gate->open == nullptr || gate->allowed != url) {
        return AVERROR(EPERM);
    }
    gate->used = true;
    return gate->open(format, io, url, flags, options);
}

}  // namespace

void InputDeleter::operator()(AVFormatContext* context) const {
    // The gate pointer is taken before avformat_close_input frees the context, and the gate is
    // freed when this scope ends.
    const std::unique_ptr<OpenGate> gate(static_cast<OpenGate*>(context->opaque));
    avformat_close_input(&context);
}

void OutputDeleter::operator()(AVFormatContext* context) const {
    // Formats flagged AVFMT_NOFILE do their own I/O, so only a pb belonging to a file-based format
    // is closed here.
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
    auto gate = std::make_unique<OpenGate>();
    // The explicit "file:" prefix keeps a path containing a colon from being read as another
    // protocol's address.
    gate->allowed = "file:" + path;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    gate->open = raw->io_open;
    raw->io_open = gatedOpen;
    raw->opaque = gate.get();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", videoContainers, 0);
    error = avformat_open_input(&raw, gate->allowed.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0) {
        return nullptr;  // the context is freed on failure
    }
    // From here the input's deleter owns the gate; on the failure above, the unique_ptr freed it.
    gate.release();  // the input's deleter frees it
    Input input(raw);
    error = avformat_find_stream_info(input.get(), nullptr);
    if (error < 0) {
        return nullptr;
    }
    return input;
}

bool decodesOnePicture(AVFormatContext* input, int streamIndex) {
    const AVStream* stream = input->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return false;
    }
    Codec context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return false;
    }
    auto packet = makePacket();
    auto frame = makeFrame();
    bool draining = false;
    // Asks for a frame before each packet. EAGAIN means more input is needed. Once reading ends, a
    // null packet starts draining, and after that anything but a frame means none will come.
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
        // Packets of other streams are skipped without being sent.
        if (packet->stream_index == streamIndex && avcodec_send_packet(context.get(), packet.get()) < 0) {
            return false;
        }
        av_packet_unref(packet.get());
    }
}

void quietenLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only FFmpeg's default level is lowered, so a level set elsewhere stays.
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
