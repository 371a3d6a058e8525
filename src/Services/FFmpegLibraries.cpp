// FFmpeg is loaded when a video is first opened, not when the program starts: its libraries and those they
// bring (ninety shared objects, encoders, network and subtitle libraries among them) would otherwise take
// about 17 MB of the idle program's resident memory and 0.2 s of every start, though most users never
// show a video.
//
// The executable does not link FFmpeg. Each FFmpeg function our code calls is defined here, with FFmpeg's
// own declaration (the compiler refuses one that differs), and forwards to the library's: the first call
// opens the libraries of the major versions the headers name. A function missing here fails the link.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Services/FileLog.h"
#include "Services/LogFileWriter.h"

// Hidden, so that an executable never offers these to FFmpeg's own libraries in place of theirs.
#pragma GCC visibility push(hidden)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include "Services/FFmpegHandles.h"

namespace {

// Each value indexes both sonames and the opened handles, and libraryCount sizes them. A new
// library therefore needs an entry before libraryCount and its soname at the same position.
enum Library { avutil, avcodec, avformat, swscale, libraryCount };

// Each name is assembled at compile time from the major version in the headers being compiled
// against. With a major version of 60 in libavutil's header, for example, the first entry reads
// libavutil.so.60. An installed library of another major version is therefore not found, and
// handle stops the program through missing.
constexpr const char* sonames[libraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

// Without FFmpeg no video can be opened (linked, the program would not have started at all): say why,
// where the user looks, and stop.
[[noreturn]] void missing(const char* what) {
    // The same text goes to standard error and to the log file, so both say the same thing.
    const std::string line = std::string("FFmpeg cannot be loaded: ") + what;
    // Standard error is written first because it is written directly, while the log line still has
    // to pass through the writer.
    std::fprintf(stderr, "lumenvale: %s\n", line.c_str());
    lumenvale::fileLog(line, lumenvale::FileLogLevel::error);
    // fileLog only hands the line to the writer; without waiting for the flush, abort would end
    // the process before the line reached the file.
    lumenvale::LogFileWriter::shared().flushAndWait();
    // abort ends the process at once, without running exit handlers or the destructors of statics.
    std::abort();
}

// Returns the dlopen handle of one library, opening all four the first time any of them is asked
// for. The handles are set up in a function-local static, which C++ initialises once even when
// several threads call at the same moment: the others wait until the lambda has returned.
void* handle(Library library) {
    // All four at once, on the first call from any thread.
    static void* const* const handles = [] {
        // The array is static so that it outlives the lambda; handles points at it from then on,
        // and nothing in this file closes the libraries.
        static void* opened[libraryCount] = {};
        for (int i = 0; i < libraryCount; ++i) {
            // RTLD_NOW resolves every symbol the library needs while loading it, so an unusable
            // library fails here rather than at some later call. RTLD_LOCAL keeps its symbols out
            // of the global scope, so they are found only through its own handle with dlsym.
            opened[i] = ::dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
            if (opened[i] == nullptr) {
                // dlerror gives the loader's text for the failed open. Because missing does not
                // return, a null handle is never stored for later use.
                missing(::dlerror());
            }
        }
        return opened;
    }();
    return handles[library];
}

void* symbol(Library library, const char* name) {
    // The lookup is in that one library's handle, not in the global scope, so it finds FFmpeg's
    // function and not the forwarding function of the same name defined below.
    void* found = ::dlsym(handle(library), name);
    if (found == nullptr) {
        // A name the library does not export, for example a function the installed major version
        // removed, stops the program with that name as the reason.
        missing(name);
    }
    return found;
}

}  // namespace

void lumenvale::ffmpeg::loadLibraries() {
    // Asking for any one handle opens all four; avutil is simply the first index. After the first
    // call, this only reads the static.
    handle(avutil);
}

// Defines a C function with FFmpeg's name and parameters that calls the library's own. The pointer
// is looked up on the first call of each function and kept in a function-local static, so later
// calls go straight through; decltype(&name) takes its type from FFmpeg's declaration. For
// example, LUMENVALE_FORWARD(avutil, void, av_free, (void* a0), (a0)) defines av_free(void* a0),
// which looks up av_free in libavutil and returns real(a0). Returning a void call is allowed, so
// one body serves every result type.
#define LUMENVALE_FORWARD(library, result, name, parameters, arguments)                     \
    extern "C" result name parameters {                                                     \
        static const auto real = reinterpret_cast<decltype(&name)>(symbol(library, #name)); \
        return real arguments;                                                              \
    }

// The parameters as FFmpeg declares them.
// clang-format off
// libavutil
LUMENVALE_FORWARD(avutil, void, av_dict_free, (AVDictionary** a0), (a0))
LUMENVALE_FORWARD(avutil, AVDictionaryEntry*, av_dict_get,
                  (const AVDictionary* a0, const char* a1, const AVDictionaryEntry* a2, int a3),
                  (a0, a1, a2, a3))
LUMENVALE_FORWARD(avutil, int, av_dict_set,
                  (AVDictionary** a0, const char* a1, const char* a2, int a3), (a0, a1, a2, a3))
LUMENVALE_FORWARD(avutil, AVFrame*, av_frame_alloc, (), ())
LUMENVALE_FORWARD(avutil, int, av_frame_apply_cropping, (AVFrame* a0, int a1), (a0, a1))
LUMENVALE_FORWARD(avutil, AVFrame*, av_frame_clone, (const AVFrame* a0), (a0))
LUMENVALE_FORWARD(avutil, int, av_frame_copy_props, (AVFrame* a0, const AVFrame* a1), (a0, a1))
LUMENVALE_FORWARD(avutil, void, av_frame_free, (AVFrame** a0), (a0))
LUMENVALE_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame* a0, int a1), (a0, a1))
LUMENVALE_FORWARD(avutil, int, av_frame_make_writable, (AVFrame* a0), (a0))
LUMENVALE_FORWARD(avutil, int, av_frame_ref, (AVFrame* a0, const AVFrame* a1), (a0, a1))
LUMENVALE_FORWARD(avutil, void, av_frame_remove_side_data,
                  (AVFrame* a0, enum AVFrameSideDataType a1), (a0, a1))
LUMENVALE_FORWARD(avutil, void, av_frame_unref, (AVFrame* a0), (a0))
LUMENVALE_FORWARD(avutil, void, av_free, (void* a0), (a0))
LUMENVALE_FORWARD(avutil, int, av_hwdevice_ctx_create,
                  (AVBufferRef** a0, enum AVHWDeviceType a1, const char* a2, AVDictionary* a3, int a4),
                  (a0, a1, a2, a3, a4))
LUMENVALE_FORWARD(avutil, int, av_hwframe_transfer_data,
                  (AVFrame* a0, const AVFrame* a1, int a2), (a0, a1, a2))
LUMENVALE_FORWARD(avutil, int, av_image_get_buffer_size,
                  (enum AVPixelFormat a0, int a1, int a2, int a3), (a0, a1, a2, a3))
LUMENVALE_FORWARD(avutil, int, av_log_get_level, (), ())
LUMENVALE_FORWARD(avutil, void, av_log_set_level, (int a0), (a0))
LUMENVALE_FORWARD(avutil, void*, av_malloc, (size_t a0), (a0))
LUMENVALE_FORWARD(avutil, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat a0), (a0))
LUMENVALE_FORWARD(avutil, int64_t, av_rescale_q, (int64_t a0, AVRational a1, AVRational a2), (a0, a1, a2))
LUMENVALE_FORWARD(avutil, int64_t, av_rescale_q_rnd,
                  (int64_t a0, AVRational a1, AVRational a2, enum AVRounding a3), (a0, a1, a2, a3))
LUMENVALE_FORWARD(avutil, int, av_strerror, (int a0, char* a1, size_t a2), (a0, a1, a2))

// libavcodec
LUMENVALE_FORWARD(avcodec, AVPacket*, av_packet_alloc, (), ())
LUMENVALE_FORWARD(avcodec, void, av_packet_free, (AVPacket** a0), (a0))
LUMENVALE_FORWARD(avcodec, void, av_packet_rescale_ts,
                  (AVPacket* a0, AVRational a1, AVRational a2), (a0, a1, a2))
LUMENVALE_FORWARD(avcodec, void, av_packet_unref, (AVPacket* a0), (a0))
LUMENVALE_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* a0), (a0))
LUMENVALE_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID a0), (a0))
LUMENVALE_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* a0), (a0))
LUMENVALE_FORWARD(avcodec, void, avcodec_flush_buffers, (AVCodecContext* a0), (a0))
LUMENVALE_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext** a0), (a0))
LUMENVALE_FORWARD(avcodec, const AVCodecHWConfig*, avcodec_get_hw_config,
                  (const AVCodec* a0, int a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_open2,
                  (AVCodecContext* a0, const AVCodec* a1, AVDictionary** a2), (a0, a1, a2))
LUMENVALE_FORWARD(avcodec, int, avcodec_parameters_from_context,
                  (AVCodecParameters* a0, const AVCodecContext* a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_parameters_to_context,
                  (AVCodecContext* a0, const AVCodecParameters* a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext* a0, AVFrame* a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext* a0, AVPacket* a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext* a0, const AVFrame* a1), (a0, a1))
LUMENVALE_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext* a0, const AVPacket* a1), (a0, a1))

// libavformat
LUMENVALE_FORWARD(avformat, int, av_find_best_stream,
                  (AVFormatContext* a0, enum AVMediaType a1, int a2, int a3, const AVCodec** a4, int a5),
                  (a0, a1, a2, a3, a4, a5))
LUMENVALE_FORWARD(avformat, int, av_interleaved_write_frame, (AVFormatContext* a0, AVPacket* a1), (a0, a1))
LUMENVALE_FORWARD(avformat, int, av_read_frame, (AVFormatContext* a0, AVPacket* a1), (a0, a1))
LUMENVALE_FORWARD(avformat, int, av_seek_frame,
                  (AVFormatContext* a0, int a1, int64_t a2, int a3), (a0, a1, a2, a3))
LUMENVALE_FORWARD(avformat, uint8_t*, av_stream_get_side_data,
                  (const AVStream* a0, enum AVPacketSideDataType a1, size_t* a2), (a0, a1, a2))
LUMENVALE_FORWARD(avformat, uint8_t*, av_stream_new_side_data,
                  (AVStream* a0, enum AVPacketSideDataType a1, size_t a2), (a0, a1, a2))
LUMENVALE_FORWARD(avformat, int, av_write_trailer, (AVFormatContext* a0), (a0))
LUMENVALE_FORWARD(avformat, AVFormatContext*, avformat_alloc_context, (), ())
LUMENVALE_FORWARD(avformat, int, avformat_alloc_output_context2,
                  (AVFormatContext** a0, const AVOutputFormat* a1, const char* a2, const char* a3),
                  (a0, a1, a2, a3))
LUMENVALE_FORWARD(avformat, void, avformat_close_input, (AVFormatContext** a0), (a0))
LUMENVALE_FORWARD(avformat, int, avformat_find_stream_info,
                  (AVFormatContext* a0, AVDictionary** a1), (a0, a1))
LUMENVALE_FORWARD(avformat, void, avformat_free_context, (AVFormatContext* a0), (a0))
LUMENVALE_FORWARD(avformat, AVStream*, avformat_new_stream,
                  (AVFormatContext* a0, const AVCodec* a1), (a0, a1))
LUMENVALE_FORWARD(avformat, int, avformat_open_input,
                  (AVFormatContext** a0, const char* a1, const AVInputFormat* a2, AVDictionary** a3),
                  (a0, a1, a2, a3))
LUMENVALE_FORWARD(avformat, int, avformat_seek_file,
                  (AVFormatContext* a0, int a1, int64_t a2, int64_t a3, int64_t a4, int a5),
                  (a0, a1, a2, a3, a4, a5))
LUMENVALE_FORWARD(avformat, int, avformat_write_header, (AVFormatContext* a0, AVDictionary** a1), (a0, a1))
LUMENVALE_FORWARD(avformat, int, avio_closep, (AVIOContext** a0), (a0))
LUMENVALE_FORWARD(avformat, int, avio_open, (AVIOContext** a0, const char* a1, int a2), (a0, a1, a2))

// libswscale
LUMENVALE_FORWARD(swscale, void, sws_freeContext, (struct SwsContext* a0), (a0))
LUMENVALE_FORWARD(swscale, struct SwsContext*, sws_getCachedContext,
                  (struct SwsContext* a0, int a1, int a2, enum AVPixelFormat a3, int a4, int a5,
                   enum AVPixelFormat a6, int a7, SwsFilter* a8, SwsFilter* a9, const double* a10),
                  (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10))
LUMENVALE_FORWARD(swscale, const int*, sws_getCoefficients, (int a0), (a0))
LUMENVALE_FORWARD(swscale, struct SwsContext*, sws_getContext,
                  (int a0, int a1, enum AVPixelFormat a2, int a3, int a4, enum AVPixelFormat a5, int a6,
                   SwsFilter* a7, SwsFilter* a8, const double* a9),
                  (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
LUMENVALE_FORWARD(swscale, int, sws_isSupportedInput, (enum AVPixelFormat a0), (a0))
LUMENVALE_FORWARD(swscale, int, sws_scale,
                  (struct SwsContext* a0, const uint8_t* const a1[], const int a2[], int a3, int a4,
                   uint8_t* const a5[], const int a6[]),
                  (a0, a1, a2, a3, a4, a5, a6))
LUMENVALE_FORWARD(swscale, int, sws_setColorspaceDetails,
                  (struct SwsContext* a0, const int a1[4], int a2, const int a3[4], int a4, int a5, int a6,
                   int a7),
                  (a0, a1, a2, a3, a4, a5, a6, a7))
// clang-format on

#undef LUMENVALE_FORWARD
#pragma GCC visibility pop
