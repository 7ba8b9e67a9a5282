#pragma once
// Where the 480 x 800 screen sits inside a window of any size: scaled to fit,
// keeping the portrait aspect, centred, with bars on the spare sides.
#include <glm/vec2.hpp>

namespace tarvolo::host {

struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0;  // the screen's rectangle in window pixels

    // The fitted rectangle for a window of windowW x windowH showing a screenW x screenH screen.
    static Letterbox fit(int windowW, int windowH, int screenW = 480, int screenH = 800);
    // Window pixel → screen point (top-left origin); points on the bars clamp to the edge.
    glm::vec2 toScreen(glm::vec2 window, int screenW = 480, int screenH = 800) const;
    // Screen point → window pixel.
    glm::vec2 toWindow(glm::vec2 screen, int screenW = 480, int screenH = 800) const;
};

}  // namespace tarvolo::host
