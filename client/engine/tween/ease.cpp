/*
 * Maps linear progress to eased progress, and each ease to its name. evaluateEase() is the way in:
 * it settles both ends itself and passes only values strictly between 0 and 1 to curve(), whose
 * formulas rely on that range. The bounce eases share outBounce(), mirrored or halved as needed.
 * easeName() is a separate lookup, so a new ease needs a case in both switches.
 */
#include "engine/tween/ease.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBack = 1.70158;  // Penner's overshoot: about 10 %
// About 2.595. This makes the back curve overshoot by about 20 %, which InOutBack halves to 10 %
// because each half is drawn at half height.
constexpr double kBackInOut = kBack * 1.525;

// Four parabolas that meet at height 1. Since n = d * d, the first reaches 1 at t = 1 / d. Each
// later one is shifted to its middle, and the added constant is its lowest point: the second
// bottoms out at 0.75 when t = 1.5 / d and is back at 0.75 + 0.25 = 1 at t = 2 / d.
double outBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// Expects 0 < t < 1. The InOut cases use a scaled In curve up to the middle and its mirror image
// after it, and the two branches must agree on 0.5 at t = 0.5.
double curve(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // t = 0.25 gives 0.125 and t = 0.75 gives 0.875, mirrored about the middle.
            return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic:
            // The leading factor brings the first half to 0.5 at t = 0.5: here 4 / 8, for the
            // quartic 8 / 16, for the quintic 16 / 32.
            return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        case Ease::InQuart:
            return std::pow(t, 4);
        case Ease::OutQuart:
            return 1 - std::pow(1 - t, 4);
        case Ease::InOutQuart:
            return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2;
        case Ease::InQuint:
            return std::pow(t, 5);
        case Ease::OutQuint:
            return 1 - std::pow(1 - t, 5);
        case Ease::InOutQuint:
            return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InExpo:
            // Near t = 0 this tends to 2^-10, about 0.001, not to 0.
            return std::pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc:
            // A quarter of the unit circle: t = 0.6 gives 1 - 0.8 = 0.2. A t above 1 would put a
            // negative number under the root.
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
        case Ease::InBack:
            // Negative until t = kBack / (kBack + 1), about 0.63, so callers get values below 0
            // here and above 1 from OutBack.
            return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack:
            return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2);
        case Ease::InOutBack:
            return t < 0.5
                       ? (std::pow(2 * t, 2) * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                       : (std::pow(2 * t - 2, 2) * ((kBackInOut + 1) * (2 * t - 2) + kBackInOut) +
                          2) /
                             2;
        case Ease::InElastic:
            // The wave repeats every 0.3 of t while its height doubles every 0.1. The phase 10.75
            // puts the sine at -1 for t = 1, so the curve arrives at 1.
            return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * (2 * kPi / 3));
        case Ease::OutElastic:
            return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPi / 3)) + 1;
        case Ease::InOutElastic: {
            // At t = 0.5 the sine is -1 and the power is 1, so both branches give 0.5.
            constexpr double c = 2 * kPi / 4.5;
            return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                           : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c)) / 2 + 1;
        }
        case Ease::InBounce:
            // OutBounce played backwards and upside down.
            return 1 - outBounce(1 - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            // t = 0.25 uses outBounce(0.5) = 0.765625 and gives about 0.117.
            return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    // Reached only by a value that matches no case; it is then treated as linear, as easeName()
    // does.
    return t;
}

}  // namespace

double evaluateEase(Ease ease, double t) {
    // The exponential and elastic formulas only approach their ends; pin them.
    if (!(t > 0)) return 0;
    // Values past the end are held at 1, just as the test above turns negative values and NaN into
    // 0.
    if (t >= 1) return 1;
    return curve(ease, t);
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view easeName(Ease ease) {
    switch (ease) {
        case Ease::Linear:
            return "linear";
        case Ease::InQuad:
            return "easeInQuad";
        case Ease::OutQuad:
            return "easeOutQuad";
        case Ease::InOutQuad:
            return "easeInOutQuad";
        case Ease::InCubic:
            return "easeInCubic";
        case Ease::OutCubic:
            return "easeOutCubic";
        case Ease::InOutCubic:
            return "easeInOutCubic";
        case Ease::InQuart:
            return "easeInQuart";
        case Ease::OutQuart:
            return "easeOutQuart";
        case Ease::InOutQuart:
            return "easeInOutQuart";
        case Ease::InQuint:
            return "easeInQuint";
        case Ease::OutQuint:
            return "easeOutQuint";
        case Ease::InOutQuint:
            return "easeInOutQuint";
        case Ease::InSine:
            return "easeInSine";
        case Ease::OutSine:
            return "easeOutSine";
        case Ease::InOutSine:
            return "easeInOutSine";
        case Ease::InExpo:
            return "easeInExpo";
        case Ease::OutExpo:
            return "easeOutExpo";
        case Ease::InOutExpo:
            return "easeInOutExpo";
        case Ease::InCirc:
            return "easeInCirc";
        case Ease::OutCirc:
            return "easeOutCirc";
        case Ease::InOutCirc:
            return "easeInOutCirc";
        case Ease::InBack:
            return "easeInBack";
        case Ease::OutBack:
            return "easeOutBack";
        case Ease::InOutBack:
            return "easeInOutBack";
        case Ease::InElastic:
            return "easeInElastic";
        case Ease::OutElastic:
            return "easeOutElastic";
        case Ease::InOutElastic:
            return "easeInOutElastic";
        case Ease::InBounce:
            return "easeInBounce";
        case Ease::OutBounce:
            return "easeOutBounce";
        case Ease::InOutBounce:
            return "easeInOutBounce";
    }
    return "linear";
}

}  // namespace engine
