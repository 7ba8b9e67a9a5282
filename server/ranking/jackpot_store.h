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
    };
    using Done = std::function<void(Reply)>;

    // Adds `add` to the game's pot and, when `win`, pays it out and resets it to
    // the start amount. `done` runs on the store's thread once the change is committed.
    void exchange(std::string game, std::int64_t add, bool win, Done done);
    // The same, waiting for the reply.
    Reply exchangeNow(const std::string& game, std::int64_t add, bool win);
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
