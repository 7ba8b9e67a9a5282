/*
 * Subscribes to incoming links in start() and unsubscribes in onDestroy(), logging the address of
 * each link received in between.
 */
#include "account/dynamic_link_controller.h"

#include "engine/core/log.h"

namespace tarvolo {

void DynamicLinkController::start() {
    engine::Ref<DynamicLinkController> self(this);
    listener_ = sdk::links::DynamicLinks::defaultInstance().DynamicLinkReceived.addListener(
        [self](const sdk::links::ReceivedDynamicLink& link) {
            if (auto* c = self.get()) c->OnDynamicLink(link);
        });
}

void DynamicLinkController::onDestroy() {
    // Zero stands for no listener, so destroying a component that was not started removes nothing.
    if (listener_)
        sdk::links::DynamicLinks::defaultInstance().DynamicLinkReceived.removeListener(listener_);
    listener_ = 0;
}

void DynamicLinkController::OnDynamicLink(const sdk::links::ReceivedDynamicLink& link) {
    engine::logInfo("Received dynamic link " + link.url);
}

}  // namespace tarvolo
