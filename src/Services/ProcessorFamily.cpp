/*
 * Turns the 12-character vendor identifier a processor reports into a short family name, and reads
 * that identifier with CPUID on x86 builds; ARM builds give the fixed text "ARM".
 */
#include "Services/ProcessorFamily.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace lumenvale {

std::string processorFamily(std::string_view vendor) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFamilies{{
        {"GenuineIntel", "Intel"},
        {"AuthenticAMD", "AMD"},
        {"HygonGenuine", "Hygon"},
        {"CentaurHauls", "Zhaoxin"},
        {"  Shanghai  ", "Zhaoxin"},
        {"VIA VIA VIA ", "VIA"},
        {"GenuineTMx86", "Transmeta"},
        {"Vortex86 SoC", "Vortex86"},
    }};
    for (const auto& [id, family] : kFamilies) {
        if (vendor == id) {
            return std::string(family);
        }
    }
    // An unknown vendor is shown with its padding spaces trimmed from both ends; an empty one, or
    // one made only of spaces, becomes "unknown".
    const auto begin = vendor.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return "unknown";
    }
    return std::string(vendor.substr(begin, vendor.find_last_not_of(' ') - begin + 1));
}

std::string processorVendor() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int highest = 0;
    std::array<unsigned int, 3> words{};
    // Leaf 0 returns the vendor in EBX, EDX, ECX; passing words[1] for EDX and words[2] for ECX
    // stores them in that order. A zero return means leaf 0 is unavailable.
    if (__get_cpuid(0, &highest, &words[0], &words[2], &words[1]) == 0) {
        return {};
    }
    char text[12];
    std::memcpy(text, words.data(), sizeof text);  // EBX, EDX, ECX spell the vendor
    return std::string(text, sizeof text);
#elif defined(__aarch64__) || defined(__arm__)
    return "ARM";
#else
    return {};
#endif
}

}  // namespace lumenvale
