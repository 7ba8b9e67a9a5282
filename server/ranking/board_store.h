#pragma once
// The slot games' ranking boards, one per game: a player per device, ordered by
// level, then experience, both descending, then by who reported that standing
// first. The boards live in memory (ranked trees, so a place is found in
// logarithmic time) and in SQLite; one writer thread applies the reports that
// arrive together in one transaction and answers each once it is committed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ranking {

// What a device reports about its player (already checked by the caller).
struct PlayerReport {
    std::string game, device, name, credit, avatar;
    std::int64_t exp = 0;
    std::int32_t level = 1;
};

// One row of a board reply.
struct BoardRow {
    std::string device, name, credit, avatar;
    std::int64_t exp = 0;
    std::int32_t level = 1;
    std::int64_t rank = 0;  // 1 for the leader
};

class BoardStore {
  public:
    // Opens (creating when needed) the boards in `file`; nullptr with *error on failure.
    static std::shared_ptr<BoardStore> open(const std::string& file, std::string* error);
    ~BoardStore();
    BoardStore(const BoardStore&) = delete;
    BoardStore& operator=(const BoardStore&) = delete;

    struct Reply {
        bool ok = false;
        std::string error;
        // The top `top` rows, then the reporter's own row when it is not among them
        // (empty unless rows were asked for).
        std::vector<BoardRow> rows;
    };
    using Done = std::function<void(Reply)>;

    // Records the report and, when `top` > 0, answers with the board; `done` runs on the
    // store's thread after the commit.
    void report(PlayerReport report, int top, Done done);
    // The same, waiting for the reply.
    Reply reportNow(PlayerReport report, int top);
    // Loads many reports in one transaction (seeding a board for a benchmark or an import).
    bool reportAll(const std::vector<PlayerReport>& reports, std::string* error);
    // Players on a game's board.
    size_t playerCount(const std::string& game);
    // Commits what is queued and stops the writer; later reports fail.
    void close();

    struct Impl;

  private:
    explicit BoardStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ranking
