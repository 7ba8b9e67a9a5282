#pragma once
// Random numbers. Every draw in the game goes through a RandomSource, so tests
// can inject one, and each purpose ("slots", "wheel", "cosmetic") draws from
// its own stream seeded from one master seed: replaying a seed replays a
// session, and extra cosmetic draws never shift a slot outcome.
//
//   auto& rng = engine.service<RandomStreams>().stream("wheel");
//   int slot = rng.range(0, 12);          // 0..11
//   float t = rng.range(0.5f, 1.5f);      // [0.5, 1.5]
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class Engine;

// A source of uniform 32-bit words, with unbiased range mapping on top.
class RandomSource {
  public:
    using result_type = std::uint32_t;
    virtual ~RandomSource() = default;

    // The next uniform 32-bit word.
    virtual std::uint32_t nextUInt32() = 0;

    // Uniform in [0, bound) without modulo bias; 0 when bound is 0.
    std::uint32_t below(std::uint32_t bound);
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform integer in [minInclusive, maxInclusive] (bounds in either order).
    int rangeInclusive(int minInclusive, int maxInclusive);
    long long rangeInclusive(long long minInclusive, long long maxInclusive);
    // Uniform float in [a, b], both ends included (bounds in either order).
    float range(float a, float b);
    // Uniform double in [0, 1] (53 bits).
    double value();
    // True with probability p (clamped to [0, 1]).
    bool chance(double p);

    // UniformRandomBitGenerator, for std::shuffle and <random> distributions.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return nextUInt32(); }

  private:
    std::uint64_t below64(std::uint64_t bound);
};

// pcg32 (PCG XSH RR 64/32), seeded with a seed and a stream selector.
class Pcg32Random : public RandomSource {
  public:
    explicit Pcg32Random(std::uint64_t seed, std::uint64_t stream = 0);
    ~Pcg32Random() override;
    std::uint32_t nextUInt32() override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// 128 bits from the system's entropy as 32 lowercase hex characters: for ids and secrets
// that a replayed seed must never replay.
std::string entropyHexId();
// True when `s` has the form entropyHexId() gives.
bool isEntropyHexId(std::string_view s);

// The seed and stream of one purpose under a master seed (stable across runs and builds).
std::uint64_t purposeSeed(std::uint64_t masterSeed, std::string_view purpose);

// Per-engine registry of named streams. The master seed comes from the
// TARVOLO_SEED environment variable when set, else from the system's entropy.
class RandomStreams {
  public:
    explicit RandomStreams(Engine& engine);
    ~RandomStreams();

    // The master seed every stream derives from.
    std::uint64_t masterSeed() const { return masterSeed_; }
    // Reseeds: every stream restarts from the new master seed (injected ones are kept).
    void setMasterSeed(std::uint64_t seed);
    // The stream for a purpose, created on first use.
    RandomSource& stream(std::string_view purpose);
    // Replaces a purpose's stream (tests script outcomes this way); nullptr restores the seeded
    // one. Range mapping rejects some words, so a scripted source must not repeat a rejected one.
    void inject(std::string_view purpose, std::shared_ptr<RandomSource> source);

  private:
    std::uint64_t masterSeed_;
    std::unordered_map<std::string, std::shared_ptr<RandomSource>> streams_;
    std::unordered_map<std::string, std::shared_ptr<RandomSource>> injected_;
};

}  // namespace engine
