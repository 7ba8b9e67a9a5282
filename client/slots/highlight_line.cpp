/*
 * Caches the child line renderers and lays them along the path; drawing and visibility both
 * collect first when the cache is empty, as it is after cloning.
 */
#include "slots/highlight_line.h"

#include "engine/core/game_object.h"

namespace tarvolo::slots {

void HighlightLine::collect() {
    lineRenderers = gameObject().getComponentsInChildren<engine::LineRenderer>(true);
    for (auto* r : lineRenderers) {
        r->startWidth = 0.05f;
        r->endWidth = 0.05f;
        r->setPositionCount(2);
    }
}

void HighlightLine::start() { collect(); }

void HighlightLine::DrawLines() {
    if (lineRenderers.empty()) collect();
    // Segment i joins points i and i + 1, so five points fill four segments; surplus renderers are
    // left untouched.
    for (size_t i = 0; i < lineRenderers.size() && i + 1 < path.size(); ++i) {
        lineRenderers[i]->setEnabled(true);
        lineRenderers[i]->setPosition(0, path[i]);
        lineRenderers[i]->setPosition(1, path[i + 1]);
    }
}

void HighlightLine::SetVisible(bool on) {
    if (lineRenderers.empty()) collect();
    for (auto* r : lineRenderers) r->setEnabled(on);
}

}  // namespace tarvolo::slots
