/*
 * Fits a fixed-size screen into a window with one scale for both axes, and maps points between the
 * two through the resulting rectangle.
 */
#include "host/letterbox.h"

#include <algorithm>
#include <cmath>

namespace tarvolo::host {

Letterbox Letterbox::fit(int windowW, int windowH, int screenW, int screenH) {
    if (windowW <= 0 || windowH <= 0 || screenW <= 0 || screenH <= 0)
        return {0, 0, screenW, screenH};
    // The tighter axis sets the scale: a 1000 x 800 window gives min(2.08, 1.0) = 1, so a 480 x
    // 800 screen starts at x = 260.
    double scale = std::min(double(windowW) / screenW, double(windowH) / screenH);
    int w = std::max(1, int(std::lround(screenW * scale)));
    int h = std::max(1, int(std::lround(screenH * scale)));
    return {(windowW - w) / 2, (windowH - h) / 2, w, h};
}

glm::vec2 Letterbox::toScreen(glm::vec2 window, int screenW, int screenH) const {
    if (width <= 0 || height <= 0) return window;
    float sx = (window.x - x) * float(screenW) / width;
    float sy = (window.y - y) * float(screenH) / height;
    return {std::clamp(sx, 0.f, float(screenW)), std::clamp(sy, 0.f, float(screenH))};
}

glm::vec2 Letterbox::toWindow(glm::vec2 screen, int screenW, int screenH) const {
    return {x + screen.x * float(width) / screenW, y + screen.y * float(height) / screenH};
}

}  // namespace tarvolo::host
