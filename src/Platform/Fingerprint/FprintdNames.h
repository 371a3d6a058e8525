/*
 * Names used to reach fprintd's service, its manager object and its device interface over D-Bus,
 * and error names that fprintd's replies are compared against.
 */
#pragma once

namespace lumenvale::fprintd {

inline constexpr const char* kService = "net.reactivated.Fprint";
inline constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
inline constexpr const char* kManagerInterface = "net.reactivated.Fprint.Manager";
inline constexpr const char* kDeviceInterface = "net.reactivated.Fprint.Device";

inline constexpr const char* kErrorNoSuchDevice = "net.reactivated.Fprint.Error.NoSuchDevice";
inline constexpr const char* kErrorNoEnrolledPrints = "net.reactivated.Fprint.Error.NoEnrolledPrints";

}  // namespace lumenvale::fprintd
