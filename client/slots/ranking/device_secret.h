#pragma once
// The device's ranking secret: 32 lower-case hexadecimal characters drawn from the
// system's entropy source on first use and kept in the stored preference
// "deviceSecret". The ranking server binds the device identifier to the first
// secret it sees, so every post to its scripts carries it as the last field
// `secret`; without it nobody who merely learns the identifier can act for the device.
#include <string>

namespace tarvolo::slots {

inline constexpr const char* kDeviceSecretKey = "deviceSecret";

// The stored secret, made (and the preferences saved) when there is none or the stored
// one is not 32 lower-case hexadecimal characters.
std::string deviceSecret();

}  // namespace tarvolo::slots
