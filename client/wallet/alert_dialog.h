#pragma once
// AlertDialog: a modal message whose text other screens set.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class AlertDialog : public engine::Cloneable<AlertDialog> {
  public:
    engine::Ref<engine::Text> alertMessage;
    void setMessage(const std::string& text) {
        if (auto* t = alertMessage.get()) t->text = text;
    }
};

}  // namespace tarvolo
