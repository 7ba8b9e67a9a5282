/*
 * Implements the behaviour of the UI components: text, buttons, toggles, input fields, scroll
 * views and layout groups. Pointer handlers and public setters change a component's state, and its
 * events tell listeners about the change. Visuals that depend on that state, such as the shown
 * input text, the scrollbar handle and the positions of laid-out children, are refreshed in
 * lateUpdate(), after the frame's changes. Interaction is gated by Selectable::isInteractable(),
 * while value setters such as Toggle::setIsOn() work regardless of it.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_input.h"

namespace engine {

std::string Text::plainText() const {
    if (!richText) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a recognised tag is dropped. "<b>Hi</b> <3" becomes "Hi <3", because the last '<'
        // has no closing bracket and stays as text. After an unknown tag the scan resumes at the
        // next character, so a real tag further on is still found.
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            std::string_view tag = close == std::string::npos
                                       ? std::string_view{}
                                       : std::string_view(text).substr(i + 1, close - i - 1);
            bool known = tag.starts_with("color") || tag.starts_with("/color") || tag == "b" ||
                         tag == "/b" || tag == "i" || tag == "/i" || tag.starts_with("size") ||
                         tag.starts_with("/size");
            if (known) {
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool Selectable::isInteractable() const {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    // One CanvasGroup with interaction off, on this object or any ancestor, disables the control;
    // a group further down cannot turn it back on.
    for (GameObject* g = &gameObject(); g; g = g->parent())
        if (auto* cg = g->getComponent<CanvasGroup>(); cg && !cg->interactable) return false;
    return true;
}

Color Selectable::stateColor() const {
    if (!isInteractable()) return normalColor;
    return pressed_ ? pressedColor : normalColor;
}

void Button::onPointerClick(const PointerEvent&) { click(); }

bool BackButton::onBack() {
    // A custom action decides the result alone. Otherwise the assigned button is used, then one on
    // this object. The result is true for a button that is active in the hierarchy, even if
    // click() ignores the press because it is not interactable.
    if (action) return action();
    Button* b = button.get();
    if (!b) b = gameObject().getComponent<Button>();
    if (!b || !b->gameObject().activeInHierarchy()) return false;
    b->click();
    return true;
}

void Button::click() {
    // The check sits here rather than in the pointer handler, so clicks that come from BackButton
    // obey it too.
    if (!isInteractable()) return;
    onClick.invoke();
}

void Toggle::setIsOn(bool on) {
    // Setting the current value again fires no event, which also ends the loop when a listener
    // writes the same value back.
    if (isOn_ == on) return;
    isOn_ = on;
    onValueChanged.invoke(on);
}

void Toggle::onPointerClick(const PointerEvent&) {
    if (isInteractable()) setIsOn(!isOn_);
}

// ---- input field

bool InputField::accepts(char32_t c) const {
    switch (contentType) {
        case InputContentType::IntegerNumber:
            return (c >= '0' && c <= '9') || c == '-';
        case InputContentType::DecimalNumber:
            return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',';
        case InputContentType::EmailAddress:
            return c > ' ' && c != 0x7f;
        default:
            return c >= ' ' && c != 0x7f;
    }
}

namespace {
// Splits UTF-8 into code points, keeping each one's bytes.
std::vector<std::pair<char32_t, std::string>> codePoints(const std::string& s) {
    std::vector<std::pair<char32_t, std::string>> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte gives the length of the sequence; a stray byte counts as one character.
        // For the bytes C3 A9, n is 2, the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end of the string is taken byte by byte, so the loop below
        // never reads past the end.
        if (i + n > s.size()) n = 1;
        char32_t cp = n == 1 ? c : (c & (0xFF >> (n + 1)));
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back({cp, s.substr(i, n)});
        i += n;
    }
    return out;
}
}  // namespace

void InputField::setText(const std::string& t) {
    std::string clipped;
    int count = 0;
    for (auto& [cp, bytes] : codePoints(t)) {
        // Rejected characters do not count towards the limit: with a limit of 3 and integer input,
        // "1a23b4" becomes "123". The limit counts code points, not bytes, and 0 or less means no
        // limit.
        if (!accepts(cp)) continue;
        if (characterLimit > 0 && count >= characterLimit) break;
        clipped += bytes;
        ++count;
    }
    if (clipped == text_) return;
    text_ = clipped;
    onValueChanged.invoke(text_);
}

void InputField::activate() {
    if (!isInteractable()) return;
    focused_ = true;
    if (Engine::exists()) Engine::current().service<UiInput>().setFocused(this);
}

void InputField::deactivate() {
    if (!focused_) return;
    // Cleared before anything else is called, so a nested call returns at the check above and
    // onEndEdit fires once. The input service is reset only if it still points to this field,
    // which leaves the focus of another field alone.
    focused_ = false;
    if (Engine::exists() && Engine::current().service<UiInput>().focused() == this)
        Engine::current().service<UiInput>().setFocused(nullptr);
    onEndEdit.invoke(text_);
}

// Typed text goes at the end and passes through setText(), so the filter and the limit apply to it
// as well.
void InputField::typeText(const std::string& utf8) { setText(text_ + utf8); }

void InputField::backspace() {
    auto cps = codePoints(text_);
    if (cps.empty()) return;
    // Removes a whole code point, so a multi-byte character is never left half deleted.
    cps.pop_back();
    std::string t;
    for (auto& [cp, b] : cps) t += b;
    text_ = t;
    onValueChanged.invoke(text_);
}

void InputField::submit() { deactivate(); }

void InputField::lateUpdate() {
    if (auto* tc = textComponent.get()) {
        // The mask shows one '*' per code point, so an accented letter of two bytes appears as one
        // star.
        if (contentType == InputContentType::Password)
            tc->text = std::string(codePoints(text_).size(), '*');
        else
            tc->text = text_;
    }
    if (auto* ph = placeholder.get()) ph->gameObject().setActive(text_.empty());
}

void InputField::onCloned(const CloneMap& map) {
    Selectable::onCloned(map);
    textComponent = map.remap(textComponent);
    placeholder = map.remap(placeholder);
}

void Scrollbar::setValue(float v) {
    // Clamping before the comparison means that pushing past an end, such as 1.2 on a bar already
    // at 1, fires no event.
    v = std::clamp(v, 0.f, 1.f);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(v);
}

void Scrollbar::onCloned(const CloneMap& map) {
    Selectable::onCloned(map);
    handleRect = map.remap(handleRect);
}

// ---- scroll view

namespace {
Rect rectOf(GameObject* g) { return g ? g->transform().worldRect() : Rect{}; }
}  // namespace

// Position 0 is the left or bottom edge and 1 the right or top edge. With a view of height 100 at
// y = 0 and content of height 300 at y = -200, the range is 200 and y is 1, the top. Content that
// fits reports left and top.
glm::vec2 ScrollRect::normalizedPosition() const {
    GameObject* c = content.get();
    if (!c) return {0, 0};
    Rect view = rectOf(viewport ? viewport.get() : &const_cast<ScrollRect*>(this)->gameObject());
    Rect r = rectOf(c);
    float rangeX = r.width - view.width, rangeY = r.height - view.height;
    float nx = rangeX > 0 ? (view.x - r.x) / rangeX : 0;
    float ny = rangeY > 0 ? (view.y - r.y) / rangeY : 1;
    return {std::clamp(nx, 0.f, 1.f), std::clamp(ny, 0.f, 1.f)};
}

void ScrollRect::setNormalizedPosition(glm::vec2 p) {
    GameObject* c = content.get();
    if (!c) return;
    Rect view = rectOf(viewport ? viewport.get() : &gameObject());
    Rect r = rectOf(c);
    float rangeX = std::max(0.f, r.width - view.width),
          rangeY = std::max(0.f, r.height - view.height);
    // The inverse of normalizedPosition(): it finds where the content's lower left corner must be
    // and moves by the difference. Locked axes and the limits are applied in moveContent().
    glm::vec2 wantMin{view.x - p.x * rangeX, view.y - p.y * rangeY};
    moveContent(wantMin - glm::vec2{r.x, r.y});
}

void ScrollRect::moveContent(glm::vec2 delta) {
    GameObject* c = content.get();
    if (!c) return;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    if (delta == glm::vec2{0, 0}) return;
    auto& t = c->transform();
    t.setAnchoredPosition(t.anchoredPosition() + delta);
    // The clamp comes before the event, so listeners receive the position actually reached.
    clampContent();
    onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::clampContent() {
    GameObject* c = content.get();
    if (!c) return;
    Rect view = rectOf(viewport ? viewport.get() : &gameObject());
    Rect r = rectOf(c);
    glm::vec2 fix{0, 0};
    // Content no wider than the view is pinned to the left edge. Wider content is pulled back only
    // when a gap would show: with a view from 0 to 100 and content from 20 to 320, the fix is -20.
    if (r.width <= view.width)
        fix.x = view.x - r.x;
    else if (r.x > view.x)
        fix.x = view.x - r.x;
    else if (r.xMax() < view.xMax())
        fix.x = view.xMax() - r.xMax();
    // Content taller than the view hangs from the top.
    if (r.height <= view.height)
        fix.y = view.yMax() - r.yMax();
    else if (r.yMax() < view.yMax())
        fix.y = view.yMax() - r.yMax();
    else if (r.y > view.y)
        fix.y = view.y - r.y;
    if (!horizontal) fix.x = 0;
    if (!vertical) fix.y = 0;
    auto& t = c->transform();
    t.setAnchoredPosition(t.anchoredPosition() + fix);
}

void ScrollRect::onBeginDrag(const PointerEvent&) {
    dragging_ = true;
    velocity = {0, 0};
}

void ScrollRect::onDrag(const PointerEvent& e) {
    moveContent(e.delta);
    double dt = Engine::current().time().unscaledDeltaTime;
    // The velocity of the latest drag step carries on as inertia after release. The division needs
    // a nonzero frame time.
    if (dt > 0) velocity = e.delta / float(dt);
}

void ScrollRect::onEndDrag(const PointerEvent&) { dragging_ = false; }

void ScrollRect::onScroll(const PointerEvent& e) {
    moveContent({0, -e.delta.y * scrollSensitivity});
}

void ScrollRect::updateVerticalScrollbar() {
    Scrollbar* bar = verticalScrollbar.get();
    GameObject* c = content.get();
    if (!bar || !c) return;
    // A value set on the bar from outside (a panel that opens at the top) moves the content.
    if (bar->value() != shownBarValue_)
        setNormalizedPosition({normalizedPosition().x, bar->value()});
    const Rect view = rectOf(viewport ? viewport.get() : &gameObject());
    const Rect r = rectOf(c);
    // Content up to half a unit taller than the view still counts as fitting, so rounding does not
    // make the bar appear.
    const bool fits = r.height <= view.height + 0.5f;
    // Equality means the bar is shown although the content fits, or hidden although it does not,
    // so setActive() is called only when something changes.
    if (autoHideVerticalScrollbar && bar->gameObject().activeSelf() == fits)
        bar->gameObject().setActive(!fits);
    // The handle covers the visible share of the content but at least a tenth of the track, so it
    // stays large enough to grab.
    bar->size = fits ? 1.f : std::clamp(view.height / r.height, 0.1f, 1.f);
    bar->setValue(normalizedPosition().y);
    shownBarValue_ = bar->value();
    if (GameObject* handle = bar->handleRect.get()) {
        // The handle travels over the part of the track it does not fill. With size 0.25 and value
        // 0.5, it spans 0.375 to 0.625; at value 1 its top reaches 1.
        const float lo = bar->value() * (1 - bar->size);
        auto& t = handle->transform();
        t.setAnchors({0, lo}, {1, lo + bar->size});
        t.setAnchoredPosition({0, 0});
        t.setSizeDelta({0, 0});
    }
}

void ScrollRect::lateUpdate() {
    if (!dragging_ && inertia) {
        // Speeds below 1 unit per second are cut to zero, because the decay alone would never
        // quite get there.
        if (glm::length(velocity) < 1) {
            velocity = {0, 0};
        } else {
            float dt = float(Engine::current().time().unscaledDeltaTime);
            moveContent(velocity * dt);
            // decelerationRate is the share of speed kept per second, whatever the frame rate. At
            // 0.25 a half-second frame keeps 0.5, and two of them keep 0.25. Unscaled time lets
            // scrolling glide on while the game's time scale is 0.
            velocity *= std::pow(decelerationRate, dt);
        }
    }
    updateVerticalScrollbar();
}

void ScrollRect::onCloned(const CloneMap& map) {
    content = map.remap(content);
    viewport = map.remap(viewport);
    verticalScrollbar = map.remap(verticalScrollbar);
    horizontalScrollbar = map.remap(horizontalScrollbar);
}

// ---- layout

void LayoutGroup::lateUpdate() { layoutNow(); }

void LayoutGroup::layoutNow() {
    auto& self = transform();
    std::vector<GameObject*> kids;
    // Inactive children and those without a rect take no space and leave no gap.
    for (auto& ch : gameObject().children())
        if (ch->activeSelf() && ch->transform().isRect()) kids.push_back(ch.get());
    Rect own = self.rect();
    if (axis == Axis::Vertical) {
        float total = paddingTop + paddingBottom;
        for (size_t i = 0; i < kids.size(); ++i)
            total += kids[i]->transform().rect().height + (i ? spacing : 0);
        if (fitContent) {
            // Resizing goes through sizeDelta, which excludes the part of the height that comes
            // from the anchors. With height 100 and sizeDelta -20 that part is 120, so a total of
            // 150 needs a sizeDelta of 30. The rect is read again because the placement below
            // starts from its top edge.
            self.setSizeDelta(
                {self.sizeDelta().x, total - (self.rect().height - self.sizeDelta().y)});
            own = self.rect();
        }
        // y is the top edge of the next child, and children are placed by their centres. With the
        // top at 100, padding 10, height 30 and spacing 5, the first centre is at 75 and the next
        // child starts at 55.
        float y = own.yMax() - paddingTop;
        for (GameObject* k : kids) {
            auto& t = k->transform();
            float h = t.rect().height;
            t.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            t.setPivot({0.5f, 0.5f});
            t.setLocalPosition(
                {own.x + paddingLeft + (own.width - paddingLeft - paddingRight) / 2, y - h / 2, 0});
            y -= h + spacing;
        }
    } else if (axis == Axis::Horizontal) {
        float total = paddingLeft + paddingRight;
        for (size_t i = 0; i < kids.size(); ++i)
            total += kids[i]->transform().rect().width + (i ? spacing : 0);
        if (fitContent) {
            self.setSizeDelta(
                {total - (self.rect().width - self.sizeDelta().x), self.sizeDelta().y});
            own = self.rect();
        }
        // The same scheme from left to right: x is the left edge of the next child, and each child
        // is centred vertically between the top and bottom padding.
        float x = own.x + paddingLeft;
        for (GameObject* k : kids) {
            auto& t = k->transform();
            float w = t.rect().width;
            t.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            t.setPivot({0.5f, 0.5f});
            t.setLocalPosition(
                {x + w / 2, own.y + paddingBottom + (own.height - paddingTop - paddingBottom) / 2,
                 0});
            x += w + spacing;
        }
    } else {
        // At least one column is assumed, which avoids dividing by zero. Rows are rounded up: 7
        // children in 3 columns give (7 + 2) / 3 = 3 rows.
        int cols = std::max(1, columns);
        int rows = (int(kids.size()) + cols - 1) / cols;
        if (fitContent) {
            float h =
                paddingTop + paddingBottom + rows * cellSize.y + std::max(0, rows - 1) * spacing;
            self.setSizeDelta({self.sizeDelta().x, h - (self.rect().height - self.sizeDelta().y)});
            own = self.rect();
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            auto& t = kids[i]->transform();
            // Cells fill row by row from the top left: with 3 columns, child 5 lands in row 1,
            // column 2. Unlike the other two layouts, the grid forces every child to cellSize.
            int r = int(i) / cols, c = int(i) % cols;
            t.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            t.setPivot({0.5f, 0.5f});
            t.setSizeDelta(cellSize);
            t.setLocalPosition(
                {own.x + paddingLeft + c * (cellSize.x + spacing) + cellSize.x / 2,
                 own.yMax() - paddingTop - r * (cellSize.y + spacing) - cellSize.y / 2, 0});
        }
    }
}

}  // namespace engine
