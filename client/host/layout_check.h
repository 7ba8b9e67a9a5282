#pragma once
// The layout check: what an art director looks for on every screen, computed
// from the UI tree and the rendered frame of the current engine.
//
//   overflow       a text's glyphs run out of its rectangle
//   clipped        a text's glyphs are cut by a mask (RectMask2D, or a scroll view whose
//                  content fits and so cannot scroll) or the screen edge; in a scroll view
//                  only what its view shows counts (a row scrolled out of the view is normal)
//   contrast       a text's colour (its glyphs' core pixels, not their smoothed edges)
//                  against the pixels behind them: below 4.5:1 (3:1 for text of 24 px and
//                  more) for a fifth of it or more; disabled controls are exempt
//   covered        an interactable element is covered by another element that
//                  does not take the tap (a panel over the whole element is a layer, not a cover)
//   disabled-look  a control that is not interactable does not show the disabled look
//                  (nothing of it is drawn under the look)
//
// An issue names the element by its path of object names from its root.
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace tarvolo::host {

class Renderer;

struct LayoutIssue {
    std::string element;  // "Canvas/Header/UserName"
    std::string rule;     // "overflow", "clipped", "contrast", "covered", "disabled-look"
    std::string detail;   // what was measured
    // "element rule", as the known-failures lists write it.
    std::string key() const { return element + " " + rule; }
};

// Renders the current frame (three passes: normal, texts' effects only, probe) with the given
// 480 x 800 renderer and checks every drawn element; the renderer keeps the normal frame.
std::vector<LayoutIssue> checkLayout(Renderer& renderer);

// Contrast ratio of two sRGB colours (components 0..1), from their relative luminance.
double contrastRatio(double r1, double g1, double b1, double r2, double g2, double b2);

// The object's names from its root joined by "/"; a repeated sibling name gets "#N" (N from 1).
std::string elementPath(const engine::GameObject& object);

}  // namespace tarvolo::host
