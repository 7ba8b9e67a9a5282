/*
 * Routes window pointer and key events to the UI components that should react to them. A pointer
 * point is flipped into canvas space, the active trees are walked in draw order, and the topmost
 * graphic's nearest handler, on itself or an ancestor, receives the event. A press, its moves and
 * its release form one gesture that shares the pressed and dragged objects, so they must arrive in
 * that order. Keys go to the focused field, except that Escape is first recorded and then offered
 * to the back handlers.
 */
#include "engine/ui/ui_input.h"

#include <algorithm>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine {

// Only y flips, so the mapping is its own inverse: with a height of 800, y 100 becomes 700 and 700
// becomes 100.
glm::vec2 screenToCanvas(glm::vec2 s) { return {s.x, kCanvasHeight - s.y}; }
glm::vec2 canvasToScreen(glm::vec2 c) { return {c.x, kCanvasHeight - c.y}; }

UiInput::UiInput(Engine& engine) : engine_(engine) {
    engine.addSystem(FramePhase::EndOfFrame, this);
}
UiInput::~UiInput() { engine_.removeSystem(this); }

namespace {
bool containsLocal(const GameObject& g, glm::vec2 canvasPoint) {
    // The point is taken into the object's local space, so a rotated or scaled object is still
    // tested against its plain rectangle.
    const Transform& t = g.transform();
    glm::vec4 local = t.worldToLocalMatrix() * glm::vec4(canvasPoint, 0, 1);
    return t.rect().contains({local.x, local.y});
}

int canvasOrder(GameObject* root) {
    if (auto* c = root->getComponent<Canvas>()) return c->sortingOrder;
    return 0;
}

// Pre-order walk in draw order: every graphic that contains the point, bottom first.
void walk(GameObject& g, glm::vec2 p, bool clipped, std::vector<GameObject*>& hits) {
    if (!g.activeSelf() || g.isDestroying()) return;
    // Skips the whole subtree, including nested groups that do block raycasts.
    if (auto* cg = g.getComponent<CanvasGroup>(); cg && !cg->blocksRaycasts) return;
    const Transform& t = g.transform();
    if (t.isRect()) {
        // The flag is passed by value: it reaches all descendants of the mask but not its
        // siblings.
        if (g.getComponent<RectMask2D>() && !containsLocal(g, p)) clipped = true;
        if (!clipped) {
            for (auto* gr : g.getComponents<Graphic>())
                if (gr->enabled() && gr->raycastTarget && containsLocal(g, p)) {
                    hits.push_back(&g);
                    break;
                }
        }
    }
    for (auto& ch : g.children()) walk(*ch, p, clipped, hits);
}

PointerHandler* handlerOf(GameObject* g, bool forDrag) {
    for (; g; g = g->parent())
        for (auto& c : g->components()) {
            // A disabled handler is passed over and the search climbs on, unlike one that refuses
            // pointers, which hitTest treats as a blocker.
            if (!c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<PointerHandler*>(c.get());
                h && (!forDrag || h->handlesDrag()))
                return h;
        }
    return nullptr;
}

GameObject* ownerOf(PointerHandler* h) {
    auto* c = dynamic_cast<Component*>(h);
    return c ? &c->gameObject() : nullptr;
}
}  // namespace

std::vector<GameObject*> UiInput::graphicsAt(glm::vec2 screenPoint) const {
    glm::vec2 p = screenToCanvas(screenPoint);
    auto roots = rootObjects();
    // The stable sort keeps roots of equal order as rootObjects() lists them; a root without a
    // Canvas counts as 0.
    std::stable_sort(roots.begin(), roots.end(),
                     [](GameObject* a, GameObject* b) { return canvasOrder(a) < canvasOrder(b); });
    std::vector<GameObject*> hits;
    for (GameObject* r : roots) walk(*r, p, false, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

GameObject* UiInput::topmostGraphic(glm::vec2 screenPoint) const {
    auto hits = graphicsAt(screenPoint);
    return hits.empty() ? nullptr : hits.front();
}

GameObject* UiInput::hitTest(glm::vec2 screenPoint) const {
    GameObject* top = topmostGraphic(screenPoint);
    if (!top) return nullptr;
    PointerHandler* h = handlerOf(top, false);
    // The search does not climb past a refusing handler, so a disabled button never lets a tap
    // through to its parent.
    if (!h || !h->acceptsPointer()) return nullptr;
    return ownerOf(h);
}

void UiInput::pointerDown(glm::vec2 screenPoint) {
    pressPoint_ = lastPoint_ = screenPoint;
    GameObject* target = hitTest(screenPoint);
    pressed_ = target ? Ref<GameObject>(target) : Ref<GameObject>();
    dragging_.reset();
    if (target) {
        PointerEvent e{screenToCanvas(screenPoint)};
        handlerOf(target, false)->onPointerDown(e);
    }
    // A press outside the focused field ends its editing.
    if (InputField* f = focused_.get(); f && target != &f->gameObject()) f->deactivate();
}

void UiInput::pointerMove(glm::vec2 screenPoint) {
    glm::vec2 delta = screenToCanvas(screenPoint) - screenToCanvas(lastPoint_);
    lastPoint_ = screenPoint;
    if (!pressed_ && !dragging_) return;
    PointerEvent e{screenToCanvas(screenPoint), delta};
    if (!dragging_) {
        // Measured from the press point, not from the last move: an offset of (5, 6) is about 7.8
        // pixels and stays a tap, (6, 6) is about 8.5 and starts a drag.
        if (glm::length(screenPoint - pressPoint_) < 8) return;  // a wobbly tap is still a tap
        // Looks under the press point, since the pointer may have left the element by now.
        // Handlers that take no drags are skipped, so dragging a button inside a scroll view moves
        // the view.
        GameObject* top = topmostGraphic(pressPoint_);
        PointerHandler* h = handlerOf(top, true);
        if (!h) return;
        dragging_ = Ref<GameObject>(ownerOf(h));
        h->onBeginDrag(e);
    }
    if (PointerHandler* h = handlerOf(dragging_.get(), true)) h->onDrag(e);
}

void UiInput::pointerUp(glm::vec2 screenPoint) {
    PointerEvent e{screenToCanvas(screenPoint)};
    GameObject* pressed = pressed_.get();
    if (pressed) {
        if (PointerHandler* h = handlerOf(pressed, false)) {
            h->onPointerUp(e);
            // onPointerUp is sent even after a drag, so the pressed look ends; the click needs no
            // drag and a release over the same object.
            if (!dragging_ && hitTest(screenPoint) == pressed && h->acceptsPointer())
                h->onPointerClick(e);
        }
    }
    if (GameObject* d = dragging_.get())
        if (PointerHandler* h = handlerOf(d, true)) h->onEndDrag(e);
    pressed_.reset();
    dragging_.reset();
}

void UiInput::scroll(glm::vec2 screenPoint, float amount) {
    GameObject* top = topmostGraphic(screenPoint);
    if (PointerHandler* h = handlerOf(top, true))
        h->onScroll(PointerEvent{screenToCanvas(screenPoint), {0, amount}});
}

glm::vec2 UiInput::screenCenter(const GameObject& object) const {
    const Transform& t = object.transform();
    glm::vec2 c = t.rect().center();
    glm::vec4 w = t.localToWorldMatrix() * glm::vec4(c, 0, 1);
    return canvasToScreen({w.x, w.y});
}

bool UiInput::press(GameObject& object) {
    glm::vec2 p = screenCenter(object);
    GameObject* hit = hitTest(p);
    bool ok = false;
    // The hit may be the object itself or something inside it; the next loop accepts an ancestor,
    // such as the button around a label. A null hit matches neither.
    for (GameObject* g = hit; g; g = g->parent())
        if (g == &object) ok = true;
    for (GameObject* g = &object; g && !ok; g = g->parent())
        if (g == hit) ok = true;
    if (!ok) return false;
    pointerDown(p);
    return true;
}

bool UiInput::release(GameObject& object) {
    pointerUp(screenCenter(object));
    return true;
}

bool UiInput::tap(GameObject& object) {
    if (!press(object)) return false;
    return release(object);
}

void UiInput::typeText(const std::string& utf8) {
    if (InputField* f = focused_.get()) f->typeText(utf8);
}

bool UiInput::back() {
    if (InputField* f = focused_.get(); f && f->isFocused()) {
        f->deactivate();
        return true;
    }
    // Every active handler in draw order (canvases by sorting order, then tree order).
    struct Entry {
        BackHandler* handler;
        int layer;
        size_t order;
    };
    // Filled completely before any handler runs, because onBack() may change the tree being
    // walked.
    std::vector<Entry> handlers;
    auto roots = rootObjects();
    std::stable_sort(roots.begin(), roots.end(),
                     [](GameObject* a, GameObject* b) { return canvasOrder(a) < canvasOrder(b); });
    std::function<void(GameObject&)> walkTree = [&](GameObject& g) {
        if (!g.activeSelf() || g.isDestroying()) return;
        for (auto& c : g.components())
            if (auto* h = dynamic_cast<BackHandler*>(c.get()); h && c->isActiveAndEnabled())
                handlers.push_back({h, h->backLayer(), handlers.size()});
        for (auto& ch : g.children()) walkTree(*ch);
    };
    for (GameObject* r : roots) walkTree(*r);
    std::stable_sort(handlers.begin(), handlers.end(), [](const Entry& a, const Entry& b) {
        // Handlers with layers 0, 0, -1 found in that order are asked second, first, third.
        return a.layer != b.layer ? a.layer > b.layer : a.order > b.order;
    });
    // A handler may close or destroy others: each is asked only while still there.
    std::vector<Ref<Component>> alive;
    for (auto& e : handlers) alive.emplace_back(dynamic_cast<Component*>(e.handler));
    for (size_t i = 0; i < handlers.size(); ++i) {
        Component* c = alive[i].get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (handlers[i].handler->onBack()) return true;
    }
    return false;
}

void UiInput::keyDown(Key key) {
    // One bit per key, set before Escape is handled, so getKeyDown reports it even when back()
    // uses it.
    keysDown_ |= 1u << unsigned(key);
    if (key == Key::Escape) {
        back();
        return;
    }
    InputField* f = focused_.get();
    if (!f) return;
    if (key == Key::Backspace) f->backspace();
    if (key == Key::Enter) f->submit();
}

bool UiInput::getKeyDown(Key key) const { return (keysDown_ & (1u << unsigned(key))) != 0; }

void UiInput::setFocused(InputField* field) {
    InputField* cur = focused_.get();
    if (cur == field) return;
    // Switched before the old field is deactivated, so anything that runs during deactivate() and
    // reads focused() gets the new field.
    focused_ = field ? Ref<InputField>(field) : Ref<InputField>();
    if (cur && cur->isFocused()) cur->deactivate();
}

void UiInput::endFrame() { keysDown_ = 0; }

}  // namespace engine
