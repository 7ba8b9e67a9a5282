#pragma once
// A decoded picture: RGBA8, straight alpha, top row first.
#include <cstdint>
#include <vector>

namespace engine::net {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const Picture&) const = default;
};

}  // namespace engine::net
