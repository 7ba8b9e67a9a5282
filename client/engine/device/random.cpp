/*
 * Turns uniform 32-bit words into unbiased ranges, fractions and chances, and hands out one
 * generator per named purpose. The mapping methods rest on nextUInt32(), which a seeded pcg32 or
 * an injected source supplies. RandomStreams derives the seed of a purpose from the master seed
 * and the name, so the order in which streams are first requested does not change their numbers.
 * Ids come straight from system entropy, outside this scheme.
 */
#include "engine/device/random.h"

#include <algorithm>
#include <cstdlib>
#include <pcg_random.hpp>
#include <random>

#include "engine/core/log.h"

namespace engine {

std::uint32_t RandomSource::below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Lemire's multiply-and-reject: exact uniformity with one draw in most cases.
    std::uint64_t m = std::uint64_t(nextUInt32()) * bound;
    std::uint32_t low = std::uint32_t(m);
    if (low < bound) {
        // The negation wraps, so this is 2^32 mod bound, the number of low values to reject. For
        // bound 6 it is 4: word 0x80000000 gives m = 3 * 2^32 with low 0 and is redrawn, while
        // word 1 gives low 6 and yields 0. The division is skipped whenever low >= bound.
        std::uint32_t threshold = std::uint32_t(-bound) % bound;
        while (low < threshold) {
            m = std::uint64_t(nextUInt32()) * bound;
            low = std::uint32_t(m);
        }
    }
    return std::uint32_t(m >> 32);
}

std::uint64_t RandomSource::below64(std::uint64_t bound) {
    if (bound == 0) return 0;
    if (bound <= 0xFFFFFFFFull) return below(std::uint32_t(bound));
    // Rejection on the smallest covering mask.
    std::uint64_t mask = bound - 1;
    // Copies the top set bit into all lower ones. Starting from bound - 1 keeps the mask below
    // twice the bound, so a try succeeds more than half the time.
    for (int s = 1; s < 64; s <<= 1) mask |= mask >> s;
    for (;;) {
        std::uint64_t x = (std::uint64_t(nextUInt32()) << 32 | nextUInt32()) & mask;
        if (x < bound) return x;
    }
}

int RandomSource::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The 64-bit subtraction keeps wide ranges from overflowing an int. range(-3, 4) has span 7,
    // draws 0 to 6 and returns -3 to 3.
    std::uint32_t span = std::uint32_t(std::int64_t(maxExclusive) - minInclusive);
    return int(std::int64_t(minInclusive) + below(span));
}

int RandomSource::rangeInclusive(int minInclusive, int maxInclusive) {
    return int(rangeInclusive((long long)minInclusive, (long long)maxInclusive));
}

long long RandomSource::rangeInclusive(long long a, long long b) {
    if (b < a) std::swap(a, b);
    std::uint64_t span = std::uint64_t(b) - std::uint64_t(a);
    // Here span + 1 would wrap to 0, so the full 64-bit range takes two raw words instead.
    if (span == std::numeric_limits<std::uint64_t>::max())
        return (long long)(std::uint64_t(nextUInt32()) << 32 | nextUInt32());
    return (long long)(std::uint64_t(a) + below64(span + 1));
}

float RandomSource::range(float a, float b) {
    if (b < a) std::swap(a, b);
    // Dividing by 2^32 - 1 lets the largest word reach exactly 1, which makes b attainable.
    double t = double(nextUInt32()) / 4294967295.0;
    float x = float(a + (double(b) - a) * t);
    return std::clamp(x, a, b);
}

double RandomSource::value() {
    // One word fills bits 21 to 52 and the top 21 bits of another fill bits 0 to 20, 53 in total,
    // as many as a double holds exactly.
    std::uint64_t bits = (std::uint64_t(nextUInt32()) << 21) ^ (nextUInt32() >> 11);
    return double(bits & ((1ull << 53) - 1)) / double((1ull << 53) - 1);
}

bool RandomSource::chance(double p) {
    // The certain cases draw no word, so a chance of 0 or 1 does not advance the stream.
    if (p <= 0) return false;
    if (p >= 1) return true;
    return value() < p;
}

struct Pcg32Random::State {
    pcg32 rng;
};

Pcg32Random::Pcg32Random(std::uint64_t seed, std::uint64_t stream)
    : state_(std::make_unique<State>(State{pcg32(seed, stream)})) {}
// Defined here because unique_ptr needs the complete State to delete it.
Pcg32Random::~Pcg32Random() = default;

std::uint32_t Pcg32Random::nextUInt32() { return state_->rng(); }

namespace {

std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Hashing as unsigned char gives bytes above 127 the same result whether or not plain char is
    // signed.
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::uint64_t initialMasterSeed() {
    if (const char* env = std::getenv("TARVOLO_SEED"); env && *env) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(env, &end, 10);
        // The whole text must be decimal: "12x" stops at the x, is logged and falls back to
        // entropy.
        if (end && *end == '\0') return v;
        logWarning(std::string("TARVOLO_SEED is not a number: ") + env);
    }
    std::random_device entropy;
    return (std::uint64_t(entropy()) << 32) | entropy();
}

}  // namespace

std::string entropyHexId() {
    std::random_device entropy;
    static const char* hex = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t w = entropy();
        // Digits come out lowest four bits first, so the word 0x12345678 reads "87654321".
        for (int k = 0; k < 8; ++k) id += hex[(w >> (k * 4)) & 15];
    }
    return id;
}

bool isEntropyHexId(std::string_view s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::uint64_t purposeSeed(std::uint64_t masterSeed, std::string_view purpose) {
    return splitmix(masterSeed ^ splitmix(fnv1a(purpose)));
}

RandomStreams::RandomStreams(Engine&) : masterSeed_(initialMasterSeed()) {}
RandomStreams::~RandomStreams() = default;

void RandomStreams::setMasterSeed(std::uint64_t seed) {
    masterSeed_ = seed;
    // Destroys the seeded generators, so references that stream() returned for them must be
    // fetched again.
    streams_.clear();
}

RandomSource& RandomStreams::stream(std::string_view purpose) {
    std::string key(purpose);
    // An injected source wins without touching the seeded one, which later resumes where it stood.
    // A reference taken before inject() keeps drawing from the old source.
    if (auto it = injected_.find(key); it != injected_.end()) return *it->second;
    auto& slot = streams_[key];
    if (!slot)
        slot = std::make_shared<Pcg32Random>(purposeSeed(masterSeed_, purpose), fnv1a(purpose));
    return *slot;
}

void RandomStreams::inject(std::string_view purpose, std::shared_ptr<RandomSource> source) {
    std::string key(purpose);
    if (source)
        injected_[key] = std::move(source);
    else
        injected_.erase(key);
}

}  // namespace engine
