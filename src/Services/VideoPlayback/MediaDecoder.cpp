/*
 * Opens a file with libavformat, picks its best video stream and decodes it picture by picture
 * with libavcodec, trying VAAPI hardware decoding first. open builds the State and opens the
 * codec, retrying in software when a hardware-backed codec cannot open. next loops over receive,
 * read and send until a picture or the end is reached, copying hardware pictures back to memory.
 * Until a hardware picture has come out, hardware failures reopen the codec in software and seek
 * back to the start. Picture times count in nanoseconds from the stream start, and the first
 * problem met is kept for takeError.
 */
#include "Services/VideoPlayback/MediaDecoder.h"

#include "Services/FFmpegHandles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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

Duration toDuration(std::int64_t value, AVRational base) {
    // Rescales a value in `base` units to nanoseconds; with base 1/90000, 180000 gives 2 s.
    return Duration(av_rescale_q(value, base, AVRational{1, 1'000'000'000}));
}

// The first render node of a graphics card, where a hardware decoder would live.
std::optional<std::string> renderNode() {
    // Minor numbers 128 to 135 are checked, and the first that exists is returned.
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
    // A missing frame rate is taken as 30 per second.
    const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0
                                ? stream.avg_frame_rate
                                : AVRational{30, 1};
    const double pixelsPerSecond =
        static_cast<double>(stream.codecpar->width) * stream.codecpar->height * av_q2d(rate);
    const double fullHD30 = 1920.0 * 1080.0 * 30.0;
    // One thread plus one for each started unit of 1080p30 load: 1080p30 gives 2, and 2160p60
    // (eight times the pixels per second) gives 9, before clamping to the number of cores.
    const int wanted = 1 + static_cast<int>(std::ceil(pixelsPerSecond / fullHD30));
    // hardware_concurrency may report 0, so at least one core is assumed.
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    return std::clamp(wanted, 1, cores);
}

}  // namespace

struct MediaDecoder::State {
    ffmpeg::Input format;
    ffmpeg::Codec codec;
    ffmpeg::Packet packet = ffmpeg::makePacket();
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    ffmpeg::Frame softwareFrame = ffmpeg::makeFrame();
    const AVCodec* decoder = nullptr;
    AVStream* stream = nullptr;
    AVPixelFormat hardwareFormat = AV_PIX_FMT_NONE;
    bool hardwareConfirmed = false;  // a picture came out of the hardware
    // The end of input has been sent to the codec; no more packets are read.
    bool draining = false;
    // The picture last returned by next, or null.
    const AVFrame* current = nullptr;
    std::optional<std::string> error;
    // The timestamp taken as time zero, set from the stream start or from the first stamped
    // picture.
    std::int64_t startPts = AV_NOPTS_VALUE;
    // Used when a picture has no duration: 40 ms until open reads the frame rate.
    Duration nominalFrameDuration{40'000'000};
    // The end of the last picture returned, used for unstamped pictures and by checkComplete.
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
        // The slack is the larger of 100 ms and three frames: at 25 fps it is 120 ms, so with a 10
        // s length and a last picture ending at 9.5 s, the file is noted as cut short.
        const Duration slack = std::max(Duration(std::chrono::milliseconds(100)), 3 * nominalFrameDuration);
        if (lastEnd + slack < length) {
            noteError("the file ends before its last picture");
        }
    }
    void noteError(std::string text) {
        // Only the first error is kept until takeError clears it.
        if (!error) {
            error = std::move(text);
        }
    }
};

AVPixelFormat MediaDecoder::State::pickFormat(AVCodecContext* codec, const AVPixelFormat* formats) {
    // The State arrives through opaque, set in attachHardware.
    const auto* state = static_cast<const State*>(codec->opaque);
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == state->hardwareFormat) {
            return *format;
        }
    }
    // The hardware cannot take this stream: decode it in software.
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*format);
        // The first format that is not a hardware format; if there is none, the codec gets no
        // usable format.
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
            return *format;
        }
    }
    return AV_PIX_FMT_NONE;
}

void MediaDecoder::State::attachHardware() {
    const auto node = renderNode();
    // Without a render node the codec stays in software.
    if (!node) {
        return;
    }
    AVPixelFormat format = AV_PIX_FMT_NONE;
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
        if (!config) {
            return;
        }
        // Only a VAAPI config that works through a device context is used; if the decoder has
        // none, nothing is attached.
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
    // The codec context holds the device reference from here on.
    codec->hw_device_ctx = device;
    codec->opaque = this;
    codec->get_format = pickFormat;
    // hardwareFormat is set last, so any earlier return leaves it NONE and the decoder counts as
    // software.
    hardwareFormat = format;
}

bool MediaDecoder::State::openCodec(bool hardware) {
    // Replacing the context frees the previous one, so a fallback starts from a fresh codec with
    // the hardware flags cleared.
    codec.reset(avcodec_alloc_context3(decoder));
    hardwareFormat = AV_PIX_FMT_NONE;
    hardwareConfirmed = false;
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        return false;
    }
    // pkt_timebase tells the codec what units packet timestamps are in.
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = decodeThreads(*stream);
    if (hardware) {
        attachHardware();
    }
    if (avcodec_open2(codec.get(), decoder, nullptr) == 0) {
        return true;
    }
    // A failed hardware open is tried once more in software; the call passes false, so it cannot
    // recurse further.
    if (hardwareFormat != AV_PIX_FMT_NONE) {
        return openCodec(false);
    }
    return false;
}

bool MediaDecoder::State::fallBackToSoftware() {
    // The new codec has no decoding state, so reading must start again at the beginning of the
    // file.
    return openCodec(false) && seekToStart();
}

bool MediaDecoder::State::seekToStart() {
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Seeks to the last key point at or before the stream start; if that fails, the whole file is
    // sought towards 0 in AV_TIME_BASE units.
    if (av_seek_frame(format.get(), stream->index, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format.get(), -1, INT64_MIN, 0, INT64_MAX, 0) < 0) {
        return false;
    }
    // Flushing drops pictures and packets the codec held from before the seek.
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
    auto state = std::make_unique<State>();
    int opened = 0;
    // opened receives the error code used for the message when the file cannot be opened.
    state->format = ffmpeg::openInput(path.string(), opened);
    if (!state->format) {
        return Failure::failure(ffmpeg::errorText(opened));
    }
    AVFormatContext* format = state->format.get();
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &state->decoder, 0);
    // A stream that is only an attached picture, such as cover art, is not counted as video.
    if (index < 0 || !state->decoder || (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return Failure::failure("the file has no video track");
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        // Every other stream is discarded so the demuxer skips its packets.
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
            // One frame in nanoseconds: the inverted rate used as a time base turns 1 into 1/rate
            // seconds, 33,366,667 ns at 30000/1001.
            state->nominalFrameDuration = toDuration(1, av_inv_q(rate));
            break;
        }
    }
    Info info;
    info.size = {parameters->width, parameters->height};
    // The stream's own duration is preferred, then the container's in AV_TIME_BASE units; with
    // neither, the info has no duration.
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
    // current is cleared so picture() gives null unless this call returns a picture.
    s.current = nullptr;
    for (;;) {
        const int received = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (received == 0) {
            AVFrame* out = s.frame.get();
            // A picture in the hardware format still lives in video memory; it is copied back into
            // softwareFrame together with its timestamps and other properties.
            if (s.hardwareFormat != AV_PIX_FMT_NONE && out->format == s.hardwareFormat) {
                av_frame_unref(s.softwareFrame.get());
                const bool copied = av_hwframe_transfer_data(s.softwareFrame.get(), out, 0) == 0 &&
                                    av_frame_copy_props(s.softwareFrame.get(), out) == 0;
                av_frame_unref(out);
                if (!copied) {
                    // Before any hardware picture has come through, a failed copy switches to
                    // software and starts over from the beginning; after that the picture is
                    // skipped and an error noted.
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
                    // Times count from the stream's start time, or from the first stamped picture
                    // when the stream has none; earlier stamps are clamped to 0.
                    s.startPts = s.stream->start_time != AV_NOPTS_VALUE ? s.stream->start_time : stamp;
                }
                pictureTime_ = std::max(Duration{0}, toDuration(stamp - s.startPts, s.stream->time_base));
            } else {
                // An unstamped picture follows straight on from the one before.
                pictureTime_ = s.lastEnd;
            }
            // The packet's duration is used when set, otherwise the nominal one.
            pictureDuration_ = out->pkt_duration > 0 ? toDuration(out->pkt_duration, s.stream->time_base)
                                                     : s.nominalFrameDuration;
            s.lastEnd = pictureTime_ + pictureDuration_;
            s.current = out;
            return Step::picture;
        }
        if (received == AVERROR_EOF) {
            // The codec has given out everything, so the end reached is checked against the length
            // the file claims.
            s.checkComplete();
            return Step::end;
        }
        // EAGAIN means the codec needs another packet; other errors switch unconfirmed hardware to
        // software or are noted.
        if (received != AVERROR(EAGAIN)) {
            if (s.usingUnconfirmedHardware() && s.fallBackToSoftware()) {
                continue;
            }
            s.noteError(ffmpeg::errorText(received));
            if (s.draining) {
                return Step::end;
            }
        }
        // Once draining, nothing more can be sent, so asking for more input would never end.
        if (s.draining) {
            return Step::end;
        }
        const int read = av_read_frame(s.format.get(), s.packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF) {
                s.noteError(ffmpeg::errorText(read));
            }
            // End of input and read errors both start draining: a null packet asks the codec for
            // the pictures it still holds.
            s.draining = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        // Packets of other streams are dropped.
        if (s.packet->stream_index != s.stream->index) {
            av_packet_unref(s.packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
        av_packet_unref(s.packet.get());
        // A send error from unconfirmed hardware switches to software; otherwise it is noted and
        // reading goes on with the next packet.
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            if (s.usingUnconfirmedHardware() && s.fallBackToSoftware()) {
                continue;
            }
            s.noteError(ffmpeg::errorText(sent));
        }
    }
}

}  // namespace lumenvale
