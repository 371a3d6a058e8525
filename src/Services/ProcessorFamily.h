#pragma once

#include <string>
#include <string_view>

namespace lumenvale {

// The processor family of the start header's hardware line, from the vendor the processor reports:
// "GenuineIntel" is "Intel", "AuthenticAMD" "AMD", and so on; a vendor we do not know stands as it is.
std::string processorFamily(std::string_view vendor);

// The vendor this machine's processor reports (CPUID on x86); empty when it cannot be read.
std::string processorVendor();

}  // namespace lumenvale
