#pragma once
// Fraud checks over players' records and activity logs, as pure functions so they can
// be tested on a small table: a balance that its logged credits and debits do not
// explain, and an earning rate far above everyone else's.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace admin {

struct LedgerInput {
    std::string uid, email;
    double recordPoints = 0;
    int64_t recordTokens = 0;
    // Activity lines as (time key "yyyy-MM-dd HH:mm:ss" or any text that sorts by time, text).
    std::vector<std::pair<std::string, std::string>> log;
    // Cash-out requests as ("yyyy-MM-dd", amount label such as "$5"); each debits
    // 1000 points per dollar at the end of its day, whatever became of it.
    std::vector<std::pair<std::string, std::string>> cashouts;
    // Points a screen-out pays (the surveyScreenoutPayout switch).
    int64_t screenoutPayout = 0;
};

struct LedgerTotals {
    int64_t tokens = 0;
    double points = 0;
    double pointsEarned = 0;  // credits only (surveys, screen-outs, redemptions)
    int activeDays = 0;       // distinct days with a logged line
};

struct FraudFlag {
    std::string uid, email, reason;
};

// Replays the log: "reward tokens R ..." credits R tokens; "Redeem Points : P Tokens : T ..."
// leaves P points and T tokens; "survey_completed : Points : X" credits X points; a
// screen-out line credits the payout; each cash-out debits its points.
LedgerTotals replayLedger(const LedgerInput& player);

// Players whose record holds other balances than their log adds up to (points within 0.01).
std::vector<FraudFlag> balanceMismatches(const std::vector<LedgerInput>& players);

// Players earning more points per active day than `factor` times the median of those who
// earn anything, and at least `floorPerDay`; needs three earning players to judge.
std::vector<FraudFlag> earningOutliers(const std::vector<LedgerInput>& players, double factor = 5,
                                       double floorPerDay = 100);

// The dollars of an amount label ("$20" -> 20); 0 when it is not one.
double dollarsOf(const std::string& amountLabel);

}  // namespace admin
