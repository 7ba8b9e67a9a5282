#pragma once
// DynamicLinkController: logs every link that opens the application
// ("Received dynamic link <address>"); nothing else is done with it.
#include "engine/core/component.h"
#include "sdk/links/dynamic_links.h"

namespace tarvolo {

class DynamicLinkController : public engine::Cloneable<DynamicLinkController> {
  public:
    void start() override;
    void onDestroy() override;
    void OnDynamicLink(const sdk::links::ReceivedDynamicLink& link);

  private:
    int listener_ = 0;
};

}  // namespace tarvolo
