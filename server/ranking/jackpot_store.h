#pragma once
// The shared jackpot pots of the slot games, one per game name, kept in SQLite.
// Every operation is committed before its reply is given; operations that
// arrive together are committed together (one transaction per batch), so
// concurrent adds are never lost and the store keeps pace with many players.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ranking {

struct JackpotOptions {
    std::string file;                      // the SQLite file
    std::int64_t startAmount = 100000000;  // what a new or just-won pot holds
    // New claims one device may make within an hour (a repeated claim id is not one).
    int claimsPerHour = 6;
    // Seconds since the epoch; the system clock when empty (tests pass their own).
    std::function<std::int64_t()> clock;
};

class JackpotStore {
  public:
    // Opens (creating when needed) the store; nullptr with *error on failure.
    static std::shared_ptr<JackpotStore> open(const JackpotOptions& options, std::string* error);
    ~JackpotStore();
    JackpotStore(const JackpotStore&) = delete;
    JackpotStore& operator=(const JackpotStore&) = delete;

    // The outcome of one exchange: the pot after the add, or the pot won (then reset).
    struct Reply {
        bool ok = false;
        std::int64_t amount = 0;
        std::string error;
        bool repeated = false;  // a claim id answered before: its first answer
        bool limited = false;   // the device made too many claims this hour
        bool conflict = false;  // the claim id was answered for another device or game
    };
    using Done = std::function<void(Reply)>;

    // Adds `add` to the game's pot and, when `win`, pays it out and resets it to
    // the start amount. `done` runs on the store's thread once the change is committed.
    void exchange(std::string game, std::int64_t add, bool win, Done done);
    // The same, waiting for the reply.
    Reply exchangeNow(const std::string& game, std::int64_t add, bool win);
    // A claim of the game's pot by `device` under `claimId`: the first claim with an id
    // adds `add`, pays the pot, resets it and records the amount paid in the same
    // commit; a repeated id is answered with that amount and pays nothing (also after a
    // restart). A device's new claims beyond `claimsPerHour` in the last hour are refused.
    void claim(std::string game, std::int64_t add, std::string claimId, std::string device,
               Done done);
    Reply claimNow(const std::string& game, std::int64_t add, const std::string& claimId,
                   const std::string& device);
    // The pot of a game without changing it (the start amount for an unknown game).
    std::int64_t amount(const std::string& game);

    std::int64_t startAmount() const;
    // Commits what is queued and stops the writer; later exchanges fail.
    void close();

    struct Impl;

  private:
    explicit JackpotStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ranking
