/*
 * Writes a time-reversed H.264 MP4 of the first video track of a file. The source is checked, then
 * every packet is scanned once. The scan measures the real length, finds truncation and builds a
 * ReversalPlan of pieces small enough for the frame memory budget. One thread decodes the pieces
 * from last to first and passes them through a PieceChannel. Another thread encodes each piece's
 * frames backwards with increasing timestamps. A FrameBudget caps the decoded frames held between
 * the two threads. A watcher thread turns a stop request into an abort and fails a run that stops
 * moving. The copy is written to a ".part" file and renamed to the requested path only when it is
 * finished.
 */
#include "Services/VideoReversalPipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "Services/FFmpegHandles.h"
#include "Services/FileLog.h"
#include "Services/ReversalPlan.h"
#include "Services/ReversalProgress.h"
#include "Services/ReversedCopyProbe.h"

namespace lumenvale {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t averageBitRate = 10'000'000;
constexpr const char* encoderPreset = "veryfast";
// Each encoder thread holds frames of its own, each decoder thread too: more threads than these add
// memory faster than speed while the decoder and the encoder share the processor.
constexpr unsigned encoderThreads = 6;
constexpr unsigned decoderThreads = 4;

int threadsUpTo(unsigned limit) {
    // The hardware count may be 0, so the result lies between 1 and the limit: 0 gives 1, and 16
    // with a limit of 4 gives 4.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, limit));
}

void logError(std::string message) {
    fileLog(std::move(message), FileLogLevel::error);
}

// Readable means a byte can be read: a folder, or a file the user may not read, is not.
bool isReadable(const fs::path& path) {
    // Opening without blocking keeps the check from hanging on a pipe that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    char byte = 0;
    // A read of 0 bytes, as from an empty file, still counts as readable; a folder fails the read.
    const bool readable = ::read(fd, &byte, 1) >= 0;
    ::close(fd);
    return readable;
}

std::string durationText(std::chrono::milliseconds duration) {
    // Whole seconds are written in seconds and anything else in milliseconds: 2000 gives "2 s",
    // 2500 gives "2500 ms".
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

void logTooLong(double seconds) {
    logError("❌ Video too long for reversal (" + std::to_string(static_cast<std::int64_t>(seconds)) +
             "s). Maximum is 300 seconds.");
}

// The duration in seconds: the container's, else the longest stream's; none when neither is known.
std::optional<double> durationSeconds(const AVFormatContext* input) {
    // The container duration is in AV_TIME_BASE units; an unknown or negative value falls back to
    // the streams.
    if (input->duration != AV_NOPTS_VALUE && input->duration >= 0) {
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    std::optional<double> longest;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
            longest = std::max(longest.value_or(0.0),
                               static_cast<double>(stream->duration) * av_q2d(stream->time_base));
        }
    }
    return longest;
}

int firstVideoStream(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        // Cover pictures are stored as video streams too and are skipped.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The frames expected from the duration: exact from the stream's own duration when it has one.
std::size_t estimatedFrames(const AVStream* stream, double seconds, AVRational rate) {
    std::int64_t frames = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // For example, a duration of 900000 ticks at 1/90000 and 30 frames per second gives 300
        // frames, rounded down.
        frames = av_rescale_q_rnd(stream->duration, stream->time_base, av_inv_q(rate), AV_ROUND_DOWN);
    } else {
        const double product = std::floor(seconds * av_q2d(rate));
        // A product that is not finite or is absurdly large gives 0, which the line below raises
        // to the minimum of 1.
        frames = std::isfinite(product) && product < 1e12 ? static_cast<std::int64_t>(product) : 0;
    }
    return static_cast<std::size_t>(std::max<std::int64_t>(frames, 1));
}

// The source, opened and checked, with what the reversal needs of its video track.
struct Source {
    ffmpeg::Input input;
    int streamIndex = -1;
    AVStream* stream = nullptr;
    AVRational frameRate{30, 1};
    std::size_t estimatedFrames = 1;
};

// The decoded frames held between the decoding and the encoding thread. The decoder waits for room only
// while the piece it decodes holds fewer frames than the budget: then the encoder holds the rest and lets go
// of them. A piece that needs more (frames shown at one time are never parted) is decoded anyway, or the
// two threads would wait for each other for ever.
class FrameBudget {
public:
    // The limit is the planned piece size in frames, so one piece always fits within the budget.
    explicit FrameBudget(std::size_t limit) : limit_(limit) {}

    // `held`: the frames of the piece being decoded so far.
    bool acquire(std::size_t held) {
        std::unique_lock lock(mutex_);
        // With the limit at 8 and 8 frames of this piece already held, the decoder takes one more
        // without waiting, and `used_` may then pass the limit.
        if (held < limit_) {
            changed_.wait(lock, [this] { return aborted_ || used_ < limit_; });
        }
        // An abort wakes and refuses waits, so a decoder blocked here ends once the run is over.
        if (aborted_) {
            return false;
        }
        ++used_;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            --used_;
        }
        changed_.notify_all();
    }
    void abort() {
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t limit_;
    std::size_t used_ = 0;
    bool aborted_ = false;
};

using Piece = std::vector<ffmpeg::Frame>;

// Decoded pieces on their way to the encoder, last piece of the video first.
class PieceChannel {
public:
    bool push(Piece piece) {
        {
            std::lock_guard lock(mutex_);
            // After an abort a push is refused, telling the decoder to stop.
            if (aborted_) {
                return false;
            }
            pieces_.push_back(std::move(piece));
        }
        changed_.notify_all();
        return true;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    void abort() {
        // The dropped pieces are freed when this local goes out of scope, after the lock is
        // released, so the decoder is not held up while the frames are freed.
        std::deque<Piece> dropped;
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
            dropped.swap(pieces_);
        }
        changed_.notify_all();
    }
    // The next piece; none once the channel is closed and empty, or aborted.
    std::optional<Piece> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return aborted_ || closed_ || !pieces_.empty(); });
        // An aborted channel returns none even if pieces remain; a closed one first hands out what
        // is left.
        if (aborted_ || pieces_.empty()) {
            return std::nullopt;
        }
        Piece piece = std::move(pieces_.front());
        pieces_.pop_front();
        return piece;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;
    bool closed_ = false;
    bool aborted_ = false;
};

// One run of the reversal, from an opened source to a finished ".part" file.
class Reversal {
public:
    // Holds references to the source and the options, so both must outlive the run.
    Reversal(Source& source, fs::path part, const VideoReversalPipeline::Options& options)
        : source_(source), part_(std::move(part)), options_(options) {}

    // Refused: the frames last longer than the longest video that is reversed, whatever the file states.
    enum class Outcome { finished, failed, stopped, refused };

    // Finished: the copy is complete at the ".part" path. Failures are logged here.
    Outcome run();

private:
    bool openReader();
    bool openWriter();
    bool scan();
    bool startWriting();
    void decodePieces();
    bool seek(const ReversalPlan::Piece& piece);
    bool decodePiece(const ReversalPlan::Piece& piece, Piece& frames);
    void encodePieces();
    bool encode(AVFrame* frame);
    AVFrame* prepare(AVFrame* decoded);
    bool finishWriting();
    void watch();

    // Something moved on: a packet read, a frame decoded, encoded or written.
    void advanced() { advances_.fetch_add(1, std::memory_order_relaxed); }
    bool stopRequested() {
        // Once the callback reports a stop, the answer is kept and the callback is not asked
        // again.
        if (!stopped_ && options_.shouldStop && options_.shouldStop()) {
            stopped_ = true;
        }
        return stopped_;
    }
    void failReading(std::string why);
    void failWriting(std::string why);
    void failStalled();
    // Wakes the decoder waiting for room and the encoder waiting for a piece, so neither thread
    // blocks after a failure or a stop.
    void abort() {
        aborted_ = true;
        if (budget_) {  // none yet while the source is still being scanned
            budget_->abort();
        }
        channel_.abort();
    }

    Source& source_;
    fs::path part_;
    const VideoReversalPipeline::Options& options_;

    ffmpeg::Codec decoder_;
    ffmpeg::Codec encoder_;
    ffmpeg::Output output_;
    AVStream* outputStream_ = nullptr;
    ffmpeg::Scaler scaler_;
    ffmpeg::Frame shared_ = ffmpeg::makeFrame();  // refers to a decoded frame while the encoder takes it
    ffmpeg::Frame converted_;
    int width_ = 0;  // the encoded size: the coded size, made even
    int height_ = 0;

    std::vector<ReversalPlan::Packet> packets_;
    std::vector<std::int64_t> hiddenTimes_;  // of frames decoded only as references (sorted)
    ReversalPlan plan_;
    std::size_t pieceFrames_ = 2;
    std::optional<FrameBudget> budget_;
    PieceChannel channel_;
    std::optional<ReversalProgress> progress_;

    std::atomic<bool> aborted_{false};
    std::atomic<bool> stopped_{false};
    bool tooLong_ = false;
    std::mutex failureMutex_;
    std::optional<std::string> readerFailure_;
    std::optional<std::string> writerFailure_;
    bool stalled_ = false;

    std::atomic<std::uint64_t> advances_{0};
    std::mutex watchMutex_;
    std::condition_variable watchChanged_;
    bool watchEnded_ = false;
};

// Only the first failure of any kind is kept, so the log names the cause and not the errors that
// followed from the abort.
void Reversal::failReading(std::string why) {
    {
        std::lock_guard lock(failureMutex_);
        if (!readerFailure_ && !writerFailure_) {
            readerFailure_ = std::move(why);
        }
    }
    abort();
}

void Reversal::failWriting(std::string why) {
    {
        std::lock_guard lock(failureMutex_);
        if (!readerFailure_ && !writerFailure_) {
            writerFailure_ = std::move(why);
        }
    }
    abort();
}

void Reversal::failStalled() {
    {
        std::lock_guard lock(failureMutex_);
        if (!readerFailure_ && !writerFailure_) {
            stalled_ = true;
        }
    }
    abort();
}

// Ends a run that no longer moves on, whatever holds it up, so that whoever waits for the copy (a lock, among
// others) is answered; and wakes the run's waits as soon as it is asked to stop.
void Reversal::watch() {
    const auto limit = options_.stallLimit;
    // The poll is a quarter of the limit, between 1 and 100 ms: a 30 s limit polls every 100 ms, a
    // 20 ms limit every 5 ms.
    const auto poll = std::clamp<std::chrono::milliseconds>(limit / 4, std::chrono::milliseconds(1),
                                                            std::chrono::milliseconds(100));
    std::uint64_t seen = advances_.load();
    auto lastAdvance = std::chrono::steady_clock::now();
    std::unique_lock lock(watchMutex_);
    while (!watchChanged_.wait_for(lock, poll, [this] { return watchEnded_; })) {
        // A stop aborts again on each poll and skips the stall check, so a stopped run is never
        // reported as stalled.
        if (stopRequested()) {
            abort();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (const std::uint64_t advances = advances_.load(); advances != seen) {
            seen = advances;
            lastAdvance = now;
        } else if (now - lastAdvance >= limit && !aborted_) {
            failStalled();
        }
    }
}

bool Reversal::openReader() {
    const AVCodecParameters* parameters = source_.stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec) {
        decoder_.reset(avcodec_alloc_context3(codec));
    }
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), parameters) < 0) {
        logError("🎬 Failed to create AVAssetReader");
        return false;
    }
    // Decoded frame times stay in the stream's time base, the one the plan's packet times use.
    decoder_->pkt_timebase = source_.stream->time_base;
    decoder_->thread_count = threadsUpTo(decoderThreads);
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        logError("🎬 Failed to create AVAssetReader");
        return false;
    }
    const auto format = static_cast<AVPixelFormat>(parameters->format);
    // A pixel format the scaler cannot read is refused before anything is written; an unknown
    // format is let through.
    if (format != AV_PIX_FMT_NONE && !sws_isSupportedInput(format)) {
        logError("🎬 Cannot add reader output");
        return false;
    }
    return true;
}

bool Reversal::openWriter() {
    AVFormatContext* raw = nullptr;
    // The format is named outright because the ".part" ending says nothing about it.
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", part_.c_str()) < 0 || !raw) {
        logError("🎬 Failed to create AVAssetWriter");
        return false;
    }
    output_.reset(raw);

    const AVCodecParameters* parameters = source_.stream->codecpar;
    // x264 takes 4:2:0 only at even sizes: an odd last column or row is left out.
    width_ = parameters->width & ~1;
    height_ = parameters->height & ~1;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec && width_ >= 2 && height_ >= 2) {
        encoder_.reset(avcodec_alloc_context3(codec));
    }
    if (!encoder_) {
        logError("🎬 Cannot add writer input");
        return false;
    }
    if (width_ != parameters->width || height_ != parameters->height) {
        fileLog("🎬 Odd frame size " + std::to_string(parameters->width) + "x" +
                    std::to_string(parameters->height) +
                    ": the reversed video leaves out the last column or row (" + std::to_string(width_) +
                    "x" + std::to_string(height_) + ")",
                FileLogLevel::info);
    }
    AVCodecContext* encoder = encoder_.get();
    encoder->width = width_;
    encoder->height = height_;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is one frame, so the frame numbers set in encodePieces are timestamps
    // themselves.
    encoder->time_base = av_inv_q(source_.frameRate);
    encoder->framerate = source_.frameRate;
    encoder->bit_rate = averageBitRate;
    encoder->sample_aspect_ratio = parameters->sample_aspect_ratio;
    // The YUVJ format implies full range even where the stream states none.
    encoder->color_range =
        parameters->format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : parameters->color_range;
    encoder->color_primaries = parameters->color_primaries;
    encoder->color_trc = parameters->color_trc;
    encoder->colorspace = parameters->color_space;
    encoder->thread_count = threadsUpTo(encoderThreads);
    // MP4 keeps the codec headers in the stream header, not in each key frame.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "preset", encoderPreset, 0);
    av_dict_set(&settings, "profile", "high", 0);
    const int opened = avcodec_open2(encoder, codec, &settings);
    av_dict_free(&settings);
    // A stream is added only once the encoder has opened.
    outputStream_ = opened < 0 ? nullptr : avformat_new_stream(output_.get(), nullptr);
    if (!outputStream_ || avcodec_parameters_from_context(outputStream_->codecpar, encoder) < 0) {
        logError("🎬 Cannot add writer input");
        return false;
    }
    outputStream_->time_base = encoder->time_base;
    outputStream_->avg_frame_rate = source_.frameRate;
    // The rotation travels as it came: the frames stay in their coded orientation.
    std::size_t size = 0;
    // Only a display matrix of at least nine 32-bit values is copied.
    if (const std::uint8_t* matrix =
            av_stream_get_side_data(source_.stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix && size >= 9 * sizeof(std::int32_t)) {
        if (std::uint8_t* copy = av_stream_new_side_data(outputStream_, AV_PKT_DATA_DISPLAYMATRIX, size)) {
            std::memcpy(copy, matrix, size);
        }
    }
    // Tags the copy with the caller's source tag, so the copy can be matched to its source.
    av_dict_set(&output_->metadata, reversedCopySourceKey, options_.sourceTag.c_str(), 0);
    return true;
}

// Reads every packet of the video track once, without decoding, to plan the pieces and to find a file
// that ends early before anything is written.
bool Reversal::scan() {
    AVFormatContext* input = source_.input.get();
    // Other streams are skipped by the demuxer, and their packets that still come through are
    // passed over below.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != source_.streamIndex) {
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // The length is judged from the frames themselves: a header may state far less than the file holds.
    const AVRational timeBase = source_.stream->time_base;
    // One frame in stream ticks, and at least 1: at 30 per second in 1/90000, 3000 ticks.
    const std::int64_t frameTicks =
        std::max<std::int64_t>(av_rescale_q(1, av_inv_q(source_.frameRate), timeBase), 1);
    std::int64_t firstShown = std::numeric_limits<std::int64_t>::max();
    std::int64_t lastShownEnd = std::numeric_limits<std::int64_t>::min();
    // From the first shown frame to the end of the last one; 0 while no frame has been shown.
    const auto span = [&] {
        return firstShown <= lastShownEnd ? static_cast<double>(lastShownEnd - firstShown) * av_q2d(timeBase)
                                          : 0.0;
    };
    auto packet = ffmpeg::makePacket();
    bool anyRead = false;
    for (;;) {
        const int read = av_read_frame(input, packet.get());
        if (read == AVERROR_EOF) {
            break;
        }
        if (read < 0) {
            // An error on the very first read is logged at once as a failure to start, not
            // recorded as a reading failure.
            if (!anyRead) {
                logError("🎬 Failed to start reading: " + ffmpeg::errorText(read));
                return false;
            }
            failReading(ffmpeg::errorText(read));
            return false;
        }
        anyRead = true;
        advanced();
        if (packet->stream_index != source_.streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            failReading("the video data is damaged or cut short");
            return false;
        }
        if (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE) {
            failReading("the video has frames without timestamps");
            return false;
        }
        ReversalPlan::Packet entry;
        // Each time falls back to the other when missing; the line above makes sure at least one
        // is present.
        entry.presentation = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        entry.decode = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        entry.key = packet->flags & AV_PKT_FLAG_KEY;
        entry.discard = packet->flags & AV_PKT_FLAG_DISCARD;
        // Packets marked for discarding are decoded but never shown, so they add nothing to the
        // length.
        if (!entry.discard) {
            firstShown = std::min(firstShown, entry.presentation);
            lastShownEnd = std::max(
                lastShownEnd, entry.presentation + (packet->duration > 0 ? packet->duration : frameTicks));
        }
        // Past the limit the rest is only measured, for the line that says how long it is.
        if (!tooLong_) {
            packets_.push_back(entry);
            // Once the shown length passes the maximum, the planned packets are freed, but reading
            // goes on so the log line gives the whole length.
            if (span() > VideoReversalPipeline::maximumDuration) {
                tooLong_ = true;
                packets_.clear();
                packets_.shrink_to_fit();
            }
        }
        av_packet_unref(packet.get());
        if (aborted_ || stopRequested()) {
            return false;
        }
    }
    if (tooLong_) {
        logTooLong(span());
        return false;
    }
    // A header that counts more frames than were read means the file was cut short.
    if (source_.stream->nb_frames > 0 &&
        static_cast<std::int64_t>(packets_.size()) < source_.stream->nb_frames) {
        failReading("the video file ends before its last frame");
        return false;
    }

    const int frameBytes =
        std::max(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, source_.stream->codecpar->width,
                                          source_.stream->codecpar->height, 32),
                 1);
    pieceFrames_ =
        std::max<std::size_t>(options_.frameMemoryBudget / static_cast<std::size_t>(frameBytes), 2);
    plan_ = ReversalPlan::make(packets_, pieceFrames_);
    std::vector<std::int64_t> shownTimes;
    // A time shown by one packet and hidden by another counts as shown, so only purely hidden
    // frames are dropped during decoding.
    for (const auto& entry : packets_) {
        (entry.discard ? hiddenTimes_ : shownTimes).push_back(entry.presentation);
    }
    std::sort(shownTimes.begin(), shownTimes.end());
    std::sort(hiddenTimes_.begin(), hiddenTimes_.end());
    std::erase_if(hiddenTimes_, [&](std::int64_t time) {
        return std::binary_search(shownTimes.begin(), shownTimes.end(), time);
    });
    if (plan_.frameCount == 0) {
        logError("🎬 No frames read from video");
        return false;
    }
    // Created only once scanning has succeeded; until then, abort finds no budget.
    budget_.emplace(pieceFrames_);
    progress_.emplace(options_.progress, source_.estimatedFrames, plan_.frameCount);
    return true;
}

bool Reversal::startWriting() {
    // The header is written only if the file opened; a failure of either is logged with its
    // reason.
    int result = avio_open(&output_->pb, part_.c_str(), AVIO_FLAG_WRITE);
    if (result >= 0) {
        result = avformat_write_header(output_.get(), nullptr);
    }
    if (result < 0) {
        logError("🎬 Failed to start writing: " + ffmpeg::errorText(result));
        return false;
    }
    return true;
}

Reversal::Outcome Reversal::run() {
    if (!openReader() || !openWriter()) {
        return Outcome::failed;
    }
    // The watcher starts before the scan, so a scan that stops moving is ended too.
    std::thread watching([this] { watch(); });
    // Writing starts only after a successful scan, so a refused or damaged file never gets a
    // header.
    const bool started = scan() && startWriting();
    if (started) {
        // Encoding runs on a thread of its own while this thread decodes; both end before the
        // watcher is told to stop.
        std::thread encoding([this] { encodePieces(); });
        decodePieces();
        encoding.join();
    }
    {
        std::lock_guard lock(watchMutex_);
        watchEnded_ = true;
    }
    watchChanged_.notify_all();
    watching.join();
    // A stall or a recorded failure outranks a stop, and a stop outranks a refusal; only a clean
    // run reaches the trailer.
    if (stalled_) {
        logError("🎬 Reversal made no progress for " + durationText(options_.stallLimit) + "; giving up");
        return Outcome::failed;
    }
    if (readerFailure_) {
        logError("🎬 Reader failed: " + *readerFailure_);
        return Outcome::failed;
    }
    if (writerFailure_) {
        logError("🎬 Writer failed: " + *writerFailure_);
        return Outcome::failed;
    }
    if (stopped_) {
        return Outcome::stopped;
    }
    if (tooLong_) {
        return Outcome::refused;
    }
    if (!started || aborted_) {
        return Outcome::failed;
    }
    return finishWriting() ? Outcome::finished : Outcome::failed;
}

void Reversal::decodePieces() {
    const auto& pieces = plan_.pieces;
    // The pieces go from last to first, so the frames of the end of the video are encoded first.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        Piece frames;
        frames.reserve(it->frameCount);
        if (!decodePiece(*it, frames)) {
            // A stop seen here, not yet by the watcher, still has to wake the encoder waiting for
            // a piece.
            if (stopped_) {
                abort();
            }
            return;
        }
        // Reading is done once the earliest piece, the last one taken here, is decoded.
        if (std::next(it) == pieces.rend()) {
            progress_->readingFinished();
        }
        if (!channel_.push(std::move(frames))) {
            return;
        }
    }
    // Closing lets the encoder take the remaining pieces and then finish.
    channel_.close();
}

// Puts the demuxer on the piece's starting packet, or before it. Seeking by presentation time lands there
// in most containers; where it lands after it, by decode time; failing that, from the first packet.
bool Reversal::seek(const ReversalPlan::Piece& piece) {
    AVFormatContext* input = source_.input.get();
    // The tries in order are the presentation time, the decode time and the first packet's decode
    // time.
    const std::int64_t targets[] = {piece.seekTo, piece.seekDecode, packets_.front().decode};
    auto packet = ffmpeg::makePacket();
    for (const std::int64_t target : targets) {
        const int seeked = av_seek_frame(input, source_.streamIndex, target, AVSEEK_FLAG_BACKWARD);
        if (seeked < 0) {
            continue;
        }
        int read = 0;
        // Reads the first video packet after the seek, to see where the demuxer landed.
        while ((read = av_read_frame(input, packet.get())) >= 0 &&
               packet->stream_index != source_.streamIndex) {
            av_packet_unref(packet.get());
        }
        const std::int64_t decodeTime = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        av_packet_unref(packet.get());
        // A landing at or before the piece's start is accepted. The seek is then repeated, so the
        // packet just read is read again during decoding, and the decoder is flushed of the last
        // piece's frames.
        if (read >= 0 && decodeTime <= piece.seekDecode &&
            av_seek_frame(input, source_.streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(decoder_.get());
            return true;
        }
    }
    failReading("the video cannot be read from its key frames");
    return false;
}

bool Reversal::decodePiece(const ReversalPlan::Piece& piece, Piece& frames) {
    AVFormatContext* input = source_.input.get();
    AVCodecContext* decoder = decoder_.get();
    if (!seek(piece)) {
        return false;
    }

    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    bool draining = false;
    bool held = false;  // the decoder had no room for the packet: it goes again once frames are taken
    for (;;) {
        if (aborted_ || stopRequested()) {
            return false;
        }
        advanced();
        if (!draining) {
            // A packet the decoder turned away is sent again instead of reading a new one.
            const int read = held ? 0 : av_read_frame(input, packet.get());
            if (read == AVERROR_EOF) {
                draining = true;
                // At the end of the file, a null packet asks the decoder for the frames it still
                // holds.
                avcodec_send_packet(decoder, nullptr);
            } else if (read < 0) {
                failReading(ffmpeg::errorText(read));
                return false;
            } else if (packet->stream_index == source_.streamIndex) {
                // Frames shown before the piece are decoded only for the frames that refer to them: those
                // that nothing refers to are skipped.
                const std::int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // Frames shown before the piece that nothing refers to are not decoded at all.
                decoder->skip_frame =
                    piece.first && shown < *piece.first ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                const int sent = avcodec_send_packet(decoder, packet.get());
                // On EAGAIN the packet is kept, and the frames below are received first to make
                // room.
                held = sent == AVERROR(EAGAIN);
                if (!held) {
                    av_packet_unref(packet.get());
                }
                if (sent < 0 && !held) {
                    failReading(ffmpeg::errorText(sent));
                    return false;
                }
            } else {
                av_packet_unref(packet.get());
            }
        }
        for (;;) {
            const int received = avcodec_receive_frame(decoder, frame.get());
            if (received == AVERROR(EAGAIN)) {
                break;
            }
            if (received == AVERROR_EOF) {
                return true;
            }
            if (received < 0) {
                failReading(ffmpeg::errorText(received));
                return false;
            }
            advanced();
            const std::int64_t time =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // Frames before the piece and frames only decoded as references are dropped without
            // taking room in the budget.
            if ((piece.first && time < *piece.first) ||
                std::binary_search(hiddenTimes_.begin(), hiddenTimes_.end(), time)) {
                av_frame_unref(frame.get());
                continue;
            }
            // The first frame at or past the piece's end ends the piece; the seek for the next
            // piece flushes what the decoder still holds.
            if (piece.end && time >= *piece.end) {
                av_frame_unref(frame.get());
                return true;
            }
            // The count of frames held so far lets a piece of more frames than the budget go on
            // without waiting.
            if (!budget_->acquire(frames.size())) {
                return false;
            }
            frames.push_back(std::move(frame));
            frame = ffmpeg::makeFrame();
            progress_->frameRead();
        }
    }
}

void Reversal::encodePieces() {
    // Frame numbers run on across pieces: 0, 1, 2 and onwards, in the encoder's one-frame time
    // base.
    std::int64_t next = 0;
    while (auto piece = channel_.pop()) {
        // Pieces arrive last first and their frames are taken backwards, so the encoded order is
        // the video reversed.
        for (auto it = piece->rbegin(); it != piece->rend(); ++it) {
            if (aborted_) {
                return;
            }
            AVFrame* frame = prepare(it->get());
            if (!frame) {
                failWriting("the frames cannot be converted for the encoder");
                return;
            }
            frame->pts = next++;
            advanced();
            const bool sent = encode(frame);
            // The encoder holds its own reference, so the shared frame can be cleared for the next
            // frame; freeing the decoded frame then gives its room back to the decoder.
            av_frame_unref(shared_.get());
            it->reset();
            budget_->release();
            if (!sent) {
                return;
            }
            progress_->frameWritten();
        }
    }
    // A null frame drains the frames the encoder still delays; after an abort they are not wanted.
    if (!aborted_) {
        encode(nullptr);
    }
}

// The frame to hand the encoder: the decoded one itself when it is 8-bit 4:2:0 of the planned size (cut
// to the even size), else a converted copy.
AVFrame* Reversal::prepare(AVFrame* decoded) {
    const AVCodecParameters* parameters = source_.stream->codecpar;
    const bool codedSize = decoded->width == parameters->width && decoded->height == parameters->height;
    AVFrame* frame = nullptr;
    // The decoded planes are shared without a copy; cutting the width and height to the even size
    // leaves out the last column or row, as the strides stay as they are.
    if (codedSize && (decoded->format == AV_PIX_FMT_YUV420P || decoded->format == AV_PIX_FMT_YUVJ420P)) {
        frame = shared_.get();
        if (av_frame_ref(frame, decoded) < 0) {
            return nullptr;
        }
        // Side data of the decoded frame does not travel on to the encoder.
        while (frame->nb_side_data > 0) {
            av_frame_remove_side_data(frame, frame->side_data[0]->type);
        }
        // YUVJ420P is labelled as plain 4:2:0; the range is carried by the colour range set below.
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width_;
        frame->height = height_;
    } else {
        // Frames of the coded size are read at the even size, so conversion also leaves out the
        // odd column or row; any other size is scaled whole.
        const int sourceWidth = codedSize ? width_ : decoded->width;
        const int sourceHeight = codedSize ? height_ : decoded->height;
        // The cached call reuses the scaler while the sizes and format are unchanged.
        scaler_.reset(sws_getCachedContext(scaler_.release(), sourceWidth, sourceHeight,
                                           static_cast<AVPixelFormat>(decoded->format), width_, height_,
                                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_) {
            return nullptr;
        }
        if (!converted_) {
            converted_ = ffmpeg::makeFrame();
            converted_->format = AV_PIX_FMT_YUV420P;
            converted_->width = width_;
            converted_->height = height_;
            if (av_frame_get_buffer(converted_.get(), 0) < 0) {
                converted_.reset();
                return nullptr;
            }
        }
        // If the encoder still holds the converted buffer, a fresh one is taken before writing
        // into it.
        if (av_frame_make_writable(converted_.get()) < 0) {
            return nullptr;
        }
        sws_scale(scaler_.get(), decoded->data, decoded->linesize, 0, sourceHeight, converted_->data,
                  converted_->linesize);
        frame = converted_.get();
    }
    // The encoder picks frame types itself, rather than following the decoder's.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->color_range = encoder_->color_range;
    return frame;
}

bool Reversal::encode(AVFrame* frame) {
    AVCodecContext* encoder = encoder_.get();
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0) {
        failWriting(ffmpeg::errorText(result));
        return false;
    }
    auto packet = ffmpeg::makePacket();
    for (;;) {
        result = avcodec_receive_packet(encoder, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            failWriting(ffmpeg::errorText(result));
            return false;
        }
        advanced();
        // A zero duration becomes one frame before rescaling.
        if (packet->duration == 0) {
            packet->duration = 1;
        }
        // Writing the header may change the stream's time base, so packets are rescaled to it and
        // not written in the encoder's.
        av_packet_rescale_ts(packet.get(), encoder->time_base, outputStream_->time_base);
        packet->stream_index = outputStream_->index;
        result = av_interleaved_write_frame(output_.get(), packet.get());
        if (result < 0) {
            failWriting(ffmpeg::errorText(result));
            return false;
        }
    }
}

bool Reversal::finishWriting() {
    // The file counts as written only when both the trailer and the close succeed.
    int result = av_write_trailer(output_.get());
    if (result >= 0) {
        result = avio_closep(&output_->pb);
    }
    if (result < 0) {
        logError("🎬 Writer failed: " + ffmpeg::errorText(result));
        return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> VideoReversalPipeline::createReversedVideo(const fs::path& source,
                                                                   const fs::path& output,
                                                                   const Options& options) {
    std::error_code error;
    // The error-code forms report problems through `error` instead of throwing.
    if (!fs::exists(source, error)) {
        logError("🎬 Source video file does not exist: " + source.string());
        return std::nullopt;
    }
    if (!isReadable(source)) {
        logError("🎬 Source video file not readable (permission denied): " + source.string());
        fileLog("🎬 User should re-select video in Settings", FileLogLevel::warning);
        return std::nullopt;
    }

    Source opened;
    int result = 0;
    opened.input = ffmpeg::openInput(source.string(), result);
    if (!opened.input) {
        logError("🎬 Error creating reversed video: " + ffmpeg::errorText(result));
        return std::nullopt;
    }
    // The stated duration only screens files early; the scan measures the real length again from
    // the frames.
    const auto seconds = durationSeconds(opened.input.get());
    if (!seconds) {
        logError("🎬 Error creating reversed video: the duration of the video is unknown");
        return std::nullopt;
    }
    if (*seconds > maximumDuration) {
        logTooLong(*seconds);
        return std::nullopt;
    }
    opened.streamIndex = firstVideoStream(opened.input.get());
    if (opened.streamIndex < 0) {
        logError("🎬 No video track found in source video");
        return std::nullopt;
    }
    opened.stream = opened.input->streams[opened.streamIndex];
    const AVCodecParameters* parameters = opened.stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        logError("🎬 Error creating reversed video: the video track has no frame size");
        return std::nullopt;
    }
    const AVRational rate = opened.stream->avg_frame_rate;
    // A rate given below one frame per second is refused; an unknown rate keeps the default of 30.
    if (rate.num > 0 && rate.den > 0) {
        if (av_cmp_q(rate, AVRational{1, 1}) < 0) {
            logError("🎬 Error creating reversed video: the frame rate (" + std::to_string(av_q2d(rate)) +
                     " per second) is below one frame per second");
            return std::nullopt;
        }
        opened.frameRate = rate;
    }
    opened.estimatedFrames = estimatedFrames(opened.stream, *seconds, opened.frameRate);

    const fs::path part = output.string() + ".part";
    // Old output and any earlier part are removed first, so a failed run leaves no copy at the
    // output path.
    fs::remove(output, error);
    fs::remove(part, error);
    Reversal reversal(opened, part, options);
    const auto outcome = reversal.run();
    if (outcome == Reversal::Outcome::finished) {
        // The final path appears only once the copy is complete; progress reaches 1.0 only after
        // the rename.
        fs::rename(part, output, error);
        if (!error) {
            if (options.progress) {
                options.progress(1.0);
            }
            return output;
        }
        logError("🎬 Writer failed: " + error.message());
    }
    // Every path but a successful rename removes the part, including a rename that failed.
    fs::remove(part, error);
    // Stopped and refused runs end without this line: a refusal already logged its length, and a
    // stop is no failure.
    if (outcome == Reversal::Outcome::failed) {
        logError("🎬 Failed to create reversed video");
    }
    return std::nullopt;
}

}  // namespace lumenvale
