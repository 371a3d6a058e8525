#include "Services/ReversalPlan.h"

#include <algorithm>

namespace lumenvale {

namespace {

// The shown frames that one seek point leads to: those from its key frame up to the next key frame.
struct Group {
    const ReversalPlan::Packet* start = nullptr;
    std::size_t begin = 0;  // index into the sorted presentation times
    std::size_t end = 0;
};

}  // namespace

ReversalPlan ReversalPlan::make(const std::vector<Packet>& packets, std::size_t maxFrames) {
    ReversalPlan plan;
    if (packets.empty()) {
        return plan;
    }
    maxFrames = std::max<std::size_t>(maxFrames, 1);

    std::vector<std::int64_t> shown;
    std::vector<const Packet*> keys;
    for (const auto& packet : packets) {
        if (!packet.discard) {
            shown.push_back(packet.presentation);
        }
        if (packet.key) {
            keys.push_back(&packet);
        }
    }
    std::sort(shown.begin(), shown.end());
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Packet* a, const Packet* b) { return a->presentation < b->presentation; });
    plan.frameCount = shown.size();

    // Frames shown before the first key frame can only be reached from the file's first packet.
    const auto firstAtOrAfter = [&](std::int64_t time) {
        return static_cast<std::size_t>(std::lower_bound(shown.begin(), shown.end(), time) - shown.begin());
    };
    std::vector<Group> groups;
    std::size_t begin = 0;
    const Packet* start = &packets.front();
    for (const Packet* key : keys) {
        const std::size_t boundary = firstAtOrAfter(key->presentation);
        if (boundary > begin) {
            groups.push_back({start, begin, boundary});
            begin = boundary;
        }
        start = key;
    }
    if (shown.size() > begin) {
        groups.push_back({start, begin, shown.size()});
    }

    // Whole groups share a piece while they fit; a longer group is cut into parts of the budget's size
    // (never between two frames shown at the same time), each decoded from the group's key frame.
    struct Part : Group {
        bool cut = false;
    };
    std::vector<Part> pieces;
    for (const Group& group : groups) {
        const std::size_t count = group.end - group.begin;
        if (count > maxFrames) {
            std::size_t at = group.begin;
            while (at < group.end) {
                std::size_t next = std::min(at + maxFrames, group.end);
                while (next < group.end && shown[next] == shown[next - 1]) {
                    ++next;
                }
                pieces.push_back({{group.start, at, next}, true});
                at = next;
            }
            continue;
        }
        if (!pieces.empty() && !pieces.back().cut &&
            pieces.back().end - pieces.back().begin + count <= maxFrames) {
            pieces.back().end = group.end;
            continue;
        }
        pieces.push_back({group, false});
    }

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece piece;
        piece.seekTo = pieces[i].start->presentation;
        piece.seekDecode = pieces[i].start->decode;
        piece.first = i == 0 ? std::nullopt : std::optional(shown[pieces[i].begin]);
        piece.end = i + 1 == pieces.size() ? std::nullopt : std::optional(shown[pieces[i + 1].begin]);
        piece.frameCount = pieces[i].end - pieces[i].begin;
        plan.pieces.push_back(piece);
    }
    return plan;
}

}  // namespace lumenvale
