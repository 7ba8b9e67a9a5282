#pragma once
// The slot games' money ledger: every change of the slot balance is appended
// here with its reason, so the balance can always be added up from its entries.
// The ledger is a small text file in the device's profile folder, one entry a
// line ("seq reason amount balance spin"); when it grows past a few thousand
// lines the oldest are folded into one carried-over entry.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::slots {

enum class MoneyReason {
    Opening,      // the balance the ledger starts from (or carries over)
    Bet,          // a spin's total bet
    FreeSpin,     // a free spin's charge (always 0): marks that the spin was charged
    LineWin,      // a paid spin's line pay (0 for a losing spin): marks that it was paid
    FreeSpinWin,  // a free spin's line pay (0 for a losing spin)
    Scatter,      // two scatters: twice the total bet
    Jackpot,      // the shared pot
    Risk,         // the risk card game's collected stake (negative on a wrong guess)
    Bonus,        // a chest of the pick game
    WheelPrize,   // the prize wheel inside a slot scene
    Refill,       // the low-balance refill
    Void,         // the bet of a spin the app could not finish, given back at the next start
};

// The reason's word in the ledger file ("bet", "line-win", ...).
std::string_view reasonName(MoneyReason reason);
// The reason for a word of the ledger file; nullopt for an unknown word.
std::optional<MoneyReason> reasonFromName(std::string_view name);

struct LedgerEntry {
    std::int64_t seq = 0;
    MoneyReason reason = MoneyReason::Opening;
    std::int64_t amount = 0;   // whole coins, negative for a debit
    std::int64_t balance = 0;  // the balance after this entry
    std::int64_t spin = 0;     // the spin the entry belongs to (0: none)
};

class SlotLedger {
  public:
    // Entries kept in the file before the oldest are folded into one carried entry.
    static constexpr size_t kMaxEntries = 4000;
    static constexpr size_t kKeptAfterFold = 2000;

    // Loads the ledger kept at `file` (none yet is an empty ledger). Lines that
    // do not parse are reported in `problems` and left out.
    void open(std::filesystem::path file);
    bool isOpen() const { return !file_.empty(); }
    const std::filesystem::path& file() const { return file_; }

    // Appends one entry and writes it to the device. Returns "" or the write error.
    std::string append(MoneyReason reason, std::int64_t amount, std::int64_t balanceAfter,
                       std::int64_t spin = 0);

    const std::vector<LedgerEntry>& entries() const { return entries_; }
    // The sum of every amount: equals the balance while the books are right.
    std::int64_t sum() const;
    // Lines of the file that did not parse when it was opened.
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    std::string fold();
    std::filesystem::path file_;
    std::vector<LedgerEntry> entries_;
    std::vector<std::string> problems_;
    std::int64_t nextSeq_ = 1;
};

}  // namespace tarvolo::slots
