#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace lumenvale::ffmpeg {

// Owning handles for FFmpeg's objects; each frees its object the FFmpeg way.
struct InputDeleter {
    void operator()(AVFormatContext* context) const;  // an input made by openInput only
};
struct OutputDeleter {
    void operator()(AVFormatContext* context) const;  // closes the file too
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;

// Opens FFmpeg's libraries now, blocking for a fifth of a second or so; the first FFmpeg call does it
// otherwise (see FFmpegLibraries.cpp).
void loadLibraries();

Frame makeFrame();
Packet makePacket();

// FFmpeg's own lines would go to standard error; our code reports its failures through the log instead.
// Done once, and only while the level is still FFmpeg's default. openInput does it.
void quietenLogging();

// Opens a local media file and reads its stream information; none (with `error` set) when either fails.
// Only the file itself is read, and only as a container that holds its pictures itself: a playlist or a
// joining list posing as a video (which would name other files or addresses) is refused.
Input openInput(const std::string& path, int& error);

// Whether the stream of an opened input yields at least one decoded picture; reads the input from where
// it stands.
bool decodesOnePicture(AVFormatContext* input, int streamIndex);

// FFmpeg's text for an error code.
std::string errorText(int error);

}  // namespace lumenvale::ffmpeg
