/*
 * Keeps the money entries in memory and mirrors them to a text file. open() reads the file back
 * and finds the next sequence number; append() then adds to both, one line at a time. Once the
 * list exceeds kMaxEntries, fold() replaces the oldest entries with one carried entry and rewrites
 * the whole file.
 */
#include "slots/slot_ledger.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/device/atomic_file.h"

namespace tarvolo::slots {

namespace {
// These words are stored in ledger files: renaming one makes older lines fail to parse, and a
// space inside one would break the field split in open().
constexpr std::array<std::pair<MoneyReason, std::string_view>, 12> kNames{{
    {MoneyReason::Opening, "opening"},
    {MoneyReason::Bet, "bet"},
    {MoneyReason::FreeSpin, "free-spin"},
    {MoneyReason::LineWin, "line-win"},
    {MoneyReason::FreeSpinWin, "free-spin-win"},
    {MoneyReason::Scatter, "scatter"},
    {MoneyReason::Jackpot, "jackpot"},
    {MoneyReason::Risk, "risk"},
    {MoneyReason::Bonus, "bonus"},
    {MoneyReason::WheelPrize, "wheel-prize"},
    {MoneyReason::Refill, "refill"},
    {MoneyReason::Void, "void"},
}};

std::string lineOf(const LedgerEntry& e) {
    return fmt::format("{} {} {} {} {}\n", e.seq, reasonName(e.reason), e.amount, e.balance,
                       e.spin);
}
}  // namespace

std::string_view reasonName(MoneyReason reason) {
    for (const auto& [r, name] : kNames)
        if (r == reason) return name;
    return "unknown";
}

std::optional<MoneyReason> reasonFromName(std::string_view name) {
    for (const auto& [r, n] : kNames)
        if (n == name) return r;
    return std::nullopt;
}

void SlotLedger::open(std::filesystem::path file) {
    file_ = std::move(file);
    entries_.clear();
    problems_.clear();
    nextSeq_ = 1;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        LedgerEntry e;
        std::string reason;
        std::string rest;
        // The extra read catches a sixth field, so a line must hold exactly five.
        if (!(fields >> e.seq >> reason >> e.amount >> e.balance >> e.spin) || (fields >> rest)) {
            problems_.push_back(line);
            continue;
        }
        auto r = reasonFromName(reason);
        if (!r) {
            problems_.push_back(line);
            continue;
        }
        e.reason = *r;
        entries_.push_back(e);
        // Taking the maximum keeps new numbers unique even if lines are out of order: 1, 7, 3
        // gives 8.
        nextSeq_ = std::max(nextSeq_, e.seq + 1);
    }
}

std::string SlotLedger::append(MoneyReason reason, std::int64_t amount, std::int64_t balanceAfter,
                               std::int64_t spin) {
    LedgerEntry e{nextSeq_++, reason, amount, balanceAfter, spin};
    entries_.push_back(e);
    // Without a file the ledger works in memory only and is never folded.
    if (file_.empty()) return "";
    if (entries_.size() > kMaxEntries) return fold();
    std::error_code ec;
    // The error code is not examined here; if the folder is missing, the stream fails and the
    // check below reports it.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    std::ofstream out(file_, std::ios::app);
    out << lineOf(e);
    out.flush();
    if (!out) return "cannot append to " + file_.string();
    return "";
}

// With 4001 entries, drop is 2001: those become one opening entry and 2000 stay, leaving 2001. The
// opening entry carries the dropped amounts' total, so sum() is unchanged, and takes the last
// dropped entry's number and balance, so the sequence runs on.
std::string SlotLedger::fold() {
    const size_t drop = entries_.size() - kKeptAfterFold;
    std::int64_t carried = 0;
    for (size_t i = 0; i < drop; ++i) carried += entries_[i].amount;
    LedgerEntry opening{entries_[drop - 1].seq, MoneyReason::Opening, carried,
                        entries_[drop - 1].balance, 0};
    std::vector<LedgerEntry> kept;
    kept.reserve(kKeptAfterFold + 1);
    kept.push_back(opening);
    kept.insert(kept.end(), entries_.begin() + std::ptrdiff_t(drop), entries_.end());
    entries_ = std::move(kept);
    std::string bytes;
    for (const auto& e : entries_) bytes += lineOf(e);
    return engine::writeFileAtomically(file_, bytes);
}

std::int64_t SlotLedger::sum() const {
    std::int64_t s = 0;
    for (const auto& e : entries_) s += e.amount;
    return s;
}

}  // namespace tarvolo::slots
