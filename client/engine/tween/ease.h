#pragma once
// Easing curves (Robert Penner's set): map linear progress in [0, 1] to eased
// progress. Every curve passes exactly through (0, 0) and (1, 1); back and
// elastic curves leave [0, 1] in between.
#include <string_view>

namespace engine {

// clang-format off
enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// Every curve, in declaration order (for tables and content files).
inline constexpr Ease kAllEases[] = {
    Ease::Linear,
    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
    Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,
    Ease::InQuart,   Ease::OutQuart,   Ease::InOutQuart,
    Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,
    Ease::InSine,    Ease::OutSine,    Ease::InOutSine,
    Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,
    Ease::InCirc,    Ease::OutCirc,    Ease::InOutCirc,
    Ease::InBack,    Ease::OutBack,    Ease::InOutBack,
    Ease::InElastic, Ease::OutElastic, Ease::InOutElastic,
    Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,
};
// clang-format on

// The eased progress for linear progress t; t is clamped to [0, 1] first.
double evaluateEase(Ease ease, double t);

// The curve's name as tween libraries spell it ("easeOutQuad", "linear").
std::string_view easeName(Ease ease);

}  // namespace engine
