#pragma once
// Where this device profile keeps its files (preferences, settings override).
#include <string>

namespace tarvolo {

// The current device profile's folder; empty when no profile is in use.
std::string deviceProfileDir();

}  // namespace tarvolo
