#include "app/random_stream.h"

#include <map>
#include <memory>
#include <pcg_random.hpp>
#include <string>

namespace tarvolo {
namespace {

// Stand-in until the device layer's streams are wired in.
class LocalStream final : public WheelDraws {
public:
    explicit LocalStream(std::string_view purpose) : rng_(0x7a72766fu, std::hash<std::string_view>{}(purpose)) {}
    int rangeInt(int minInclusive, int maxExclusive) override {
        if (maxExclusive <= minInclusive) return minInclusive;
        return minInclusive + static_cast<int>(rng_(static_cast<uint32_t>(maxExclusive - minInclusive)));
    }
    float rangeFloat(float min, float max) override { return min + (max - min) * value(); }
    float value() override { return static_cast<float>(rng_() / 4294967295.0); }

private:
    pcg32 rng_;
};

}  // namespace

WheelDraws& randomStream(std::string_view purpose) {
    static std::map<std::string, std::unique_ptr<LocalStream>, std::less<>> streams;
    auto it = streams.find(purpose);
    if (it == streams.end())
        it = streams.emplace(std::string(purpose), std::make_unique<LocalStream>(purpose)).first;
    return *it->second;
}

}  // namespace tarvolo
