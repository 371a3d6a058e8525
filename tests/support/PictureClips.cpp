/*
 * Makes small video clips for tests and reads colours back from decoded frames. writePictureClip
 * encodes a PictureClipSpec frame by frame with FFmpeg. Each frame is painted in RGB24, converted
 * to the encoder's pixel format and sent to the encoder, and its packets are drained into the
 * muxer; at the end the encoder is flushed and the trailer written. The grey helpers give each
 * frame index a flat grey far from its neighbours, so a decoded pixel maps back to its frame.
 * pixelOf converts one point of a VideoFrame through the program's FrameConverter so that it can
 * be compared with those greys.
 */
#include "support/PictureClips.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Services/BackgroundFileCheck.h"
#include "Services/VideoPlayback/FrameConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace lumenvale::testing {

namespace {

// Holds the FFmpeg objects of one write, so that each early return of writePictureClip frees
// whatever was made so far; the free functions called here accept the null members an unfinished
// setup leaves.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* convert = nullptr;
    AVFrame* rgb = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Output() {
        // The output file is closed here because freeing the format context does not close its I/O
        // context.
        if (format && format->pb) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
        avcodec_free_context(&codec);
        sws_freeContext(convert);
        av_frame_free(&rgb);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Moves every packet the encoder has ready into the file. EAGAIN (it wants more frames) and
    // EOF (fully flushed) end the loop as success; any other error ends it as failure.
    bool drain(AVStream* stream) {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return true;
            }
            if (received < 0) {
                return false;
            }
            if (packet->duration == 0) {
                packet->duration = 1;  // one frame; without it the file's length leaves the last one out
            }
            // Packets come out in codec time (1/fps, so a pts equals the frame index) and are
            // rescaled to the stream's time base, which the muxer may have changed while writing
            // the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }
};

}  // namespace

bool writePictureClip(const std::filesystem::path& path, const PictureClipSpec& recipe) {
    av_log_set_level(AV_LOG_QUIET);
    const bool gif = isGifPath(path);
    Output out;
    if (avformat_alloc_output_context2(&out.format, nullptr, gif ? "gif" : "mp4", path.c_str()) < 0) {
        return false;
    }
    // GIF clips use the GIF encoder; MP4 clips use libx264 when the FFmpeg build has it, and
    // MPEG-4 Part 2 otherwise.
    const AVCodec* encoder =
        gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : avcodec_find_encoder_by_name("libx264");
    if (!encoder) {
        encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    out.codec = avcodec_alloc_context3(encoder);
    out.packet = av_packet_alloc();
    if (!encoder || !stream || !out.codec || !out.packet) {
        return false;
    }
    out.codec->width = recipe.width;
    out.codec->height = recipe.height;
    out.codec->time_base = AVRational{1, recipe.framesPerSecond};
    out.codec->framerate = AVRational{recipe.framesPerSecond, 1};
    // RGB8 is a format the GIF encoder accepts; YUV420P is taken by both MP4 encoders.
    out.codec->pix_fmt = gif ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_YUV420P;
    out.codec->thread_count = 1;
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
        out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Near-lossless settings (CRF 8 for H.264, quantiser 2 for MPEG-4) keep the flat greys close
    // to their values after decoding.
    if (encoder->id == AV_CODEC_ID_H264) {
        av_opt_set(out.codec->priv_data, "preset", "veryfast", 0);
        av_opt_set(out.codec->priv_data, "crf", "8", 0);
    } else if (encoder->id == AV_CODEC_ID_MPEG4) {
        out.codec->flags |= AV_CODEC_FLAG_QSCALE;
        out.codec->global_quality = FF_QP2LAMBDA * 2;
    }
    if (avcodec_open2(out.codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, out.codec) < 0) {
        return false;
    }
    stream->time_base = out.codec->time_base;
    if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return false;
    }
    AVDictionary* options = nullptr;
    // +faststart makes the MP4 muxer move its index ahead of the media data when the trailer is
    // written; GIF has no such option.
    if (recipe.indexAtStart && !gif) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(out.format, &options);
    av_dict_free(&options);
    if (header < 0) {
        return false;
    }

    // Source and target sizes are equal, so the scaler only converts colours, and point sampling
    // blends no neighbouring pixels.
    out.convert = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB24, recipe.width, recipe.height,
                                 out.codec->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    out.rgb = av_frame_alloc();
    out.frame = av_frame_alloc();
    if (!out.convert || !out.rgb || !out.frame) {
        return false;
    }
    out.rgb->format = AV_PIX_FMT_RGB24;
    out.frame->format = out.codec->pix_fmt;
    for (AVFrame* frame : {out.rgb, out.frame}) {
        frame->width = recipe.width;
        frame->height = recipe.height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            return false;
        }
    }
    for (int k = 0; k < recipe.frameCount; ++k) {
        // The encoder may still hold the previous frame's buffer; if it does, this gives the frame
        // a fresh buffer before the conversion writes into it.
        if (av_frame_make_writable(out.frame) < 0) {
            return false;
        }
        for (int y = 0; y < recipe.height; ++y) {
            std::uint8_t* row = out.rgb->data[0] + static_cast<std::ptrdiff_t>(y) * out.rgb->linesize[0];
            for (int x = 0; x < recipe.width; ++x) {
                const Rgb colour = recipe.pixel(k, x, y);
                row[3 * x] = colour.red;
                row[3 * x + 1] = colour.green;
                row[3 * x + 2] = colour.blue;
            }
        }
        sws_scale(out.convert, out.rgb->data, out.rgb->linesize, 0, recipe.height, out.frame->data,
                  out.frame->linesize);
        out.frame->pts = k;
        if (avcodec_send_frame(out.codec, out.frame) < 0 || !out.drain(stream)) {
            return false;
        }
    }
    // A null frame flushes the encoder, so the frames it still buffers are written before the
    // trailer.
    if (avcodec_send_frame(out.codec, nullptr) < 0 || !out.drain(stream)) {
        return false;
    }
    return av_write_trailer(out.format) == 0;
}

// Frame 0 is 20, frame 5 is 130 and frame 10 is 240; frame 11 would be 262, past the range of a
// byte, so only eleven frames have distinct greys.
std::uint8_t greyOfFrame(int frame) {
    return static_cast<std::uint8_t>(20 + 22 * frame);
}

int frameOfGrey(int value) {
    // A value within 8 of a grey belongs to that frame, and the greys lie 22 apart, so no value
    // matches two frames: 125 gives frame 5, while 141 (11 from both 130 and 152) gives -1.
    for (int k = 0; k <= 10; ++k) {
        if (std::abs(value - greyOfFrame(k)) <= 8) {
            return k;
        }
    }
    return -1;
}

PictureClipSpec greyFramesClip(int frameCount, int framesPerSecond, int width, int height) {
    PictureClipSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.framesPerSecond = framesPerSecond;
    recipe.frameCount = frameCount;
    recipe.pixel = [](int frame, int, int) {
        const std::uint8_t grey = greyOfFrame(frame);
        return Rgb{grey, grey, grey};
    };
    return recipe;
}

Rgb pixelOf(const VideoFrame& frame, int x, int y) {
    // The pair of rows around the point, into a buffer with room for what the converter writes beyond.
    const int width = frame.size().width;
    // For y = 5 the rows 4 and 5 are converted; on the last row of an odd height, such as y = 46
    // with height 47, only one row is.
    const int top = y & ~1;
    const int rows = std::min(2, frame.size().height - top);
    // A width of 64 gives a stride of 80 pixels: the width rounded up to a multiple of 16, plus 16
    // more. The third row of the buffer is further spare room.
    const int stride = ((width + 15) / 16) * 16 + 16;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * 3);
    FrameConverter converter;
    if (rows <= 0 || !converter.convert(frame, 0, top, width, rows,
                                        reinterpret_cast<std::uint8_t*>(pixels.data()), stride * 4)) {
        return {};
    }
    // Each converted pixel is one 32-bit word, with red in bits 16 to 23, green in bits 8 to 15
    // and blue in the low byte; a failed conversion answers black.
    const std::uint32_t pixel = pixels[static_cast<std::size_t>((y - top) * stride + x)];
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
            static_cast<std::uint8_t>(pixel)};
}

}  // namespace lumenvale::testing
