// The shared jackpot: every spin feeds a tenth of its bet to the game's pot on
// the ranking server; a five-wild spin wins the pot. Also the ranking buttons.
#include <cmath>
#include <optional>

#include "backend/app_settings.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "slots/ranking/jackpot_exchange.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"

namespace tarvolo::slots {

int SlotMachine::jackpotShare(double totalBet) { return int(std::trunc(totalBet * double(0.1f))); }

engine::RoutineHandle SlotMachine::SendJackpot(int addjp, bool isjp) {
    return startRoutine(sendJackpotRoutine(addjp, isjp));
}

engine::Routine SlotMachine::sendJackpotRoutine(int addjp, bool isjp) {
    std::string base =
        rankingBaseUrl.empty() ? AppSettings::current().get("rankingServer") : rankingBaseUrl;
    // Until the services' address is known (a headless test without them) there
    // is no server to ask: the pot reads as 0, as for any failed exchange.
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        // A won pot is not given up for want of an answer: the claim stays open.
        if (!isjp) ApplyJackpotReply("", isjp);
        co_return;
    }
    std::shared_ptr<JackpotPost> post = postJackpot(base, gameID, addjp, isjp);
    if (!post->isDone()) {
        // A named awaiter: GCC 12 mishandles lambda temporaries inside co_await.
        engine::PollEvery poll(0.1, [post] { return post->isDone(); });
        co_await poll;
    }
    if (!post->error().empty()) {
        engine::logWarning("jackpot exchange failed: " + post->error());
        if (isjp) co_return;
    }
    ApplyJackpotReply(post->text(), isjp);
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
    if (isjp) {
        jackpotPending_ = false;
        // The win shown is what is paid: the spin's own win plus the pot. It is
        // also the stake a risk game after it starts from.
        if (spin_.id == jackpotSpin_) SetWin(jackpotSpinWin_ + jackpot);
        changeMoney(jackpot, MoneyReason::Jackpot, jackpotSpin_);
        jackpot = 0;
    }
    if (auto* l = labelJackpot.get())
        l->text =
            "<color=yellow>JACKPOT:</color> " + engine::Culture::current().format(jackpot, "#,##0");
}

void SlotMachine::GetRank() {
    // Without a ranking panel the main game stays: hiding it would leave the player nothing.
    if (!ranking) return;
    fire(mainGame, "Hide");
    fire(ranking, "Show");
    links::rankingPost("getrank");
}

void SlotMachine::CloseRank() {
    fire(ranking, "Hide");
    fire(mainGame, "Show");
}

}  // namespace tarvolo::slots
