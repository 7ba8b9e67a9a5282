// The shared jackpot: every spin feeds a tenth of its bet to the game's pot on
// the ranking server; a five-wild spin wins the pot. Also the ranking buttons.
#include <algorithm>
#include <cmath>
#include <optional>

#include "backend/app_settings.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "slots/ranking/jackpot_claims.h"
#include "slots/ranking/jackpot_exchange.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/slot_prefs.h"

namespace tarvolo::slots {

int SlotMachine::jackpotShare(double totalBet) { return int(std::trunc(totalBet * double(0.1f))); }

std::string SlotMachine::jackpotBase() const {
    std::string base =
        rankingBaseUrl.empty() ? AppSettings::current().get("rankingServer") : rankingBaseUrl;
    // Until the services' address is known (a headless test without them) there is no server.
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) return "";
    return base;
}

engine::RoutineHandle SlotMachine::SendJackpot(int addjp, bool isjp) {
    if (isjp) {
        claimJackpot(spin_.id, lastWin);
        return {};
    }
    return startRoutine(sendJackpotRoutine(addjp, isjp));
}

engine::Routine SlotMachine::sendJackpotRoutine(int addjp, bool isjp) {
    std::string base = jackpotBase();
    if (base.empty()) {
        ApplyJackpotReply("", isjp);
        co_return;
    }
    std::shared_ptr<JackpotPost> post = postJackpot(base, gameID, addjp, isjp);
    if (!post->isDone()) {
        // A named awaiter: GCC 12 mishandles lambda temporaries inside co_await.
        engine::PollEvery poll(0.1, [post] { return post->isDone(); });
        co_await poll;
    }
    if (!post->error().empty()) engine::logWarning("jackpot exchange failed: " + post->error());
    ApplyJackpotReply(post->text(), isjp);
}

void SlotMachine::claimJackpot(std::int64_t spin, double spinWin) {
    JackpotClaim claim{newJackpotClaimId(), gameID, spin};
    // On the device before it is sent: a claim survives leaving and quitting.
    auto claims = storedJackpotClaims();
    claims.push_back(claim);
    storeJackpotClaims(claims);
    prefs::save();
    jackpotPending_ = true;
    jackpotSpin_ = spin;
    jackpotSpinWin_ = spinWin;
    startRoutine(claimRoutine(claim));
}

void SlotMachine::resumeJackpotClaims() {
    auto claims = storedJackpotClaims();
    // A claim whose pot the ledger already holds was answered; only the stored
    // list missed its last save.
    std::erase_if(claims, [this](const JackpotClaim& c) {
        for (const auto& e : ledger.entries())
            if (e.reason == MoneyReason::Jackpot && e.spin == c.spin) return true;
        return false;
    });
    storeJackpotClaims(claims);
    for (const auto& c : claims) startRoutine(claimRoutine(c));
}

engine::Routine SlotMachine::claimRoutine(JackpotClaim claim) {
    double retry = 2;
    for (;;) {
        std::string base = jackpotBase();
        if (!base.empty()) {
            std::shared_ptr<JackpotPost> post =
                postJackpot(base, claim.game, 0, true, claim.claimId);
            if (!post->isDone()) {
                engine::PollEvery poll(0.1, [post] { return post->isDone(); });
                co_await poll;
            }
            auto pot = post->error().empty() ? potFromReply(post->text()) : std::nullopt;
            if (pot) {
                answerJackpotClaim(claim.claimId, *pot);
                co_return;
            }
            engine::logWarning("jackpot claim " + claim.claimId + " unanswered (" +
                               (post->error().empty()
                                    ? "reply \"" + post->text().substr(0, 40) + "\""
                                    : post->error()) +
                               "); it is sent again");
        }
        co_await engine::WaitForSeconds{retry};
        retry = std::min(retry * 2, 60.0);
    }
}

void SlotMachine::answerJackpotClaim(const std::string& claimId, double pot) {
    auto claims = storedJackpotClaims();
    auto it = std::find_if(claims.begin(), claims.end(),
                           [&](const JackpotClaim& c) { return c.claimId == claimId; });
    // Answered already (another routine of the same claim): it pays once.
    if (it == claims.end()) return;
    const JackpotClaim claim = *it;
    claims.erase(it);
    storeJackpotClaims(claims);
    if (claim.spin == jackpotSpin_) jackpotPending_ = false;
    payJackpot(pot, claim.spin);
}

void SlotMachine::payJackpot(double pot, std::int64_t spin) {
    // The win shown is what is paid: the spin's own win plus the pot. It is also
    // the stake a risk game after it starts from.
    if (spin == jackpotSpin_ && spin_.id == spin) SetWin(jackpotSpinWin_ + pot);
    changeMoney(pot, MoneyReason::Jackpot, spin);
    jackpot = 0;
    showJackpot();
    if (pot > 0 && onJackpotPaid) onJackpotPaid(pot);
}

void SlotMachine::showJackpot() {
    if (auto* l = labelJackpot.get())
        l->text =
            "<color=yellow>JACKPOT:</color> " + engine::Culture::current().format(jackpot, "#,##0");
}

std::optional<double> SlotMachine::potFromReply(const std::string& reply) {
    auto v = engine::Culture::current().parseDouble(reply);
    if (!v) return std::nullopt;
    // Only a finite, non-negative pot within reason is money; a fraction of a coin is dropped.
    if (!std::isfinite(*v) || *v < 0 || *v > kMaxPot) return std::nullopt;
    return std::floor(*v);
}

void SlotMachine::ApplyJackpotReply(const std::string& reply, bool isjp) {
    jackpot = 0;
    if (auto pot = potFromReply(reply))
        jackpot = *pot;
    else if (!reply.empty())
        engine::logWarning("jackpot reply \"" + reply.substr(0, 40) +
                           "\" is no pot; it counts as 0");
    if (!isjp) {
        showJackpot();
        return;
    }
    // A win's answer settles the oldest open claim (or, with none, pays as it stands).
    auto claims = storedJackpotClaims();
    if (!claims.empty()) {
        answerJackpotClaim(claims.front().claimId, jackpot);
        return;
    }
    jackpotPending_ = false;
    payJackpot(jackpot, jackpotSpin_);
}

void SlotMachine::GetRank() {
    // Without a ranking panel the main game stays: hiding it would leave the player nothing.
    if (!ranking || !allows(SlotControl::Ranking)) return;
    fire(mainGame, "Hide");
    fire(ranking, "Show");
    links::rankingPost("getrank");
}

void SlotMachine::CloseRank() {
    fire(ranking, "Hide");
    fire(mainGame, "Show");
}

}  // namespace tarvolo::slots
