#pragma once
// PNG and JPEG to and from Picture (libpng, libjpeg-turbo).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/picture.h"

namespace engine::net {

// Decodes PNG or JPEG bytes (told apart by their signature); nullopt and *error
// set for anything else or for damaged data.
std::optional<Picture> decodePicture(std::string_view bytes, std::string* error = nullptr);
// PNG bytes of the picture; empty when it cannot be encoded.
std::vector<std::uint8_t> encodePng(const Picture& picture);
// JPEG bytes of the picture at a quality of 1..100 (75 is the engine's default); alpha is dropped.
std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality = 75);

}  // namespace engine::net
