/*
 * Rebuilds what a player's balances should be from logged lines and cash-outs, then looks for
 * players whose figures stand out. Both checks run replayLedger on one player at a time:
 * balanceMismatches sets the resulting balances against the stored record, while earningOutliers
 * turns the credits into a rate per active day and compares it with the median of the group.
 * Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "server/admin/fraud_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

namespace admin {

namespace {
bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The number right after `label` in `text` (from `from` on); nullopt when absent.
std::optional<double> numberAfter(const std::string& text, std::string_view label,
                                  size_t from = 0) {
    size_t at = text.find(label, from);
    if (at == std::string::npos) return std::nullopt;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    // No digits after the label leaves end at start. strtod also accepts "inf" and "nan", which
    // would spoil every later sum, so they count as absent.
    if (end == start || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string fmt(double v) {
    // The stream's default of 6 digits would print 1234567.5 as 1.23457e+06 in a flag's reason.
    std::ostringstream out;
    out.precision(12);
    out << v;
    return out.str();
}
}  // namespace

double dollarsOf(const std::string& label) {
    if (label.size() < 2 || label[0] != '$') return 0;
    char* end = nullptr;
    double v = std::strtod(label.c_str() + 1, &end);
    // The number must run to the end of the label: "$20" gives 20, while "$20 card" and "$-5" give
    // 0.
    return (*end == '\0' && std::isfinite(v) && v > 0) ? v : 0;
}

LedgerTotals replayLedger(const LedgerInput& p) {
    // Cash-outs are placed at the end of their day, after that day's lines.
    std::vector<std::pair<std::string, std::string>> events = p.log;
    // The byte 0x7f sorts after any digit, so "2024-01-05 \x7f" follows "2024-01-05 23:59:59" yet
    // precedes the next day. The leading 0x01 in the text tells a cash-out from a logged line in
    // the loop below.
    for (auto& [day, amount] : p.cashouts) events.push_back({day + " \x7f", "\x01" + amount});
    // Lines with the same time must keep their logged order, because a redeem line overwrites the
    // balances that earlier lines built up.
    std::stable_sort(events.begin(), events.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    LedgerTotals t;
    std::set<std::string> days;
    for (auto& [when, text] : events) {
        if (!text.empty() && text[0] == '\x01') {
            // "$5" takes off 5000 points. The balance may go below zero, and skipping the rest
            // keeps a cash-out from counting as an active day.
            t.points -= dollarsOf(text.substr(1)) * 1000;
            continue;
        }
        days.insert(when.substr(0, 10));
        if (startsWith(text, "reward tokens ")) {
            if (auto r = numberAfter(text, "reward tokens ")) t.tokens += static_cast<int64_t>(*r);
        } else if (startsWith(text, "Redeem Points : ")) {
            auto points = numberAfter(text, "Redeem Points : ");
            auto tokens = numberAfter(text, " Tokens : ");
            if (points) {
                // A redeem line states the new balance, so only a rise is earned: from 300 points,
                // a line with 500 adds 200 to pointsEarned, and one with 100 adds nothing.
                if (*points > t.points) t.pointsEarned += *points - t.points;
                t.points = *points;
            }
            if (tokens) t.tokens = static_cast<int64_t>(*tokens);
        } else if (startsWith(text, "survey_completed : Points : ")) {
            if (auto x = numberAfter(text, "survey_completed : Points : ")) {
                t.points += *x;
                t.pointsEarned += *x;
            }
        } else if (startsWith(text, "Survey_User_Not_Eligible : ")) {
            t.points += static_cast<double>(p.screenoutPayout);
            t.pointsEarned += static_cast<double>(p.screenoutPayout);
        }
    }
    t.activeDays = static_cast<int>(days.size());
    return t;
}

std::vector<FraudFlag> balanceMismatches(const std::vector<LedgerInput>& players) {
    std::vector<FraudFlag> out;
    for (auto& p : players) {
        auto t = replayLedger(p);
        std::string why;
        if (t.tokens != p.recordTokens)
            why = "tokens: record " + std::to_string(p.recordTokens) + ", log " +
                  std::to_string(t.tokens);
        // The extra 1e-9 absorbs binary rounding, so a difference of 0.01 itself is not flagged.
        // Tokens are integers and must match exactly.
        if (std::fabs(t.points - p.recordPoints) > 0.01 + 1e-9) {
            if (!why.empty()) why += "; ";
            why += "points: record " + fmt(p.recordPoints) + ", log " + fmt(t.points);
        }
        if (!why.empty()) out.push_back({p.uid, p.email, why});
    }
    return out;
}

std::vector<FraudFlag> earningOutliers(const std::vector<LedgerInput>& players, double factor,
                                       double floorPerDay) {
    std::vector<std::pair<const LedgerInput*, double>> rates;
    for (auto& p : players) {
        auto t = replayLedger(p);
        // Players without earnings would pull the median down and make ordinary earners look
        // extreme.
        if (t.pointsEarned <= 0) continue;
        rates.push_back({&p, t.pointsEarned / std::max(1, t.activeDays)});
    }
    std::vector<FraudFlag> out;
    if (rates.size() < 3) return out;
    std::vector<double> sorted;
    for (auto& r : rates) sorted.push_back(r.second);
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    // Rates 40, 60, 100 and 900 give a median of (60 + 100) / 2 = 80. With factor 5 the limit is
    // 400, so only 900 is flagged, being also above the default floor of 100.
    double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    for (auto& [p, rate] : rates)
        if (rate > factor * median && rate >= floorPerDay)
            out.push_back({p->uid, p->email,
                           "earns " + fmt(std::round(rate * 100) / 100) +
                               " points a day; the median player " +
                               fmt(std::round(median * 100) / 100)});
    return out;
}

}  // namespace admin
