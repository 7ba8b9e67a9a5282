#pragma once
// Reads a prize wheel as a player sees it: which segment label the pointer
// points at, and whether a label reads upside down, taken from where the
// labels' texts are laid out on the canvas (not from the wheel's own numbers).
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo::testing {

struct WheelReading {
    std::string label;       // the text under the pointer, as the player reads it
    float offDegrees = 360;  // how far its centre lies from the pointer's direction
    int upsideDown = 0;      // labels whose text reads upside down
    int labels = 0;          // labels seen
};

inline glm::vec2 rectCentre(const engine::GameObject& g) {
    auto r = g.transform().worldRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// `face` holds the labels' texts (anywhere below it); the pointer and hub are
// read from their own objects.
inline WheelReading readWheel(engine::GameObject& face, const engine::GameObject& hub,
                              const engine::GameObject& pointer) {
    WheelReading out;
    const glm::vec2 centre = rectCentre(hub);
    const glm::vec2 toPointer = rectCentre(pointer) - centre;
    const float pointerAngle = std::atan2(toPointer.y, toPointer.x);
    for (auto* t : face.getComponentsInChildren<engine::Text>()) {
        if (t->plainText().empty()) continue;
        ++out.labels;
        const glm::vec2 at = rectCentre(t->gameObject()) - centre;
        float off = std::abs(std::atan2(at.y, at.x) - pointerAngle) * 180.0f / float(M_PI);
        if (off > 180) off = 360 - off;
        if (off < out.offDegrees) {
            out.offDegrees = off;
            out.label = t->plainText();
        }
        // The text's own "up" on the canvas.
        const glm::vec4 up = t->transform().localToWorldMatrix() * glm::vec4(0, 1, 0, 0);
        if (up.y < -0.02f * glm::length(glm::vec2(up))) ++out.upsideDown;
    }
    return out;
}

// The amount a label stands for: "1,000", "5.000", "50K", "2M", "1.5M".
inline std::optional<std::int64_t> labelAmount(std::string s) {
    double scale = 1;
    if (!s.empty() && (s.back() == 'K' || s.back() == 'M')) {
        scale = s.back() == 'K' ? 1e3 : 1e6;
        s.pop_back();
    }
    std::string digits;
    bool decimals = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.' && scale > 1) {
            digits += c;
            decimals = true;
        } else if (c == ',' || c == '.')
            continue;
        else
            return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    (void)decimals;
    return std::llround(std::stod(digits) * scale);
}

}  // namespace tarvolo::testing
