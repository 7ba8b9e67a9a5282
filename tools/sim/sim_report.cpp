/*
 * Turns the sums of one simulation run into report.json, par_sheet.md and two PNG charts.
 * reportJson computes the figures, and parSheet calls it and reads most of its numbers back by key
 * and type, so a key renamed or a number stored as another type in reportJson makes parSheet
 * throw. The charts skip the JSON and read the SimResult directly, with the same ratio and
 * momentsOf helpers. writeReport ties it together: it makes the folder, then writes the four
 * outputs in turn and stops at the first failure.
 */
#include "tools/sim/sim_report.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "slots/pay_data.h"

namespace tarvolo::sim {

namespace json = boost::json;

// Two-sided normal quantiles: 1.96 leaves 2.5 % in each tail. The argument picks a step and is not
// interpolated, so anything below 0.95 gets the 90 % value.
double zOf(double confidence) {
    if (confidence >= 0.99) return 2.5758293035489004;
    if (confidence >= 0.95) return 1.959963984540054;
    return 1.6448536269514722;
}

// Exact binomial interval for k events in n trials, taken from the inverse incomplete beta
// function with half of alpha in each tail. k must lie in 0..n. The ends k == 0 and k == n are
// answered directly because a beta parameter would be 0 there, and no trials give the whole range
// 0 to 1. Example: k = 0, n = 100 at 95 % gives 0 to about 0.0362.
std::pair<double, double> clopperPearson(long long k, long long n, double confidence) {
    if (n <= 0) return {0, 1};
    double alpha = 1 - confidence;
    double lo = k == 0 ? 0 : boost::math::ibeta_inv(double(k), double(n - k + 1), alpha / 2);
    double hi = k == n ? 1 : boost::math::ibeta_inv(double(k + 1), double(n - k), 1 - alpha / 2);
    return {lo, hi};
}

namespace {

// Mean and sample standard deviation per paid game. The deviation is set against the RTP in
// interval and drawConvergence, so the observations must be wins in multiples of the bet, not
// coins.
struct Moments {
    double mean = 0, sd = 0;
};

// Sample variance from running sums, with n - 1 as the divisor. Observations 0, 0 and 3 have sumX
// 3 and sumX2 9, so the mean is 1, the variance (9 - 3) / 2 = 3 and sd about 1.732. A single game
// gives sd 0.
Moments momentsOf(const ObservationSums& s) {
    Moments m;
    if (s.games <= 0) return m;
    long double n = s.games;
    long double mean = s.sumX / n;
    long double var = s.games > 1 ? (s.sumX2 - n * mean * mean) / (n - 1) : 0;
    m.mean = double(mean);
    // The subtraction above can round to slightly below zero when the wins are nearly equal; the
    // test keeps sqrt from returning NaN.
    m.sd = var > 0 ? double(std::sqrt(var)) : 0;
    return m;
}

// An empty denominator gives 0, which looks like a measured zero; callers that must tell the two
// apart wrap the result in orNull.
double ratio(long long a, long long b) { return b > 0 ? double(a) / double(b) : 0; }

// A null in the report marks a figure the data cannot support. Both arguments are evaluated before
// the call, so v is computed even when ok is false.
json::value orNull(bool ok, double v) { return ok ? json::value(v) : json::value(nullptr); }

// Normal approximation around the coin RTP: half width z * sd / sqrt(games). With sd 6 and
// 1,000,000 games at 95 % it is 1.96 * 6 / 1000 = 0.01176, or about 1.18 percentage points each
// way. It needs two games, and the low end is not clamped, so a short run can give a negative one.
json::object interval(const ObservationSums& s, double confidence) {
    Moments m = momentsOf(s);
    double rtp = ratio(s.totalWin, s.totalBet);
    double half = s.games > 1 ? zOf(confidence) * m.sd / std::sqrt(double(s.games)) : 0;
    json::object o;
    o["low"] = orNull(s.games > 1, rtp - half);
    o["high"] = orNull(s.games > 1, rtp + half);
    return o;
}

// Frequency of an event as "1 in X", with n the number of paid games: 4 events in 1000 games give
// oneIn 250.
json::object trigger(long long k, long long n) {
    json::object o;
    o["count"] = k;
    // The max only keeps the division defined for k == 0, where orNull throws the quotient away.
    o["oneIn"] = orNull(k > 0, double(n) / double(std::max<long long>(k, 1)));
    auto [lo, hi] = clopperPearson(k, n, 0.95);
    // The interval of "1 in X" is the reciprocal of the proportion's.
    o["oneIn95Low"] = orNull(n > 0 && hi > 0, 1 / hi);
    // The ends swap under the reciprocal: the high proportion gives the low X. With no events lo
    // is 0 and X has no upper limit, so this end is null while oneIn95Low still holds a bound.
    o["oneIn95High"] = orNull(n > 0 && lo > 0, 1 / lo);
    return o;
}

// Figures for the games played under one pay-out table. A table that saw no games gets nulls here,
// whereas the overall figures in reportJson read 0.
json::object tierSummary(const ObservationSums& s) {
    json::object o;
    Moments m = momentsOf(s);
    o["paidGames"] = s.games;
    o["spins"] = s.spins;
    o["bet"] = s.totalBet;
    o["win"] = s.totalWin;
    o["rtp"] = orNull(s.games > 0, ratio(s.totalWin, s.totalBet));
    o["confidence95"] = interval(s, 0.95);
    o["hitFrequency"] = orNull(s.games > 0, ratio(s.hits, s.games));
    o["sdPerPaidGame"] = orNull(s.games > 1, m.sd);
    return o;
}

// Zero or less reads as not played, matching the colourGuesses > 0 test in SimMachine::spin.
std::string riskText(int guesses) {
    if (guesses <= 0) return "not played: every win is collected at once";
    return fmt::format(
        "played after every paid win with no free spins pending: guess red {} "
        "time{} (52 cards, 26 red), then collect",
        guesses, guesses == 1 ? "" : "s");
}

// SimMachine records the bonus trigger and delays the next spin for it but adds no money, so the
// RTP holds nothing from the wheel.
const char* kWheelText =
    "excluded: three bonus symbols open the reward game's prize wheel, whose tokens are not "
    "slot coins; its triggers are counted";
// No coins are paid for the booster itself, but SimMachine passes its state to allowancesFor, so
// it can still bear on the spins that start before it ends.
const char* kBoosterText =
    "the booster doubles experience for 120 s of game time and pays no coins";
// Follows soloPot in SimMachine: a total bet of 95 feeds 9 coins, since 9.5 is truncated, and a
// win sets the pot back to 0.
const char* kJackpotText =
    "a solo pot: every spin feeds a tenth of its total bet (truncated) to the pot, a five-wild "
    "line wins all of it";

}  // namespace

// Members keep the order in which they are inserted, so the order of the assignments is the order
// in report.json, and also the order of the strategy lines in the par sheet.
json::object reportJson(const SimResult& r, const SimGame& game) {
    const SimOptions& o = r.options;
    const ObservationSums& s = r.all;
    double lineBet = double(slots::PayData::betline[o.betIndex]);
    json::object j;
    j["game"] = game.name;
    j["tier"] = tierName(o.tier);
    j["seed"] = o.seed;
    j["complete"] = !r.interrupted;
    j["paidGames"] = s.games;
    j["paidGamesAsked"] = o.games;
    j["spins"] = s.spins;
    j["freeSpins"] = s.freeSpinsPlayed;
    j["lines"] = o.lines;
    j["betIndex"] = o.betIndex;
    // Rounded to an integer type on purpose: parSheet reads lineBet and totalBet with as_int64,
    // which throws on a double.
    j["lineBet"] = std::llround(lineBet);
    j["totalBet"] = std::llround(lineBet * o.lines);
    j["blockGames"] = o.blockGames;
    j["sessionGames"] = o.sessionGames;
    json::object strategy;
    strategy["bonusWheel"] = kWheelText;
    strategy["riskGame"] = riskText(o.riskGuesses);
    strategy["jackpot"] = kJackpotText;
    strategy["booster"] = kBoosterText;
    j["strategy"] = std::move(strategy);

    json::object totals;
    totals["bet"] = s.totalBet;
    totals["win"] = s.totalWin;
    // The component names share this object with "bet" and "win", and the next one with "overall";
    // a component of the same name would overwrite that member.
    for (int i = 0; i < kComponents; ++i) totals[kComponentNames[i]] = s.parts[i];
    j["totals"] = std::move(totals);
    json::object rtp;
    rtp["overall"] = ratio(s.totalWin, s.totalBet);
    // Each part is divided by the whole bet, not by its own share of it, so the parts can be added
    // up to compare with the overall RTP.
    for (int i = 0; i < kComponents; ++i) rtp[kComponentNames[i]] = ratio(s.parts[i], s.totalBet);
    j["rtp"] = std::move(rtp);
    json::object conf;
    conf["90"] = interval(s, 0.90);
    conf["95"] = interval(s, 0.95);
    conf["99"] = interval(s, 0.99);
    j["confidence"] = std::move(conf);

    Moments m = momentsOf(s);
    // Two different bases: this one counts paid games, each with its free spins as one
    // observation, and the next one counts single spins.
    j["hitFrequency"] = ratio(s.hits, s.games);
    j["spinHitFrequency"] = ratio(s.spinHits, s.spins);
    j["sdPerPaidGame"] = m.sd;
    // Half width of the 90 % range for one paid game: sd 6 gives about 9.87 times the bet.
    j["volatilityIndex"] = zOf(0.90) * m.sd;

    json::object triggers;
    // All five use paid games as the base, including the retrigger, which happens during free
    // spins.
    triggers["freeSpins"] = trigger(s.freeSpinTriggers, s.games);
    triggers["retrigger"] = trigger(s.retriggers, s.games);
    triggers["bonus"] = trigger(s.bonusTriggers, s.games);
    triggers["jackpot"] = trigger(s.jackpotTriggers, s.games);
    triggers["booster"] = trigger(s.boosterTriggers, s.games);
    j["triggers"] = std::move(triggers);
    j["averageFreeSpinsPerSeries"] =
        orNull(s.freeSpinTriggers > 0, ratio(s.freeSpinsPlayed, s.freeSpinTriggers));

    json::object big;
    big["win"] = s.biggestWin;
    // A multiple of the total bet, not of the line bet: 4500 coins at 9 lines of 10 are 50.
    big["timesBet"] = ratio(s.biggestWin, std::llround(lineBet * o.lines));
    big["paidGame"] = s.biggestWinGame;
    j["biggestWin"] = std::move(big);

    json::object buckets;
    for (int i = 0; i < kBuckets; ++i) {
        json::object b;
        b["count"] = s.buckets[i];
        b["share"] = ratio(s.buckets[i], s.games);
        buckets[kBucketNames[i]] = std::move(b);
    }
    j["winBuckets"] = std::move(buckets);

    // At most 256 points, taken at fixed block numbers.
    json::array conv;
    size_t n = r.convergence.size();
    // The step is n / 256 rounded up, and at least 1. For n = 1000 it is 4, which takes blocks 0,
    // 4, ... 996.
    size_t step = std::max<size_t>(1, (n + 255) / 256);
    for (size_t i = 0; i < n; ++i) {
        // The last block is kept even off the step (999 in that example), so the curve in the
        // report ends at the run's last point.
        if (i % step != 0 && i + 1 != n) continue;
        conv.push_back(json::array{r.convergence[i].first, r.convergence[i].second});
    }
    j["convergence"] = std::move(conv);

    json::object tiers;
    // The indexes are those of SpinRecord::tierTable, 0 first-play, 1 beginner and 2 regular.
    // parSheet looks the tiers up by these three names.
    tiers["first-play"] = tierSummary(r.byTable[0]);
    tiers["beginner"] = tierSummary(r.byTable[1]);
    tiers["regular"] = tierSummary(r.byTable[2]);
    j["tiers"] = std::move(tiers);
    return j;
}

namespace {

// Appends v at the current position: the caller has already written the indentation and key, and
// adds the comma and newline afterwards. Only the inner lines and the closing bracket are padded,
// by two spaces a level. Doubles must be finite, since fmt writes infinity and NaN as words that
// JSON does not have.
void pretty(std::string& out, const json::value& v, int indent) {
    std::string pad(size_t(indent) * 2, ' ');
    if (v.is_object()) {
        const auto& o = v.get_object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        size_t i = 0;
        for (const auto& kv : o) {
            // The key goes through serialize as a string value to get its quotes and escapes.
            out += pad + "  " + json::serialize(json::value(kv.key())) + ": ";
            pretty(out, kv.value(), indent + 1);
            out += ++i < o.size() ? ",\n" : "\n";
        }
        out += pad + "}";
    } else if (v.is_array()) {
        const auto& a = v.get_array();
        // Arrays of scalars stay on one line (the convergence points).
        bool flat = std::all_of(a.begin(), a.end(), [](const json::value& e) {
            // An element blocks the one-line form if it is an object, or an array whose first
            // element is itself an object or array. Pairs such as [[1000, 0.95], [2000, 0.96]]
            // therefore stay on one line, and an empty array comes out as [].
            return !e.is_object() &&
                   !(e.is_array() && !e.get_array().empty() && e.get_array()[0].is_structured());
        });
        if (flat) {
            out += "[";
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) out += ", ";
                pretty(out, a[i], indent + 1);
            }
            out += "]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < a.size(); ++i) {
            out += pad + "  ";
            pretty(out, a[i], indent + 1);
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += pad + "]";
    } else if (v.is_double()) {
        // The shortest text that reads back the same number.
        out += fmt::format("{}", v.get_double());
    } else {
        // Strings, integers, booleans and null have no layout of their own.
        out += json::serialize(v);
    }
}

std::string pct(double v) { return fmt::format("{:.4f} %", v * 100); }
// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
// before the 2 (six left) and one before the 5 (three left). The sign is added at the end so that
// it does not count as a digit.
std::string grouped(long long v) {
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}
// Makes the three middle cells of a table row from a trigger object; the caller supplies the outer
// bars.
std::string oneIn(const json::object& t) {
    auto text = [](const json::value& v) {
        return v.is_null() ? std::string("-") : fmt::format("{:.1f}", v.as_double());
    };
    // Without an event only the lower bound is known. For 0 in 100 games the row reads "0 | never
    // | more than 1 in 27.6".
    if (t.at("count").as_int64() == 0)
        return fmt::format("0 | never | more than 1 in {}", text(t.at("oneIn95Low")));
    return fmt::format("{} | 1 in {} | {} to {}", t.at("count").as_int64(), text(t.at("oneIn")),
                       text(t.at("oneIn95Low")), text(t.at("oneIn95High")));
}

}  // namespace

std::string prettyJson(const json::value& value) {
    std::string out;
    pretty(out, value, 0);
    out += "\n";
    return out;
}

// Builds the Markdown sheet line by line. The blank lines are part of the syntax: they separate
// the tables, headings and lists from the text around them.
std::string parSheet(const SimResult& r, const SimGame& game, const std::string& command) {
    json::object j = reportJson(r, game);
    const ObservationSums& s = r.all;
    std::string md;
    auto add = [&](const std::string& line) { md += line + "\n"; };
    add(fmt::format("# Par sheet: {}", game.name));
    add("");
    add("Made by:");
    add("");
    // Four spaces make the command a code block; it has to be a single line, as a second one would
    // fall outside the block.
    add("    " + command);
    add("");
    add(fmt::format(
        "{} paid games ({} spins with {} free spins), tier {}, {} lines at a line bet "
        "of {} (total bet {}), seed {}{}.",
        grouped(s.games), grouped(s.spins), grouped(s.freeSpinsPlayed), tierName(r.options.tier),
        r.options.lines, grouped(j.at("lineBet").as_int64()), grouped(j.at("totalBet").as_int64()),
        r.options.seed, r.interrupted ? ", interrupted before the end" : ""));
    add("");
    add("An observation is one paid game together with the free spins it triggers; the "
        "confidence intervals, the standard deviation and the win buckets are over "
        "observations.");
    add("");
    add("## Return to player");
    add("");
    add("| Part | Coins | RTP |");
    add("|---|---:|---:|");
    add(fmt::format("| **all** | {} | **{}** |", grouped(s.totalWin),
                    pct(j.at("rtp").at("overall").as_double())));
    // The max in the share turns a run without bets into 0 % instead of a division by zero.
    for (int i = 0; i < kComponents; ++i)
        add(fmt::format("| {} | {} | {} |", kComponentNames[i], grouped(s.parts[i]),
                        pct(double(s.parts[i]) / double(std::max<long long>(1, s.totalBet)))));
    add(fmt::format("| total bet | {} | |", grouped(s.totalBet)));
    add("");
    add("| Confidence | Low | High |");
    add("|---|---:|---:|");
    // These strings are the keys under "confidence" in reportJson, and at() throws for one that is
    // not there.
    for (const char* level : {"90", "95", "99"}) {
        const auto& c = j.at("confidence").at(level).as_object();
        auto text = [](const json::value& v) {
            return v.is_null() ? std::string("-") : pct(v.as_double());
        };
        add(fmt::format("| {} % | {} | {} |", level, text(c.at("low")), text(c.at("high"))));
    }
    add("");
    add("## Volatility");
    add("");
    add("| Figure | Value |");
    add("|---|---:|");
    add(fmt::format("| hit frequency (paid games that win) | {} |",
                    pct(j.at("hitFrequency").as_double())));
    add(fmt::format("| hit frequency (all spins) | {} |",
                    pct(j.at("spinHitFrequency").as_double())));
    add(fmt::format("| standard deviation per paid game (x bet) | {:.4f} |",
                    j.at("sdPerPaidGame").as_double()));
    // The 1.645 in the label is the rounded zOf(0.90) that reportJson multiplies by, so the two
    // have to change together.
    add(fmt::format("| volatility index (1.645 x SD) | {:.4f} |",
                    j.at("volatilityIndex").as_double()));
    add(fmt::format("| biggest win | {} ({:.1f} x bet, paid game {}) |", grouped(s.biggestWin),
                    j.at("biggestWin").at("timesBet").as_double(), s.biggestWinGame));
    add("");
    add("## Features");
    add("");
    add("| Trigger (per paid game) | Count | Frequency | 95 % interval (Clopper-Pearson) |");
    add("|---|---:|---:|---:|");
    const auto& t = j.at("triggers").as_object();
    add("| free spins | " + oneIn(t.at("freeSpins").as_object()) + " |");
    add("| free-spin retrigger | " + oneIn(t.at("retrigger").as_object()) + " |");
    add("| bonus (prize wheel) | " + oneIn(t.at("bonus").as_object()) + " |");
    add("| jackpot (five wilds) | " + oneIn(t.at("jackpot").as_object()) + " |");
    add("| booster | " + oneIn(t.at("booster").as_object()) + " |");
    add("");
    add("Strategy and models:");
    add("");
    for (const auto& kv : j.at("strategy").as_object())
        add(fmt::format("- {}: {}", std::string(kv.key()), kv.value().as_string().c_str()));
    add("");
    add("## Win buckets");
    add("");
    add("| Win (x bet) | Paid games | Share |");
    add("|---|---:|---:|");
    for (int i = 0; i < kBuckets; ++i)
        add(fmt::format("| {} | {} | {} |", kBucketNames[i], grouped(s.buckets[i]),
                        pct(double(s.buckets[i]) / double(std::max<long long>(1, s.games)))));
    add("");
    add("## By table in force");
    add("");
    add("| Table | Paid games | RTP | 95 % interval | Hit frequency |");
    add("|---|---:|---:|---:|---:|");
    for (const char* tier : {"first-play", "beginner", "regular"}) {
        const auto& x = j.at("tiers").at(tier).as_object();
        // A table that was never in force has only nulls to show, so its row is left out.
        if (x.at("paidGames").as_int64() == 0) continue;
        const auto& c = x.at("confidence95").as_object();
        auto text = [](const json::value& v) {
            return v.is_null() ? std::string("-") : pct(v.as_double());
        };
        add(fmt::format("| {} | {} | {} | {} to {} | {} |", tier,
                        grouped(x.at("paidGames").as_int64()), text(x.at("rtp")), text(c.at("low")),
                        text(c.at("high")), text(x.at("hitFrequency"))));
    }
    add("");
    // The image links are relative and must match the file names writeReport gives the charts in
    // the same folder.
    add("![RTP convergence](convergence.png)");
    add("");
    add("![Win buckets](win_buckets.png)");
    return md;
}

namespace {

// Owns a cairo surface and the context that draws on it, and frees both in the destructor. It must
// not be copied, because both copies would then release the same handles.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Canvas(int w, int h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        // A new ARGB32 image is transparent, so the white background has to be painted before
        // anything else.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    bool save(const std::string& file, std::string& error) {
        cairo_surface_flush(surface);
        // Cairo reports a surface it could not create through the surface's status rather than a
        // null pointer, so that failure also ends up here as a failed write.
        if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
            error = "cannot write " + file;
            return false;
        }
        return true;
    }
    // x is the left edge and y the baseline of the text. The call leaves its dark colour and font
    // on the context, so a caller must set its own colour again before drawing shapes.
    void text(double x, double y, const std::string& s, double size = 12) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, s.c_str());
    }
};

// The margins leave a plot area of 700 by 380 pixels for both charts.
constexpr int kW = 800, kH = 480, kLeft = 80, kRight = 20, kTop = 40, kBottom = 60;

}  // namespace

// Plots the running RTP against paid games. The vertical range must be settled first because X and
// Y capture it; then the band, the curve and the axes are painted in that order, later ones on
// top. The points have to be in ascending order of games, with the first above 0.
bool drawConvergence(const SimResult& r, const std::string& file, std::string& error) {
    Canvas c(kW, kH);
    const auto& pts = r.convergence;
    Moments m = momentsOf(r.all);
    double finalRtp = ratio(r.all.totalWin, r.all.totalBet);
    // Starting at the final RTP keeps the dashed line inside the range whatever the points are.
    double lo = finalRtp, hi = finalRtp;
    for (const auto& p : pts) {
        lo = std::min(lo, p.second);
        hi = std::max(hi, p.second);
    }
    if (!pts.empty()) {
        // The band at the first point sets the scale unless it is far wider than the data.
        double first = 1.96 * m.sd / std::sqrt(double(std::max<long long>(1, pts.front().first)));
        // The band is widest at the first point, so including it there keeps the whole band inside
        // the plot. With sd 6 and a first point at 10,000 games, first is 1.96 * 6 / 100 = 0.1176,
        // and a final RTP of 0.95 gives a range of at least 0.8324 to 1.0676.
        lo = std::min(lo, finalRtp - first);
        hi = std::max(hi, finalRtp + first);
    }
    // Y divides by hi - lo, so a flat range is opened by one percentage point each way.
    if (hi - lo < 1e-6) {
        lo -= 0.01;
        hi += 0.01;
    }
    double maxX = pts.empty() ? 1 : double(pts.back().first);
    // Games run from x = 80 at 0 to x = 780 at maxX. In Y the value is subtracted from hi because
    // cairo's y grows downwards: hi lands at 40 and lo at 420.
    auto X = [&](double g) { return kLeft + (kW - kLeft - kRight) * g / maxX; };
    auto Y = [&](double v) { return kTop + (kH - kTop - kBottom) * (hi - v) / (hi - lo); };
    // The 95 % band around the final RTP: +-1.96 SD / sqrt(n).
    if (!pts.empty()) {
        cairo_set_source_rgba(c.cr, 0.2, 0.5, 0.9, 0.25);
        cairo_move_to(c.cr, X(double(pts.front().first)),
                      Y(finalRtp + 1.96 * m.sd / std::sqrt(double(pts.front().first))));
        for (const auto& p : pts)
            cairo_line_to(c.cr, X(double(p.first)),
                          Y(finalRtp + 1.96 * m.sd / std::sqrt(double(p.first))));
        // Walking back along the lower edge turns the two curves into one closed outline that can
        // be filled.
        for (auto it = pts.rbegin(); it != pts.rend(); ++it)
            cairo_line_to(c.cr, X(double(it->first)),
                          Y(finalRtp - 1.96 * m.sd / std::sqrt(double(it->first))));
        cairo_close_path(c.cr);
        cairo_fill(c.cr);
        cairo_set_source_rgb(c.cr, 0.85, 0.2, 0.1);
        cairo_set_line_width(c.cr, 2);
        cairo_move_to(c.cr, X(double(pts.front().first)), Y(pts.front().second));
        for (const auto& p : pts) cairo_line_to(c.cr, X(double(p.first)), Y(p.second));
        cairo_stroke(c.cr);
    }
    // Axes, the final RTP and labels.
    cairo_set_source_rgb(c.cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(c.cr, 1);
    cairo_move_to(c.cr, kLeft, kTop);
    cairo_line_to(c.cr, kLeft, kH - kBottom);
    cairo_line_to(c.cr, kW - kRight, kH - kBottom);
    cairo_stroke(c.cr);
    // Cairo copies the dash pattern during the call, so the temporary array is enough.
    cairo_set_dash(c.cr, std::array<double, 2>{4, 4}.data(), 2, 0);
    cairo_move_to(c.cr, kLeft, Y(finalRtp));
    cairo_line_to(c.cr, kW - kRight, Y(finalRtp));
    cairo_stroke(c.cr);
    // Back to solid lines, since the dash setting stays on the context.
    cairo_set_dash(c.cr, nullptr, 0, 0);
    for (int i = 0; i <= 4; ++i) {
        double v = lo + (hi - lo) * i / 4;
        // Five labels from lo to hi; the 4 pixels lower the baseline so that the text is centred
        // on its value.
        c.text(8, Y(v) + 4, fmt::format("{:.2f} %", v * 100), 11);
    }
    c.text(kLeft, kH - kBottom + 20, "0", 11);
    c.text(kW - kRight - 120, kH - kBottom + 20, fmt::format("{} paid games", r.all.games), 11);
    c.text(kLeft, 24,
           fmt::format("RTP convergence, {} ({}): final {:.3f} %, band 95 %", r.options.game,
                       tierName(r.options.tier), finalRtp * 100),
           14);
    return c.save(file, error);
}

// One bar for each win bucket, its height on a log scale of the share of paid games. A bar twice
// as high is therefore not a share twice as big, which is why the share is printed above it.
bool drawBuckets(const SimResult& r, const std::string& file, std::string& error) {
    Canvas c(kW, kH);
    // A log scale from 1e-9 to 1: the rare big wins stay visible beside the many losses.
    constexpr double kDecades = 9;
    double slot = double(kW - kLeft - kRight) / kBuckets;
    for (int i = 0; i < kBuckets; ++i) {
        double share = ratio(r.all.buckets[i], r.all.games);
        // A share of 1 fills the height, and 0.001 gives (-3 + 9) / 9 = 0.667, a bar of about 253
        // pixels. The clamp flattens shares below 1e-9, and an empty bucket skips log10, which
        // would be minus infinity.
        double level =
            share > 0 ? std::clamp((std::log10(share) + kDecades) / kDecades, 0.0, 1.0) : 0;
        double h = (kH - kTop - kBottom) * level;
        // Set on every turn because text() changes the colour for the labels.
        cairo_set_source_rgb(c.cr, 0.25, 0.55, 0.35);
        // The rectangle is given by its top left corner, hence the subtraction of h. The bar is 16
        // pixels narrower than its slot, so the slot must stay wider than that if buckets are
        // added.
        cairo_rectangle(c.cr, kLeft + slot * i + 8, kH - kBottom - h, slot - 16, h);
        cairo_fill(c.cr);
        c.text(kLeft + slot * i + 10, kH - kBottom + 20, kBucketNames[i], 12);
        c.text(kLeft + slot * i + 10, kH - kBottom - h - 6,
               share > 0 ? fmt::format("{:.4g} %", share * 100) : std::string("none"), 11);
    }
    cairo_set_source_rgb(c.cr, 0.2, 0.2, 0.2);
    cairo_move_to(c.cr, kLeft, kH - kBottom);
    cairo_line_to(c.cr, kW - kRight, kH - kBottom);
    cairo_stroke(c.cr);
    c.text(kLeft, 24,
           fmt::format("Win per paid game in multiples of the bet, {} (share, log scale)",
                       r.options.game),
           14);
    return c.save(file, error);
}

// Returns false with error set at the first output that fails; those written before it stay in the
// folder. An existing folder is accepted and its old files of the same names are replaced.
bool writeReport(const SimResult& result, const SimGame& game, const std::string& dir,
                 const std::string& command, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir + ": " + ec.message();
        return false;
    }
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a failure such as a full disk shows in the test below;
        // testing before the close could miss it.
        out.close();
        if (!out) {
            error = "cannot write " + (std::filesystem::path(dir) / name).string();
            return false;
        }
        return true;
    };
    if (!write("report.json", prettyJson(reportJson(result, game)))) return false;
    if (!write("par_sheet.md", parSheet(result, game, command))) return false;
    if (!drawConvergence(result, (std::filesystem::path(dir) / "convergence.png").string(), error))
        return false;
    return drawBuckets(result, (std::filesystem::path(dir) / "win_buckets.png").string(), error);
}

}  // namespace tarvolo::sim
