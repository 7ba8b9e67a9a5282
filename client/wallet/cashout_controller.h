#pragma once
// CashoutController: the cash-out panel. A request for one of four amounts is
// taken when the player has the points, has saved a PayPal e-mail and has not
// asked yet on this local day; it debits the points and stores the day's
// "Pending" record in one atomic update that the server applies now or not at
// all. Success shows only once the server holds it (a request whose reply was
// lost is recognised by its id in the record read back); otherwise the points
// come back and the player is told. When even the read-back fails, the request
// is withdrawn through the ordered queue of writes, so the server ends up
// holding what the device shows.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/media/audio.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class CashoutController : public engine::Cloneable<CashoutController> {
  public:
    engine::Ref<engine::GameObject> noPointsMsgPanel;
    engine::Ref<engine::GameObject> successMsgPanel;
    engine::Ref<engine::GameObject> errorDialog;
    engine::Ref<engine::GameObject> errorHistoryDialog;
    engine::Ref<engine::GameObject> loadingPanel;
    engine::AudioClipPtr cashoutClip;
    // Shown when a request could not be checked or stored; its text says why (our addition).
    engine::Ref<engine::GameObject> failedDialog;
    engine::Ref<engine::Text> failedTxt;

    void cashout5() { request(5000, "$5"); }
    void cashout10() { request(10000, "$10"); }
    void cashout20() { request(20000, "$20"); }
    void cashout50() { request(50000, "$50"); }

    // Reads the saved e-mail; refuses without one, else checks the history.
    engine::Task<void> checkAndCashout(std::int64_t points, std::string amount);
    // Reads the history; refuses a second request on the same local day, or when the history
    // cannot be read, else plays the cash-out sound and stores the request.
    engine::Task<void> checkHistory(std::int64_t points, std::string amount);
    // Debits the points and stores the request atomically; restores them when that fails.
    engine::Task<void> cashOutRequest(std::int64_t points, std::string amount);

    // True from an accepted tap until the request has ended (a second tap meanwhile does nothing).
    bool isBusy() const { return busy_; }

    static inline const std::string settingsReadFailedText =
        "We could not check your PayPal e-mail. Please check your connection and try again.";
    static inline const std::string historyReadFailedText =
        "We could not check your cash-out history. Please check your connection and try again.";
    static inline const std::string storeFailedText =
        "Your cash-out request could not be sent. Your points are back; please try again later.";
    static inline const std::string unconfirmedText =
        "We could not confirm your cash-out request, so it is cancelled and your points are "
        "back. Please try again later.";

  private:
    void request(std::int64_t cost, const std::string& label);
    // Ends a request: loading panel down and, with a text, the failure dialog.
    void finish(const std::string& failure = {});
    bool busy_ = false;
};

}  // namespace tarvolo
