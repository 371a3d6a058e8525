/*
 * Makes small clips with FFmpeg and reads them back. writeClip draws each frame's number as eight
 * luma blocks on a 4:4:4 canvas, converts the canvas to the recipe's pixel format, encodes it and
 * muxes it, with an optional silent AAC track; Writer can cut or retime one chosen video packet.
 * readClip decodes the first video stream, converts each frame back to 4:4:4 and reads its counter
 * from the block centres, along with stream facts. Write failures throw runtime_error, and
 * readClip answers none when it cannot open or decode the file.
 */
#include "support/TestClips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "Services/FFmpegHandles.h"

namespace lumenvale::testing {

namespace {

// Eight blocks hold only the low eight bits of k, so frame 256 reads back as 0.
constexpr int bits = 8;

// Turns a negative FFmpeg result into a runtime_error naming the step and FFmpeg's error text;
// zero and positive results pass.
void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string(what) + ": " + ffmpeg::errorText(result));
    }
}

// Frame `k` in 4:4:4, the blocks along the top half and mid grey below.
void draw(AVFrame* canvas, int k) {
    // Width 64 gives blocks 8 pixels wide. For width 70, columns 64 to 69 get bit index 8, which
    // the bit < bits test paints grey.
    const int blockWidth = canvas->width / bits;
    for (int y = 0; y < canvas->height; ++y) {
        std::uint8_t* luma = canvas->data[0] + y * canvas->linesize[0];
        for (int x = 0; x < canvas->width; ++x) {
            const int bit = x / blockWidth;
            const bool top = y < canvas->height / 2 && bit < bits;
            // Set bits get white 235 and clear bits black 16. For k = 5 (00000101), blocks 5 and 7
            // are white.
            luma[x] = top ? ((k >> (bits - 1 - bit)) & 1 ? 235 : 16) : 128;
        }
        // Both chroma planes are neutral 128, so only luma carries the counter.
        std::memset(canvas->data[1] + y * canvas->linesize[1], 128, canvas->width);
        std::memset(canvas->data[2] + y * canvas->linesize[2], 128, canvas->width);
    }
}

// Averages a 4x4 patch at the centre of each block, a quarter of the way down, so every sample
// lies inside the top half that draw paints.
int counterOf(const AVFrame* luma444) {
    const int blockWidth = luma444->width / bits;
    // For height 48 this reads rows 10 to 13.
    const int y0 = luma444->height / 4 - 2;
    int value = 0;
    for (int bit = 0; bit < bits; ++bit) {
        // For block width 8, block 3 samples columns 26 to 29, around its centre at 28.
        const int x0 = bit * blockWidth + blockWidth / 2 - 2;
        int sum = 0;
        for (int y = y0; y < y0 + 4; ++y) {
            for (int x = x0; x < x0 + 4; ++x) {
                sum += luma444->data[0][y * luma444->linesize[0] + x];
            }
        }
        // Bits are shifted in most significant first, as draw writes them; the 128 threshold lies
        // between black 16 and white 235, so moderate coding error does not flip a bit.
        value = (value << 1) | (sum / 16 > 128 ? 1 : 0);
    }
    return value;
}

ffmpeg::Frame frameOf(AVPixelFormat format, int width, int height) {
    auto frame = ffmpeg::makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
    return frame;
}

// Moves every packet an encoder has ready into the muxer. It counts video packets in output order,
// and damagedFrame and sharedTimestampFrame pick a packet by that count, which equals the frame
// number only without B-frames.
struct Writer {
    AVFormatContext* output = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    std::optional<int> damagedFrame;
    std::optional<int> sharedTimestampFrame;
    int packets = 0;
    std::int64_t previousTime = AV_NOPTS_VALUE;

    void drain(AVCodecContext* codec, AVStream* target, bool video) {
        auto packet = ffmpeg::makePacket();
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet.get());
            // EAGAIN means the encoder needs more input and EOF means it is fully flushed; both
            // end this round without an error.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            check(result, "receive packet");
            // Audio packets get index -1, so they never match a chosen frame and leave the video
            // count unchanged.
            const int index = video ? packets++ : -1;
            if (damagedFrame && index == *damagedFrame) {
                // A 64x48 yuv420p raw frame of 4608 bytes is written as 2304 bytes.
                packet->size /= 2;
            }
            if (sharedTimestampFrame && index == *sharedTimestampFrame) {
                // For packet 0, previousTime is still AV_NOPTS_VALUE, so that packet would be
                // given no time.
                packet->pts = packet->dts = previousTime;
            }
            if (video) {
                previousTime = packet->pts;
            }
            if (video && packet->duration == 0) {
                packet->duration = 1;  // else the last frame has no length, and MP4 leaves it out
            }
            // Packets come out in the encoder's time base. The muxer may have changed the stream's
            // time base in avformat_write_header, so they are rescaled to it.
            av_packet_rescale_ts(packet.get(), codec->time_base, target->time_base);
            packet->stream_index = target->index;
            check(av_interleaved_write_frame(output, packet.get()), "write packet");
        }
    }
};

}  // namespace

void writeClip(const std::filesystem::path& path, const ClipSpec& recipe) {
    // The log level is process-wide, so it also silences FFmpeg messages from later reads.
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, recipe.container.c_str(), path.c_str()), "output");
    ffmpeg::Output output(raw);

    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoder.c_str());
    if (!codec) {
        throw std::runtime_error("no encoder " + recipe.encoder);
    }
    ffmpeg::Codec encoder(avcodec_alloc_context3(codec));
    const AVPixelFormat format = av_get_pix_fmt(recipe.pixelFormat.c_str());
    encoder->width = recipe.width;
    encoder->height = recipe.height;
    encoder->pix_fmt = format;
    // A time base of one frame, 1/30 at 30/1, lets the frame pts k count frames directly.
    encoder->time_base = AVRational{recipe.rateDenominator, recipe.rateNumerator};
    encoder->framerate = AVRational{recipe.rateNumerator, recipe.rateDenominator};
    encoder->gop_size = recipe.gopSize;
    encoder->max_b_frames = recipe.bFrames;
    encoder->thread_count = 1;
    // Containers with this flag, such as MP4, take codec headers from extradata, which this
    // encoder flag asks for.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* settings = nullptr;
    // Equal keyint and min-keyint with scenecut off put a keyframe exactly every gopSize frames;
    // qp 10 keeps block values far from the 128 threshold.
    if (recipe.encoder == "libx264") {
        av_dict_set(&settings, "preset", "ultrafast", 0);
        av_dict_set(&settings, "qp", "10", 0);
        av_dict_set_int(&settings, "bf", recipe.bFrames, 0);
        av_dict_set(&settings, "x264-params",
                    ("keyint=" + std::to_string(recipe.gopSize) +
                     ":min-keyint=" + std::to_string(recipe.gopSize) + ":scenecut=0")
                        .c_str(),
                    0);
    }
    check(avcodec_open2(encoder.get(), codec, &settings), "open encoder");
    av_dict_free(&settings);

    // The aggregate fills output, stream, encoder, damagedFrame and sharedTimestampFrame in that
    // order. With withVideo off there is no stream and no frames are sent, though the encoder is
    // still opened.
    Writer writer{output.get(), recipe.withVideo ? avformat_new_stream(output.get(), nullptr) : nullptr,
                  encoder.get(), recipe.damagedFrame, recipe.sharedTimestampFrame};
    if (writer.stream) {
        check(avcodec_parameters_from_context(writer.stream->codecpar, encoder.get()), "stream parameters");
        writer.stream->time_base = encoder->time_base;
        // With statesRate off, no average frame rate is set on the stream.
        if (recipe.statesRate) {
            writer.stream->avg_frame_rate = encoder->framerate;
        }
    }
    // The rotation is stored as the stream's display-matrix side data, which readClip reads back
    // with av_display_rotation_get.
    if (writer.stream && recipe.rotationDegrees) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(writer.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        av_display_rotation_set(matrix, *recipe.rotationDegrees);
    }

    ffmpeg::Codec audio;
    AVStream* audioStream = nullptr;
    if (recipe.withAudio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio.reset(avcodec_alloc_context3(aac));
        audio->sample_rate = 48000;
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = AVRational{1, 48000};
        audio->bit_rate = 64000;
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(audio.get(), aac, nullptr), "open audio encoder");
        audioStream = avformat_new_stream(output.get(), nullptr);
        check(avcodec_parameters_from_context(audioStream->codecpar, audio.get()), "audio parameters");
        audioStream->time_base = audio->time_base;
    }

    check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    AVDictionary* header = nullptr;
    if (recipe.moovFirst) {
        av_dict_set(&header, "movflags", "faststart", 0);
    }
    check(avformat_write_header(output.get(), &header), "header");
    av_dict_free(&header);

    auto canvas = frameOf(AV_PIX_FMT_YUV444P, recipe.width, recipe.height);
    // The size is the same in and out, so this context only converts the 4:4:4 canvas to the
    // recipe's pixel format.
    ffmpeg::Scaler scaler(sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_YUV444P, recipe.width,
                                         recipe.height, format, SWS_POINT, nullptr, nullptr, nullptr));
    for (int k = 0; writer.stream && k < recipe.frames; ++k) {
        draw(canvas.get(), k);
        auto frame = frameOf(format, recipe.width, recipe.height);
        sws_scale(scaler.get(), canvas->data, canvas->linesize, 0, recipe.height, frame->data,
                  frame->linesize);
        frame->pts = k;
        check(avcodec_send_frame(encoder.get(), frame.get()), "send frame");
        writer.drain(encoder.get(), writer.stream, true);
    }
    if (writer.stream) {
        // A null frame starts the flush, so the encoder gives up its delayed packets for drain to
        // write.
        check(avcodec_send_frame(encoder.get(), nullptr), "flush");
        writer.drain(encoder.get(), writer.stream, true);
    }

    if (audio) {
        // Matches the video's length: 8 frames at 30/1 give 8 * 48000 / 30 = 12800 samples. These
        // are sent in frames of the encoder's frame_size, and the last frame runs past the end.
        const std::int64_t samples =
            av_rescale(recipe.frames, 48000LL * recipe.rateDenominator, recipe.rateNumerator);
        for (std::int64_t at = 0; at < samples; at += audio->frame_size) {
            auto frame = ffmpeg::makeFrame();
            frame->format = audio->sample_fmt;
            frame->nb_samples = audio->frame_size;
            frame->sample_rate = 48000;
            check(av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout), "layout");
            check(av_frame_get_buffer(frame.get(), 0), "audio buffer");
            for (int c = 0; c < 2; ++c) {
                // FLTP is planar float with one plane per channel, so zeroing both planes gives
                // silence.
                std::memset(frame->data[c], 0, frame->nb_samples * sizeof(float));
            }
            frame->pts = at;
            check(avcodec_send_frame(audio.get(), frame.get()), "send audio");
            writer.drain(audio.get(), audioStream, false);
        }
        check(avcodec_send_frame(audio.get(), nullptr), "flush audio");
        writer.drain(audio.get(), audioStream, false);
    }
    // Completes the file; with faststart, the MP4 muxer moves the index to the front at this
    // point.
    check(av_write_trailer(output.get()), "trailer");
}

// A file without video still answers its stream counts, duration and comment; the other fields
// keep their defaults.
std::optional<DecodedClip> readClip(const std::filesystem::path& path) {
    int error = 0;
    auto input = ffmpeg::openInput(path.string(), error);
    if (!input) {
        return std::nullopt;
    }
    DecodedClip clip;
    // The container's duration is in AV_TIME_BASE units; an unknown duration reads as 0.
    clip.containerSeconds =
        input->duration == AV_NOPTS_VALUE ? 0 : static_cast<double>(input->duration) / AV_TIME_BASE;
    if (const AVDictionaryEntry* comment = av_dict_get(input->metadata, "comment", nullptr, 0)) {
        clip.comment = comment->value;
    }
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const auto type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) {
            ++clip.videoStreams;
            // Only the first video stream is described and decoded, though every video stream is
            // counted.
            if (videoIndex < 0) {
                videoIndex = static_cast<int>(i);
            }
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            ++clip.audioStreams;
        }
    }
    if (videoIndex < 0) {
        return clip;
    }
    AVStream* stream = input->streams[videoIndex];
    clip.width = stream->codecpar->width;
    clip.height = stream->codecpar->height;
    clip.timeBaseNumerator = stream->time_base.num;
    clip.timeBaseDenominator = stream->time_base.den;
    clip.rateNumerator = stream->avg_frame_rate.num;
    clip.rateDenominator = stream->avg_frame_rate.den;
    clip.codec = avcodec_get_name(stream->codecpar->codec_id);
    clip.profile = stream->codecpar->profile;
    if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format))) {
        clip.pixelFormat = name;
    }
    std::size_t size = 0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        clip.rotationDegrees = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    }

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ffmpeg::Codec decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return std::nullopt;
    }
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    ffmpeg::Scaler scaler;
    ffmpeg::Frame luma;
    auto collect = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // The 4:4:4 target is sized by the first decoded frame and then reused.
            // sws_getCachedContext returns the same context while size and format stay unchanged.
            if (!luma) {
                luma = frameOf(AV_PIX_FMT_YUV444P, frame->width, frame->height);
            }
            scaler.reset(sws_getCachedContext(
                scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                frame->width, frame->height, AV_PIX_FMT_YUV444P, SWS_POINT, nullptr, nullptr, nullptr));
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, luma->data,
                      luma->linesize);
            clip.counters.push_back(counterOf(luma.get()));
            clip.times.push_back(frame->best_effort_timestamp);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) {
            // The send result is unchecked, so a packet the decoder rejects adds no frame and
            // reading goes on.
            avcodec_send_packet(decoder.get(), packet.get());
            collect();
        }
        av_packet_unref(packet.get());
    }
    // A null packet drains the frames the decoder still holds, such as those delayed by
    // reordering.
    avcodec_send_packet(decoder.get(), nullptr);
    collect();
    return clip;
}

// Reads the whole file and patches the duration field of the first "mvhd" found, leaving every
// other byte as it was. A failed ASSERT returns from this function only.
void setMovieHeaderDuration(const std::filesystem::path& path, double seconds) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto at = bytes.find("mvhd");
    ASSERT_NE(at, std::string::npos) << "no movie header in " << path;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(bytes[i]);
    };
    // The version byte follows the four type bytes. Version 1 uses 8-byte creation and
    // modification times and an 8-byte duration; version 0 uses 4-byte ones.
    const bool wide = byte(at + 4) == 1;
    const std::size_t timescaleAt = at + 4 + 4 + (wide ? 16 : 8);
    const std::uint32_t timescale = (byte(timescaleAt) << 24) | (byte(timescaleAt + 1) << 16) |
                                    (byte(timescaleAt + 2) << 8) | byte(timescaleAt + 3);
    // Truncates: 2.5 seconds at timescale 1000 writes 2500.
    const auto duration = static_cast<std::uint64_t>(seconds * timescale);
    const std::size_t durationAt = timescaleAt + 4;
    const int width = wide ? 8 : 4;
    for (int i = 0; i < width; ++i) {
        // Writes the duration big-endian, most significant byte first.
        bytes[durationAt + i] = static_cast<char>((duration >> (8 * (width - 1 - i))) & 0xff);
    }
    // The file is rewritten from the start at the same length, so no box offset moves.
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lumenvale::testing
