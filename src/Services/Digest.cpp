#include "Services/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "Runtime/RuntimeIssue.h"

namespace lumenvale {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// SHA-256 with the default provider cannot fail short of the process running out of memory; a digest of
// something else would let a wrong credential through, so there is no fallback value.
[[noreturn]] void digestFailed() {
    reportRuntimeIssue("SHA-256 digest could not be computed");
    std::abort();
}

}  // namespace

std::string sha256Hex(std::string_view text) {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1) {
        digestFailed();
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 32) {
        digestFailed();
    }

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(hexDigits[digest[i] >> 4]);
        hex.push_back(hexDigits[digest[i] & 0x0F]);
    }
    return hex;
}

}  // namespace lumenvale
