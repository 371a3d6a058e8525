/*
 * Checks isValidUtf8 against a table of named byte strings, each paired with whether it must be
 * accepted. The parameterised test runs once per row, and each run is named after its row.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Platform/SecretService/Utf8.h"

namespace lumenvale {
namespace {

// One row of the table: name becomes the run's test name, and bytes is a std::string so embedded
// NUL bytes are kept.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, AcceptsExactlyWellFormedText) {
    EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid);
}

// The name generator turns each row's name into its test name, so names must stay unique and be
// valid identifiers. NulIsACharacter passes an explicit length of 3, because building it from the
// literal alone would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Platform, Utf8Validation,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "Pa55word!", true},
                      Utf8Case{"TwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                      Utf8Case{"NulIsACharacter", std::string("a\0b", 3), true},
                      Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"AboveTheHighestCodePoint", "\xF4\x90\x80\x80", false},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", false},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"TruncatedAtTheEnd", "ok\xE2\x82", false},
                      Utf8Case{"LoneContinuation", "\x80", false},
                      Utf8Case{"ContinuationMissing", "\xC3(", false}, Utf8Case{"ByteFF", "12\xFF", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
