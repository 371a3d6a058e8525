#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumenvale {

// How a video is cut into pieces that are decoded one at a time from the end backwards, so that only one
// piece's frames are held in memory whatever the length of the video.
//
// Times are the source stream's timestamps. A piece is decoded by seeking to a key frame at or before it
// and decoding forwards; the frames whose presentation time falls inside the piece are kept, the others
// are dropped. Pieces start at key frames where they can (then nothing is decoded twice); a group of
// pictures longer than the budget is split, and its later parts decode its start again.
struct ReversalPlan {
    // One packet of the video stream, in file order.
    struct Packet {
        std::int64_t presentation = 0;  // the presentation time, or the decode time when the file has none
        std::int64_t decode = 0;        // the decode time, or the presentation time when the file has none
        bool key = false;
        bool discard = false;  // decoded for its references but never shown (before an edit list's start)
    };

    // Decoding starts at a key frame, or at the file's first packet for frames shown before any key frame.
    // Demuxers index their seek points by presentation time or by decode time: the piece has both.
    struct Piece {
        std::int64_t seekTo = 0;            // the starting packet's presentation time
        std::int64_t seekDecode = 0;        // and its decode time
        std::optional<std::int64_t> first;  // frames shown at or after this time; none: from the very first
        std::optional<std::int64_t> end;    // frames shown before this time; none: to the very last
        std::size_t frameCount = 0;
        bool operator==(const Piece&) const = default;
    };

    // In presentation order; the reversal walks them from the last to the first.
    std::vector<Piece> pieces;
    std::size_t frameCount = 0;

    // `maxFrames` (at least 1) bounds the frames of one piece.
    static ReversalPlan make(const std::vector<Packet>& packets, std::size_t maxFrames);
};

}  // namespace lumenvale
