/*
 * Tests ReversalPlan::make, which splits a video's packets into pieces. Each piece seeks to a key
 * frame, gives the presentation range [first, end) to show, with none meaning open, and counts at
 * most maxFrames frames where it can. Whole groups from one key share a piece, a group over budget
 * is cut into parts that all seek to its key, frames shown at the same time stay together, and
 * frames before the edit-list start are not counted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Services/ReversalPlan.h"

namespace lumenvale {

// Defined in lumenvale beside ReversalPlan, so googletest finds it by argument-dependent lookup
// and prints failing pieces readably.
void PrintTo(const ReversalPlan::Piece& piece, std::ostream* out) {
    const auto time = [](const std::optional<std::int64_t>& value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    *out << "{seek " << piece.seekTo << "/" << piece.seekDecode << ", shown [" << time(piece.first) << ", "
         << time(piece.end) << "), " << piece.frameCount << " frames}";
}

namespace {

using Packet = ReversalPlan::Packet;
using Piece = ReversalPlan::Piece;
// Marks an open start or end of a piece's shown range in the tables.
constexpr std::nullopt_t none = std::nullopt;

// Packets in file order: key frames every `gop` frames, presentation = decode time = index.
std::vector<Packet> plainFrames(int count, int gop) {
    std::vector<Packet> packets;
    for (int i = 0; i < count; ++i) {
        // The fields are presentation time, decode time, key frame, and the flag for frames before
        // the edit-list start, which stays false here.
        packets.push_back({i, i, i % gop == 0, false});
    }
    return packets;
}

struct PlanCase {
    const char* name;
    std::vector<Packet> packets;
    std::size_t maxFrames;
    std::vector<Piece> pieces;
    std::size_t frameCount;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class ReversalPlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReversalPlanCases, CutsTheVideoIntoPiecesStartingAtKeyFrames) {
    const PlanCase& c = GetParam();
    const ReversalPlan plan = ReversalPlan::make(c.packets, c.maxFrames);
    EXPECT_EQ(plan.pieces, c.pieces);
    EXPECT_EQ(plan.frameCount, c.frameCount);
}

// Frames flagged before the edit-list start (0 and 1) still begin the first piece but are not
// counted, so 6 packets give 4 frames. The two packets shown at 1 stay in one piece of 3 despite a
// budget of 2, and a budget of 0 still yields one frame per piece.
INSTANTIATE_TEST_SUITE_P(
    Plans, ReversalPlanCases,
    ::testing::Values(
        PlanCase{"NoPackets", {}, 4, {}, 0},
        PlanCase{
            "WholeGroupsShareAPiece", plainFrames(12, 4), 8, {{0, 0, none, 8, 8}, {8, 8, 8, none, 4}}, 12},
        PlanCase{"AGroupLongerThanTheBudgetIsCutAndEachPartStartsAtItsKey",
                 plainFrames(10, 10),
                 4,
                 {{0, 0, none, 4, 4}, {0, 0, 4, 8, 4}, {0, 0, 8, none, 2}},
                 10},
        PlanCase{"PartsOfACutGroupTakeNoFollowingGroup",
                 plainFrames(9, 6),
                 4,
                 {{0, 0, none, 4, 4}, {0, 0, 4, 6, 2}, {6, 6, 6, none, 3}},
                 9},
        PlanCase{"FramesBeforeTheFirstKeyStartAtTheFirstPacket",
                 {{0, 0, false, false}, {1, 1, false, false}, {2, 2, true, false}, {3, 3, false, false}},
                 2,
                 {{0, 0, none, 2, 2}, {2, 2, 2, none, 2}},
                 4},
        PlanCase{"FramesBeforeAnEditListStartAreNotCounted",
                 {{0, 0, true, true},
                  {1, 1, false, true},
                  {2, 2, false, false},
                  {3, 3, false, false},
                  {4, 4, true, false},
                  {5, 5, false, false}},
                 2,
                 {{0, 0, none, 4, 2}, {4, 4, 4, none, 2}},
                 4},
        // I0 P3 B1 B2 | I4 P7 B5 B6 in file order, decode times one step earlier than the first shown
        PlanCase{"ReorderedFramesFollowTheirPresentationTimes",
                 {{0, -1, true, false},
                  {3, 0, false, false},
                  {1, 1, false, false},
                  {2, 2, false, false},
                  {4, 3, true, false},
                  {7, 4, false, false},
                  {5, 5, false, false},
                  {6, 6, false, false}},
                 4,
                 {{0, -1, none, 4, 4}, {4, 3, 4, none, 4}},
                 8},
        PlanCase{"FramesShownAtTheSameTimeAreNeverSeparated",
                 {{0, 0, true, false}, {1, 1, false, false}, {1, 2, false, false}, {2, 3, false, false}},
                 2,
                 {{0, 0, none, 2, 3}, {0, 0, 2, none, 1}},
                 4},
        PlanCase{"ABudgetOfZeroStillMakesProgress",
                 plainFrames(2, 1),
                 0,
                 {{0, 0, none, 1, 1}, {1, 1, 1, none, 1}},
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
