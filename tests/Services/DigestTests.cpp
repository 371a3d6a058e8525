/*
 * Checks sha256Hex against fixed input and digest pairs. The cases cover empty input, inputs
 * differing only in letter case, an input long enough to need two blocks after padding, multi-byte
 * UTF-8 taken as raw bytes, and an embedded NUL. Each expected digest is 64 lowercase hex
 * characters, compared exactly. PrintTo prints only the case name, and the name generator uses it
 * for the test name.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "Services/Digest.h"

namespace lumenvale {
namespace {

// The text is a string_view, so its length includes bytes after any NUL.
struct DigestVector {
    const char* name;
    std::string_view text;
    const char* hex;
};

void PrintTo(const DigestVector& v, std::ostream* out) {
    *out << v.name;
}

class Sha256Hex : public ::testing::TestWithParam<DigestVector> {};

// Exact string comparison, so the output must use lowercase hex with no separators.
TEST_P(Sha256Hex, MatchesTheKnownDigest) {
    EXPECT_EQ(sha256Hex(GetParam().text), GetParam().hex);
}

using namespace std::string_view_literals;

// The sv literals keep their full length. A plain const char* would end "a\0b" after its first
// byte.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Hex,
    ::testing::Values(
        DigestVector{"Empty", ""sv, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestVector{"Pin", "1234"sv, "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"},
        DigestVector{"Abc", "abc"sv, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Letter case matters: a different credential.
        DigestVector{"AbcCapital", "Abc"sv,
                     "06d90109c8cce34ec0c776950465421e176f08b831a938b3c6e76cb7bee8790b"},
        // Two blocks after padding.
        DigestVector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"sv,
                     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Multi-byte UTF-8, taken as bytes without normalisation.
        DigestVector{"Umlauts", "p\xC3\xA4ssw\xC3\xB6rd"sv,
                     "46970bef70aced8123f0d5d094717e2a5cd412041e03b26376049fe65b2834a4"},
        DigestVector{"Hangul", "\xEB\xB9\x84\xEB\xB0\x80\xEB\xB2\x88\xED\x98\xB8"sv,
                     "4fa210a06f9faa90aadca1a977d784d5d4e95ed4c993a60b2d6c5f0bf5956633"},
        // The whole view, not up to the first NUL.
        DigestVector{"EmbeddedNul", "a\0b"sv,
                     "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"}),
    [](const ::testing::TestParamInfo<DigestVector>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenvale
