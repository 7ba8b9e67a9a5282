/*
 * Plays a plain-text script against a running engine, one command per line, and turns the first
 * thing that goes wrong into a readable message. run() cuts the script into lines and hands each
 * to runLine(), which takes the command word, then its arguments, off the front of the line and
 * acts on the engine or its UiInput service. Objects are found by path through lookup(), again for
 * each command, so no object pointer is kept between lines. Input commands such as a tap or a key
 * end with engine_.step(), so the next line sees their result. An empty optional means success
 * throughout, and a string is the failure text.
 */
#include "host/script_runner.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/application.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/renderer.h"
#include "sdk/picker/image_picker.h"

namespace tarvolo::host {

using engine::GameObject;

namespace {

// Strips '\n' only at the end. '\r' goes at both ends, so lines of a script with Windows line ends
// parse the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Splits off the first whitespace-separated word.
std::string_view nextWord(std::string_view& s) {
    s = trim(s);
    size_t end = s.find_first_of(" \t");
    std::string_view w = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : trim(s.substr(end));
    return w;
}

std::optional<double> number(std::string_view s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be used up, so "5s" is refused rather than read as 5. from_chars also
    // accepts "inf" and "nan", which isfinite() turns away before they can reach a time limit or a
    // drag.
    if (ec != std::errc{} || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A TEXT argument: a quoted text (escapes \" \\ \n) and what follows it, or the
// rest of the line. Fails on an unterminated quote.
struct TextArg {
    std::string text;
    // Views the line that was parsed, so it must not outlive it. Stays empty for an unquoted text,
    // which takes the whole rest.
    std::string_view after;
    bool wasQuoted = false;
};
std::optional<TextArg> parseText(std::string_view rest) {
    rest = trim(rest);
    TextArg out;
    // Without an opening quote the rest is taken as it stands: no escapes are decoded, and an
    // empty rest gives an empty text rather than a failure.
    if (rest.empty() || rest.front() != '"') {
        out.text = std::string(rest);
        return out;
    }
    out.wasQuoted = true;
    for (size_t i = 1; i < rest.size(); ++i) {
        char c = rest[i];
        // A backslash makes the next character literal, so \" does not end the text; only n is
        // special. A backslash as the very last character is kept, but the loop then runs out
        // without a closing quote and the parse fails.
        if (c == '\\' && i + 1 < rest.size()) {
            char n = rest[++i];
            out.text += n == 'n' ? '\n' : n;
        } else if (c == '"') {
            out.after = trim(rest.substr(i + 1));
            return out;
        } else {
            out.text += c;
        }
    }
    return std::nullopt;
}

GameObject* findNamed(GameObject& g, std::string_view name, std::string_view rest,
                      bool activeOnly) {
    if (g.isDestroying()) return nullptr;
    // Nothing below an inactive object can be active in the hierarchy, so the whole branch is
    // skipped.
    if (activeOnly && !g.activeSelf()) return nullptr;
    if (g.name() == name) {
        // A name that matches but has no usable object at rest does not end the search: it goes on
        // into the children, so a later "Panel" that does hold "Ok" is still found. The activity
        // of the hit is checked again because find() may lead to an object below an inactive one.
        GameObject* hit = rest.empty() ? &g : g.find(rest);
        if (hit && (!activeOnly || hit->activeInHierarchy())) return hit;
    }
    for (auto& ch : g.children())
        if (auto* f = findNamed(*ch, name, rest, activeOnly)) return f;
    return nullptr;
}

// activeOnly matters for "**/" paths: the first active object of the name, or
// (when false) any object of the name.
GameObject* lookup(std::string_view path, bool activeOnly) {
    if (path.starts_with("**/")) {
        path.remove_prefix(3);
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        for (GameObject* r : engine::rootObjects())
            if (auto* f = findNamed(*r, name, rest, activeOnly)) return f;
        return nullptr;
    }
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Several roots can share a name, so the first active match wins and the first inactive one is
    // only remembered. A plain path can therefore return an inactive object even when activeOnly
    // is true, and callers that need an active one must check.
    GameObject* fallback = nullptr;
    for (GameObject* r : engine::rootObjects()) {
        if (r->name() != first || r->isDestroying()) continue;
        GameObject* g = rest.empty() ? r : r->find(rest);
        if (!g) continue;
        if (g->activeInHierarchy()) return g;
        if (!fallback) fallback = g;
    }
    return fallback;
}

// What a player reads on an object: its label, an input field's text, or the first label inside it.
std::optional<std::string> readText(GameObject& g) {
    if (auto* t = g.getComponent<engine::Text>()) return t->plainText();
    if (auto* f = g.getComponent<engine::InputField>()) return f->text();
    if (auto* t = g.getComponentInChildren<engine::Text>(false)) return t->plainText();
    return std::nullopt;
}

// Goes through a temporary Text so that the wanted text loses its markup by the same plainText()
// that readText() uses on the label.
std::string stripMarkup(const std::string& s) {
    engine::Text t;
    t.text = s;
    return t.plainText();
}

std::optional<engine::Key> keyNamed(std::string_view name) {
    std::string n(name);
    // tolower() is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "escape" || n == "esc" || n == "back") return engine::Key::Escape;
    if (n == "enter" || n == "return") return engine::Key::Enter;
    if (n == "backspace") return engine::Key::Backspace;
    if (n == "tab") return engine::Key::Tab;
    if (n == "space") return engine::Key::Space;
    if (n == "left") return engine::Key::Left;
    if (n == "right") return engine::Key::Right;
    if (n == "up") return engine::Key::Up;
    if (n == "down") return engine::Key::Down;
    return std::nullopt;
}

}  // namespace

ScriptRunner::ScriptRunner(engine::Engine& engine) : ScriptRunner(engine, Options{}) {}
ScriptRunner::ScriptRunner(engine::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)) {}
ScriptRunner::~ScriptRunner() = default;

Renderer& ScriptRunner::renderer() {
    // Created on the first call and then reused, so the renderer's caches last from one screenshot
    // to the next.
    if (!renderer_) renderer_ = std::make_unique<Renderer>();
    return *renderer_;
}

GameObject* ScriptRunner::resolve(std::string_view path) { return lookup(path, true); }

std::optional<ScriptFailure> ScriptRunner::run(std::string_view script) {
    int lineNo = 0;
    while (!script.empty()) {
        size_t nl = script.find('\n');
        std::string_view line = script.substr(0, nl);
        script = nl == std::string_view::npos ? std::string_view{} : script.substr(nl + 1);
        // Counted before the line runs, so the first line is 1. Blank and comment lines count too,
        // which keeps the number in step with a text editor.
        ++lineNo;
        // Stops at the first failure; what earlier lines did to the game stays done.
        if (auto err = runLine(line)) return ScriptFailure{lineNo, *err};
    }
    return std::nullopt;
}

std::optional<ScriptFailure> ScriptRunner::runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ScriptFailure{0, "cannot read script " + quoted(path)};
    std::stringstream ss;
    ss << in.rdbuf();
    // The temporary string lives until run() returns, so the views that run() takes into it stay
    // valid.
    return run(ss.str());
}

std::optional<std::string> ScriptRunner::runLine(std::string_view line) {
    std::string_view rest = trim(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    std::string_view cmd = nextWord(rest);
    auto& input = engine_.service<engine::UiInput>();

    auto needPath = [&](std::string_view& r) -> std::optional<std::string_view> {
        std::string_view p = nextWord(r);
        if (p.empty()) return std::nullopt;
        return p;
    };
    // "no object", or "inactive" when only inactive objects answer to the path.
    auto missing = [](std::string_view path) {
        if (GameObject* any = lookup(path, false); any && !any->activeInHierarchy())
            return quoted(path) + " is inactive";
        return "no object at " + quoted(path);
    };
    auto fmtSeconds = [](double s) {
        std::ostringstream o;
        o << s;
        return o.str();
    };
    auto timeoutOf = [&](std::string_view arg, double& out) -> std::optional<std::string> {
        // Set before any parsing, so a command without a limit gets the default. A given limit
        // must lie between 0 and maxSeconds, both included.
        out = options_.defaultTimeout;
        if (arg.empty()) return std::nullopt;
        auto v = number(arg);
        if (!v || *v < 0) return "bad time limit " + quoted(arg) + " (seconds expected)";
        if (*v > options_.maxSeconds)
            return "time limit " + quoted(arg) + " is over the most a command may wait (" +
                   fmtSeconds(options_.maxSeconds) + " s)";
        out = *v;
        return std::nullopt;
    };

    if (cmd == "tap" || cmd == "press" || cmd == "release") {
        auto path = needPath(rest);
        if (!path) return std::string(cmd) + " needs an object path";
        GameObject* g = resolve(*path);
        if (!g) return missing(*path);
        if (!g->activeInHierarchy()) return quoted(*path) + " is inactive";
        bool ok = cmd == "tap"     ? input.tap(*g)
                  : cmd == "press" ? input.press(*g)
                                   : input.release(*g);
        if (!ok)
            return quoted(*path) + " cannot be " + (cmd == "tap" ? "tapped" : "pressed") +
                   " (covered by another element, or not interactable)";
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "type") {
        auto path = needPath(rest);
        if (!path) return std::string("type needs an object path and a text");
        // Parsed before the object is looked up, so a malformed line fails without touching the
        // game.
        auto text = parseText(rest);
        if (!text) return std::string("unterminated quoted text");
        GameObject* g = resolve(*path);
        if (!g) return missing(*path);
        auto* field = g->getComponent<engine::InputField>();
        if (!field) return quoted(*path) + " is not an input field";
        // A field that already has focus is not tapped again. Otherwise the tap must succeed, so a
        // covered field cannot be typed into, just as for a player.
        if (!field->isFocused() && !input.tap(*g))
            return quoted(*path) +
                   " cannot be tapped (covered by another element, or not interactable)";
        // If the tap alone did not give the field focus, it is activated here, because typeText()
        // is not told which field to write to.
        if (!field->isFocused()) field->activate();
        input.typeText(text->text);
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "key") {
        std::string_view name = nextWord(rest);
        auto key = keyNamed(name);
        if (!key)
            return "unknown key " + quoted(name) +
                   " (escape, enter, backspace, tab, space, arrows)";
        input.keyDown(*key);
        // The key is visible to update() in the frame it went down.
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "expect-quit" || cmd == "expect-running") {
        const bool wantQuit = cmd == "expect-quit";
        if (engine_.quitRequested() == wantQuit) return std::nullopt;
        return std::string(wantQuit ? "expected the game to have quit, but it runs"
                                    : "expected the game to run, but it quit");
    }
    if (cmd == "back") {
        // The phone's back key (as `key escape`).
        input.back();
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "drag") {
        auto path = needPath(rest);
        if (!path) return std::string("drag needs an object path, dx and dy");
        auto dx = number(nextWord(rest));
        auto dy = number(nextWord(rest));
        if (!dx || !dy) return std::string("drag needs dx and dy in screen pixels");
        GameObject* g = resolve(*path);
        if (!g) return missing(*path);
        // Read once, before the press. The moves are offsets from this fixed start, so an object
        // that follows the pointer does not shift the path.
        glm::vec2 from = input.screenCenter(*g);
        input.pointerDown(from);
        engine_.step();
        // Ten moves, a frame apart, as a finger would.
        for (int i = 1; i <= 10; ++i) {
            // Each move covers a tenth of the way: with dx 100, the fifth is at +50 and the tenth
            // at +100, the point where the pointer is then lifted. With the press and the release,
            // a drag takes 12 frames.
            input.pointerMove(from + glm::vec2(float(*dx), float(*dy)) * (i / 10.f));
            engine_.step();
        }
        input.pointerUp(from + glm::vec2(float(*dx), float(*dy)));
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "advance") {
        auto s = number(nextWord(rest));
        if (!s || *s < 0) return std::string("advance needs a number of seconds");
        // Refused rather than shortened; a longer wait has to be split over several lines.
        if (*s > options_.maxSeconds)
            return "advance takes at most " + fmtSeconds(options_.maxSeconds) + " s at a time";
        engine_.advance(*s);
        return std::nullopt;
    }
    if (cmd == "screenshot") {
        auto file = parseText(rest);
        if (!file || file->text.empty()) return std::string("screenshot needs a file name");
        // Draws the state the previous command left, without stepping, so taking a screenshot does
        // not move the game on.
        renderer().render();
        if (!renderer().writePng(file->text))
            return "cannot write screenshot " + quoted(file->text);
        return std::nullopt;
    }
    if (cmd == "wait-text" || cmd == "expect-text") {
        auto path = needPath(rest);
        if (!path) return std::string(cmd) + " needs an object path and a text";
        auto text = parseText(rest);
        if (!text) return std::string("unterminated quoted text");
        std::string want = text->text;
        std::string_view limitArg = text->after;
        if (!text->wasQuoted && cmd == "wait-text") {
            // An unquoted text may end in the time limit.
            size_t sp = want.find_last_of(" \t");
            // "wait-text A Level 5" waits up to 5 seconds for "Level"; to wait for "Level 5" the
            // text must be quoted. "wait-text A 5" has no blank inside the text, so "5" stays the
            // text and the default limit applies.
            if (sp != std::string::npos && number(trim(std::string_view(want).substr(sp + 1)))) {
                // Views text->text and not want, which the next line replaces; want is still an
                // equal copy here, so sp fits both.
                limitArg = trim(std::string_view(text->text).substr(sp + 1));
                want = std::string(trim(std::string_view(want).substr(0, sp)));
            }
        } else if (cmd == "expect-text" && !limitArg.empty()) {
            return "unexpected " + quoted(limitArg) + " after the text";
        }
        // A wanted text may carry the label's markup; it reads the same without it.
        std::string wantPlain = stripMarkup(want);
        std::string seen;
        bool found = false;
        // Besides answering, it leaves found and seen as of the last check, and the failure
        // messages below are built from them.
        auto holds = [&] {
            GameObject* g = resolve(*path);
            if (!g) {
                found = false;
                return false;
            }
            found = true;
            auto t = readText(*g);
            seen = t ? *t : std::string();
            // The raw text is compared as well, so a label that really shows characters which look
            // like markup can still be matched.
            return t && (*t == want || *t == wantPlain);
        };
        if (cmd == "expect-text") {
            if (holds()) return std::nullopt;
            if (!found) return missing(*path);
            return "expected " + quoted(*path) + " to read " + quoted(wantPlain) +
                   " but it reads " + quoted(seen);
        }
        double limit = 0;
        if (auto e = timeoutOf(limitArg, limit)) return e;
        // Checked once before waiting, so a text that is already there costs no game time.
        if (holds() || engine_.advanceUntil(holds, limit)) return std::nullopt;
        if (!found)
            return "timed out after " + fmtSeconds(limit) + " s: no object at " + quoted(*path);
        return "timed out after " + fmtSeconds(limit) + " s waiting for " + quoted(*path) +
               " to read " + quoted(wantPlain) + " (it reads " + quoted(seen) + ")";
    }
    if (cmd == "wait-active" || cmd == "wait-inactive" || cmd == "expect-active" ||
        cmd == "expect-inactive") {
        auto path = needPath(rest);
        if (!path) return std::string(cmd) + " needs an object path";
        bool wantActive = cmd == "wait-active" || cmd == "expect-active";
        bool waiting = cmd.starts_with("wait");
        auto isActive = [&] {
            GameObject* g = lookup(*path, true);
            return g && g->activeInHierarchy();
        };
        if (!waiting) {
            // An expectation needs the object to exist: expect-inactive fails on a path that
            // matches nothing, while wait-inactive is content with it.
            if (!lookup(*path, false)) return missing(*path);
            if (isActive() == wantActive) return std::nullopt;
            return "expected " + quoted(*path) + " to be " + (wantActive ? "active" : "inactive");
        }
        std::string_view limitArg = nextWord(rest);
        double limit = 0;
        if (auto e = timeoutOf(limitArg, limit)) return e;
        // An object that is gone (destroyed, or its scene unloaded) counts as inactive.
        auto holds = [&] { return isActive() == wantActive; };
        if (holds() || engine_.advanceUntil(holds, limit)) return std::nullopt;
        return "timed out after " + fmtSeconds(limit) + " s waiting for " + quoted(*path) +
               " to be " + (wantActive ? "active" : "inactive");
    }
    if (cmd == "scene") {
        std::string_view name = trim(rest);
        if (name.empty()) return std::string("scene needs a scene name or index");
        if (!engine_.scenes().hasScene(name)) {
            std::string known;
            // Joins the names with ", " by putting the separator before each name but the first.
            for (auto& n : engine_.scenes().sceneNames()) known += (known.empty() ? "" : ", ") + n;
            return "unknown scene " + quoted(name) + " (known: " + known + ")";
        }
        engine_.scenes().loadSceneByText(name);
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "pick") {
        std::string path(trim(rest));
        // Only a surrounding pair of quotes is removed and no escapes are decoded, so backslashes
        // in the path survive. The size check keeps a single quote character from counting as both
        // ends.
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        if (path.empty()) return std::string("pick needs the path of a picture");
        std::string error;
        if (!sdk::picker::ImagePicker::get().choose(path, &error)) return "pick: " + error;
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "open-link") {
        std::string_view url = trim(rest);
        if (url.empty()) return std::string("open-link needs an address");
        engine::Application::get().receiveLink(std::string(url));
        engine_.step();
        return std::nullopt;
    }
    if (cmd == "clipboard") {  // expects the clipboard to hold TEXT
        auto text = parseText(rest);
        if (!text) return std::string("unterminated quoted text");
        const auto& now = engine::Application::get().clipboardText();
        // Must match exactly. With no TEXT the wanted text is empty, so the command then expects
        // an empty clipboard.
        if (now != text->text) return "the clipboard holds " + quoted(now);
        return std::nullopt;
    }
    if (cmd == "seed") {
        std::string_view arg = nextWord(rest);
        uint64_t v = 0;
        auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
        // Accepts plain decimal digits that fit 64 bits: "-1", "12x" and 18446744073709551616 (2
        // to the 64th) are all refused.
        if (arg.empty() || ec != std::errc{} || p != arg.data() + arg.size())
            return "bad seed " + quoted(arg);
        if (options_.onSeed) options_.onSeed(v);
        return std::nullopt;
    }
    return "unknown command " + quoted(cmd);
}

}  // namespace tarvolo::host
