#include "Services/VideoPlayback/MediaDecoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace lumenvale {

namespace {

struct FormatClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

std::string describe(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// The libraries write their complaints about damaged files to stderr; ours go to the log as one line.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

Duration toDuration(std::int64_t value, AVRational base) {
    return Duration(av_rescale_q(value, base, AVRational{1, 1'000'000'000}));
}

// The first render node of a graphics card, where a hardware decoder would live.
std::optional<std::string> renderNode() {
    for (int minor = 128; minor < 136; ++minor) {
        std::string node = "/dev/dri/renderD" + std::to_string(minor);
        std::error_code ignored;
        if (std::filesystem::exists(node, ignored)) {
            return node;
        }
    }
    return std::nullopt;
}

// Enough threads to keep ahead of the clock, and no more: each one costs time in hand-offs. A 1080p30
// stream decodes comfortably on two; bigger or faster streams get more.
int decodeThreads(const AVStream& stream) {
    const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0
                                ? stream.avg_frame_rate
                                : AVRational{30, 1};
    const double pixelsPerSecond =
        static_cast<double>(stream.codecpar->width) * stream.codecpar->height * av_q2d(rate);
    const double fullHD30 = 1920.0 * 1080.0 * 30.0;
    const int wanted = 1 + static_cast<int>(std::ceil(pixelsPerSecond / fullHD30));
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    return std::clamp(wanted, 1, cores);
}

// Containers that hold their pictures themselves. Playlists and joining lists (which name other files or
// addresses) are not among them.
constexpr const char* videoContainers =
    "mov,mp4,matroska,webm,avi,flv,mpegts,mpeg,asf,ogg,mxf,nut,dv,ivf,obu,h264,hevc,m4v,mpegvideo,gif,"
    "yuv4mpegpipe,rm";

// Lets the demuxer open the one file it was given, once, and nothing after it.
struct OpenGate {
    std::string allowed;
    bool used = false;
    int (*open)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

int gatedOpen(AVFormatContext* format, AVIOContext** io, const char* url, int flags, AVDictionary** options) {
    auto* gate = static_cast<OpenGate*>(format->opaque);
    if (gate == nullptr || gate->used || gate->open == nullptr || gate->allowed != url) {
        return AVERROR(EPERM);
    }
    gate->used = true;
    return gate->open(format, io, url, flags, options);
}

}  // namespace

struct MediaDecoder::State {
    OpenGate gate;  // outlives the format context that points at it
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> softwareFrame{av_frame_alloc()};
    const AVCodec* decoder = nullptr;
    AVStream* stream = nullptr;
    AVPixelFormat hardwareFormat = AV_PIX_FMT_NONE;
    bool hardwareConfirmed = false;  // a picture came out of the hardware
    bool draining = false;
    const AVFrame* current = nullptr;
    std::optional<std::string> error;
    std::int64_t startPts = AV_NOPTS_VALUE;
    Duration nominalFrameDuration{40'000'000};
    Duration lastEnd{0};

    static AVPixelFormat pickFormat(AVCodecContext* codec, const AVPixelFormat* formats);
    bool openCodec(bool hardware);
    void attachHardware();
    bool usingUnconfirmedHardware() const { return hardwareFormat != AV_PIX_FMT_NONE && !hardwareConfirmed; }
    bool fallBackToSoftware();
    bool seekToStart();
    // At the end of the stream: a file cut short ends well before the length its index gives.
    void checkComplete() {
        if (error || stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
            return;
        }
        const Duration length = toDuration(stream->duration, stream->time_base);
        const Duration slack = std::max(Duration(std::chrono::milliseconds(100)), 3 * nominalFrameDuration);
        if (lastEnd + slack < length) {
            noteError("the file ends before its last picture");
        }
    }
    void noteError(std::string text) {
        if (!error) {
            error = std::move(text);
        }
    }
};

AVPixelFormat MediaDecoder::State::pickFormat(AVCodecContext* codec, const AVPixelFormat* formats) {
    const auto* state = static_cast<const State*>(codec->opaque);
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == state->hardwareFormat) {
            return *format;
        }
    }
    // The hardware cannot take this stream: decode it in software.
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*format);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
            return *format;
        }
    }
    return AV_PIX_FMT_NONE;
}

void MediaDecoder::State::attachHardware() {
    const auto node = renderNode();
    if (!node) {
        return;
    }
    AVPixelFormat format = AV_PIX_FMT_NONE;
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
        if (!config) {
            return;
        }
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
            config->device_type == AV_HWDEVICE_TYPE_VAAPI) {
            format = config->pix_fmt;
            break;
        }
    }
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, node->c_str(), nullptr, 0) < 0) {
        return;
    }
    codec->hw_device_ctx = device;
    codec->opaque = this;
    codec->get_format = pickFormat;
    hardwareFormat = format;
}

bool MediaDecoder::State::openCodec(bool hardware) {
    codec.reset(avcodec_alloc_context3(decoder));
    hardwareFormat = AV_PIX_FMT_NONE;
    hardwareConfirmed = false;
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        return false;
    }
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = decodeThreads(*stream);
    if (hardware) {
        attachHardware();
    }
    if (avcodec_open2(codec.get(), decoder, nullptr) == 0) {
        return true;
    }
    if (hardwareFormat != AV_PIX_FMT_NONE) {
        return openCodec(false);
    }
    return false;
}

bool MediaDecoder::State::fallBackToSoftware() {
    return openCodec(false) && seekToStart();
}

bool MediaDecoder::State::seekToStart() {
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(format.get(), stream->index, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format.get(), -1, INT64_MIN, 0, INT64_MAX, 0) < 0) {
        return false;
    }
    avcodec_flush_buffers(codec.get());
    draining = false;
    current = nullptr;
    lastEnd = Duration{0};
    return true;
}

MediaDecoder::MediaDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

MediaDecoder::~MediaDecoder() = default;

Result<std::unique_ptr<MediaDecoder>, std::string> MediaDecoder::open(const std::filesystem::path& path) {
    using Failure = Result<std::unique_ptr<MediaDecoder>, std::string>;
    quietLibraries();
    auto state = std::make_unique<State>();
    if (!state->packet || !state->frame || !state->softwareFrame) {
        return Failure::failure(describe(AVERROR(ENOMEM)));
    }
    state->gate.allowed = "file:" + path.string();

    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return Failure::failure(describe(AVERROR(ENOMEM)));
    }
    state->gate.open = format->io_open;
    format->io_open = gatedOpen;
    format->opaque = &state->gate;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", videoContainers, 0);
    const int opened = avformat_open_input(&format, state->gate.allowed.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return Failure::failure(describe(opened));  // the context is freed on failure
    }
    state->format.reset(format);
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        return Failure::failure(describe(found));
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &state->decoder, 0);
    if (index < 0 || !state->decoder || (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return Failure::failure("the file has no video track");
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    state->stream = format->streams[index];
    const AVCodecParameters* parameters = state->stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        return Failure::failure("the video track has no picture size");
    }
    if (!state->openCodec(true)) {
        return Failure::failure("the video cannot be decoded");
    }

    for (AVRational rate : {state->stream->avg_frame_rate, state->stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            state->nominalFrameDuration = toDuration(1, av_inv_q(rate));
            break;
        }
    }
    Info info;
    info.size = {parameters->width, parameters->height};
    if (state->stream->duration != AV_NOPTS_VALUE && state->stream->duration > 0) {
        info.duration = toDuration(state->stream->duration, state->stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        info.duration = toDuration(format->duration, AVRational{1, AV_TIME_BASE});
    }
    std::unique_ptr<MediaDecoder> decoder(new MediaDecoder(std::move(state)));
    decoder->info_ = info;
    return decoder;
}

const AVFrame* MediaDecoder::picture() const {
    return state_->current;
}

std::optional<std::string> MediaDecoder::takeError() {
    return std::exchange(state_->error, std::nullopt);
}

bool MediaDecoder::rewind() {
    if (!state_->seekToStart()) {
        state_->noteError("the file cannot be read from its start again");
        return false;
    }
    return true;
}

MediaDecoder::Step MediaDecoder::next() {
    State& s = *state_;
    s.current = nullptr;
    for (;;) {
        const int received = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (received == 0) {
            AVFrame* out = s.frame.get();
            if (s.hardwareFormat != AV_PIX_FMT_NONE && out->format == s.hardwareFormat) {
                av_frame_unref(s.softwareFrame.get());
                const bool copied = av_hwframe_transfer_data(s.softwareFrame.get(), out, 0) == 0 &&
                                    av_frame_copy_props(s.softwareFrame.get(), out) == 0;
                av_frame_unref(out);
                if (!copied) {
                    if (!s.hardwareConfirmed && s.fallBackToSoftware()) {
                        continue;
                    }
                    s.noteError("a picture could not be read back from the hardware decoder");
                    continue;
                }
                s.hardwareConfirmed = true;
                out = s.softwareFrame.get();
            }
            const std::int64_t stamp = out->best_effort_timestamp;
            if (stamp != AV_NOPTS_VALUE) {
                if (s.startPts == AV_NOPTS_VALUE) {
                    s.startPts = s.stream->start_time != AV_NOPTS_VALUE ? s.stream->start_time : stamp;
                }
                pictureTime_ = std::max(Duration{0}, toDuration(stamp - s.startPts, s.stream->time_base));
            } else {
                pictureTime_ = s.lastEnd;
            }
            pictureDuration_ = out->pkt_duration > 0 ? toDuration(out->pkt_duration, s.stream->time_base)
                                                     : s.nominalFrameDuration;
            s.lastEnd = pictureTime_ + pictureDuration_;
            s.current = out;
            return Step::picture;
        }
        if (received == AVERROR_EOF) {
            s.checkComplete();
            return Step::end;
        }
        if (received != AVERROR(EAGAIN)) {
            if (s.usingUnconfirmedHardware() && s.fallBackToSoftware()) {
                continue;
            }
            s.noteError(describe(received));
            if (s.draining) {
                return Step::end;
            }
        }
        if (s.draining) {
            return Step::end;
        }
        const int read = av_read_frame(s.format.get(), s.packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF) {
                s.noteError(describe(read));
            }
            s.draining = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (s.packet->stream_index != s.stream->index) {
            av_packet_unref(s.packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
        av_packet_unref(s.packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            if (s.usingUnconfirmedHardware() && s.fallBackToSoftware()) {
                continue;
            }
            s.noteError(describe(sent));
        }
    }
}

}  // namespace lumenvale
