#pragma once
// Whether bytes are a whole, undamaged JPEG picture of a sane size (libjpeg-turbo
// decodes all of it; any warning about the data counts as damage).
#include <string>
#include <string_view>

namespace ranking {

struct JpegLimits {
    int maxSide = 4096;
    long long maxPixels = 4096LL * 4096;
};

// True when `bytes` decode as such a JPEG; false with *why otherwise. *width and *height
// (when given) receive its size.
bool checkJpeg(std::string_view bytes, const JpegLimits& limits, std::string* why,
               int* width = nullptr, int* height = nullptr);

}  // namespace ranking
