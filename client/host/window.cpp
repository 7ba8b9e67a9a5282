/*
 * Runs the engine inside an SDL window: reads the optional input file, opens the window, then
 * loops over input, an engine step and a drawn frame until something asks to quit. Real and
 * scripted input meet in SDL's event queue, where handle turns them into UiInput calls in screen
 * coordinates. Drawing goes the other way: the Renderer fills a 480 x 800 frame, which is copied
 * to a texture and scaled into the letterbox. Reports and the exit screenshot come after the loop,
 * while the window still exists. A failed injection does not stop the loop but leaves exit code 1.
 */
#include "host/window.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/application.h"
#include "engine/net/picture_codec.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/letterbox.h"
#include "host/renderer.h"
#include "host/script_runner.h"
#include "sdk/picker/image_picker.h"

// The leak checker of sanitized builds, when present: graphics drivers that
// SDL loads keep allocations past their unloading, which it cannot attribute.
extern "C" void __lsan_disable() __attribute__((weak));
// Weak, so an ordinary build links without the sanitizer and both names are then null; they must
// be tested before the call.
extern "C" void __lsan_enable() __attribute__((weak));

namespace tarvolo::host {

namespace {

// Scope guard: what the current thread allocates while one of these lives is left out of the leak
// report. The destructor switches the tracking back on, so early returns are covered too.
struct DriverAllocations {
    DriverAllocations() {
        if (__lsan_disable) __lsan_disable();
    }
    ~DriverAllocations() {
        if (__lsan_enable) __lsan_enable();
    }
};

// The game's screen keeps this size whatever the window does; the texture and both letterbox
// directions are based on it.
constexpr int kScreenW = 480, kScreenH = 800;
constexpr double kFrameSeconds = 1.0 / 60.0;
// A frame longer than this (a stall, a debugger) counts as this long.
constexpr double kMaxFrameSeconds = 0.1;

// One line of the input file. The line number serves error messages, while frame decides when the
// line fires. The loop counts frames from 1, so 0 fires on the first frame just as 1 does.
struct Injection {
    int line = 0;
    long frame = 0;
    std::string verb;
    std::string arg;  // the rest of the line
};

// Parses lines of the form FRAME VERB ARG: "30 click 240 400" becomes frame 30, verb click, arg
// "240 400". Stops at the first bad line and returns false with error set; out may then already
// hold the lines before it. The arguments are checked only when a line fires, in pushInjections.
bool readInjections(const std::string& path, std::vector<Injection>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream ss(line);
        Injection inj;
        inj.line = n;
        std::string first;
        // An empty line fails the read and a # line is a remark; both are skipped but still
        // counted, so the numbers in messages match the file.
        if (!(ss >> first) || first[0] == '#') continue;
        // stol throws for a word that does not start with a number and for one too large for a
        // long; both get the same message.
        try {
            inj.frame = std::stol(first);
        } catch (...) {
            error = path + ": line " + std::to_string(n) + ": a frame number comes first";
            return false;
        }
        ss >> inj.verb;
        std::getline(ss, inj.arg);
        // getline leaves the blanks after the verb in front. They are cut here, while blanks at
        // the end stay, which matters to the text verb.
        size_t s = inj.arg.find_first_not_of(" \t");
        inj.arg = s == std::string::npos ? "" : inj.arg.substr(s);
        static const char* verbs[] = {"click", "down",   "up",         "move",        "tap", "text",
                                      "key",   "resize", "screenshot", "window-shot", "quit"};
        // A line with a frame but no verb has an empty verb, which matches no entry and is refused
        // here as well.
        if (std::none_of(std::begin(verbs), std::end(verbs),
                         [&](const char* v) { return inj.verb == v; })) {
            error = path + ": line " + std::to_string(n) + ": unknown input \"" + inj.verb + "\"";
            return false;
        }
        out.push_back(inj);
    }
    // Lines may stand in any order in the file. The stable sort keeps those of one frame in file
    // order, so a down and an up on the same frame cannot swap.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
    return true;
}

// Letters and digits yield nullopt here and reach the field as SDL_TEXTINPUT instead. The two
// Enter keys count as one, and so do Escape and the Android back key.
std::optional<engine::Key> keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return engine::Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return engine::Key::Enter;
        case SDLK_BACKSPACE:
            return engine::Key::Backspace;
        case SDLK_TAB:
            return engine::Key::Tab;
        case SDLK_SPACE:
            return engine::Key::Space;
        case SDLK_LEFT:
            return engine::Key::Left;
        case SDLK_RIGHT:
            return engine::Key::Right;
        case SDLK_UP:
            return engine::Key::Up;
        case SDLK_DOWN:
            return engine::Key::Down;
        default:
            return std::nullopt;
    }
}

// True when the renderer's OpenGL is a CPU emulation (llvmpipe, softpipe).
bool emulatedGl(SDL_Renderer* renderer) {
    // Comparing six letters accepts "opengl" as well as "opengles2". Any other backend has no GL
    // name to ask for and counts as not emulated.
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string_view(info.name).substr(0, 6) != "opengl")
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time, so the program needs no link to a GL library. The call needs a
    // current GL context, which the renderer just created in open provides.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const char* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    if (!name) return false;
    std::string_view n(name);
    return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos ||
           n.find("Software") != n.npos;
}

// Owns the window, its renderer and its texture, and keeps the state of a single run. The engine
// and the options are held by reference and must outlive it.
class WindowHost {
  public:
    WindowHost(engine::Engine& engine, const WindowOptions& options)
        : engine_(engine), options_(options) {}

    // Also runs after an open that failed halfway, hence the null checks. The texture goes before
    // its renderer, because destroying a renderer frees its textures too, and the renderer goes
    // before its window.
    ~WindowHost() {
        auto& app = engine::Application::get();
        app.setUrlOpener({});
        app.setClipboardWriter({});
        DriverAllocations untracked;
        if (texture_) SDL_DestroyTexture(texture_);
        if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
        if (window_) SDL_DestroyWindow(window_);
        // The video subsystem stays up until the process ends: shutting it down
        // unloads the X11 libraries SDL opened, and the leak checker of sanitized
        // builds can then no longer tell their process-lifetime caches from leaks.
    }

    // Returns 2 for a bad input file, 1 when no window opens, and otherwise exitCode_. The input
    // file is read first, so a mistake in it is reported before a window appears.
    int run() {
        std::string error;
        if (!options_.injectFile.empty() &&
            !readInjections(options_.injectFile, injections_, error)) {
            std::cerr << "play: " << error << "\n";
            return 2;
        }
        if (!open(error)) {
            std::cerr << "play: cannot open a window (" << error
                      << "); without a display use --headless --script FILE\n";
            return 1;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(sdlRenderer_, &info);
        std::cout << "play: window open, " << kScreenW << "x" << kScreenH << " screen ("
                  << SDL_GetCurrentVideoDriver() << ", " << (info.name ? info.name : "?") << ")"
                  << std::endl;
        auto& input = engine_.service<engine::UiInput>();
        Uint64 freq = SDL_GetPerformanceFrequency();
        Uint64 last = SDL_GetPerformanceCounter();
        bool running = true;
        while (running) {
            Uint64 frameStart = SDL_GetPerformanceCounter();
            // Seconds since the previous frame began. After a stall of 2 s the engine is given 0.1
            // s, so the game does not leap ahead.
            double dt = std::clamp(double(frameStart - last) / double(freq), 0.0, kMaxFrameSeconds);
            last = frameStart;
            // Raised first, so the first pass is frame 1. The injected events are queued next, and
            // the poll below delivers them in the same frame, before the step.
            ++frame_;
            pushInjections();
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (!handle(e, input)) running = false;
            // A quit ends the run before the step: input delivered on this frame has reached
            // UiInput, but no step or drawing follows it.
            if (!running || quitInjected_) {
                engine_.quit();
                break;
            }
            if (options_.fixedClock)
                engine_.step();
            else
                engine_.stepRealtime(dt);
            // The game may have asked to quit during the step; that last step is then not drawn.
            if (engine_.quitRequested()) break;
            if (visible_) present();
            // Checked after present, so with maxFrames 60 the 60th frame is still stepped and, in
            // a visible window, shown.
            if (options_.maxFrames > 0 && frame_ >= options_.maxFrames) {
                engine_.quit();
                break;
            }
            // Sleep until the next frame is due, waking early for input.
            double spent = double(SDL_GetPerformanceCounter() - frameStart) / double(freq);
            // With 5 ms spent, a visible window waits 11 ms (16.7 - 5, cut to whole milliseconds);
            // a hidden one makes about ten passes a second. The null event pointer leaves the
            // event that ends the wait in the queue for the next poll.
            double wait = (visible_ ? kFrameSeconds : 0.1) - spent;
            if (wait > 0.001) SDL_WaitEventTimeout(nullptr, int(wait * 1000));
        }
        finish();
        return exitCode_;
    }

  private:
    // Sets up video, window, renderer and texture in this order, since each needs the one before,
    // and then the engine's desktop hooks. On failure it returns false with error set and leaves
    // what exists so far to the destructor.
    bool open(std::string& error) {
        // Without a display SDL would fall back to an invisible offscreen window;
        // a player asking for a window gets told instead (SDL_VIDEODRIVER overrides).
        bool driverChosen = std::getenv("SDL_VIDEODRIVER") && *std::getenv("SDL_VIDEODRIVER");
        // A variable that is set but empty counts as unset.
        auto unset = [](const char* name) { return !std::getenv(name) || !*std::getenv(name); };
        if (!driverChosen && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
            error = "no display: DISPLAY is not set";
            return false;
        }
        DriverAllocations untracked;
        // Keeps SDL from making mouse events out of touches and touches out of mouse events;
        // otherwise one press could reach handle twice.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = SDL_GetError();
            return false;
        }
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        // The environment can name a display that SDL cannot use, and SDL may then settle on a
        // driver that shows nothing. That is refused too, unless SDL_VIDEODRIVER asked for it.
        if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
            error = "no display (SDL found only its " + driver + " driver)";
            return false;
        }
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 120, 200);
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        // A backend named in SDL_RENDER_DRIVER is kept even when its OpenGL is emulated.
        bool rendererChosen = std::getenv("SDL_RENDER_DRIVER") && *std::getenv("SDL_RENDER_DRIVER");
        if (sdlRenderer_ && !rendererChosen && emulatedGl(sdlRenderer_)) {
            // OpenGL emulated on the CPU (Xvfb, no GPU) costs far more than
            // copying our finished frame straight to the window.
            SDL_DestroyRenderer(sdlRenderer_);
            sdlRenderer_ = nullptr;
        }
        if (!sdlRenderer_) {
            // Stops SDL from backing the window surface with an accelerated texture, which could
            // bring the emulated OpenGL back underneath the software renderer. This path also
            // serves when no accelerated renderer could be made.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!sdlRenderer_) {
            error = SDL_GetError();
            return false;
        }
        // Must precede SDL_CreateTexture, as a texture takes its scaling mode from this hint when
        // it is created.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenW, kScreenH);
        if (!texture_) {
            error = SDL_GetError();
            return false;
        }
        SDL_StartTextInput();
        // The phone's URL opening and clipboard become the desktop's.
        auto& app = engine::Application::get();
        app.setUrlOpener(openWithDesktop);
        app.setClipboardWriter([](const std::string& text) {
            if (SDL_SetClipboardText(text.c_str()) != 0)
                engine::logWarning(std::string("clipboard: ") + SDL_GetError());
        });
        return true;
    }

    // Hands a URL to the desktop's opener (xdg-open) as one argument, no shell in between; a
    // thread of its own reaps it.
    static void openWithDesktop(const std::string& url) {
        std::string program = "xdg-open";
        // argv wants writable pointers, hence the const_cast. The strings need to live only until
        // the spawn returns, as the child gets its own copy.
        std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
            engine::logWarning("cannot open " + url + ": xdg-open could not be started");
            return;
        }
        // Waiting on the frame thread would freeze the game until the opener exits, and not
        // waiting at all would leave a zombie process.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }

    // Window points → screen points, through the letterbox of the current window size.
    glm::vec2 toScreen(float x, float y) const {
        // Window points are the unit of SDL's mouse events, while present fits the letterbox to
        // output pixels. On a high-density display the two differ, for example 480 x 800 points
        // against 960 x 1600 pixels. The size is asked for on each call, so a resize needs no
        // bookkeeping.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return Letterbox::fit(w, h, kScreenW, kScreenH).toScreen({x, y}, kScreenW, kScreenH);
    }

    glm::vec2 toWindow(glm::vec2 screen) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return Letterbox::fit(w, h, kScreenW, kScreenH).toWindow(screen, kScreenW, kScreenH);
    }

    // Translates one SDL event into UiInput calls. False means the window should close; events it
    // has no use for return true.
    bool handle(const SDL_Event& e, engine::UiInput& input) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        return false;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        visible_ = false;
                        engine_.setPaused(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                        // Exposed events also come while the window is already visible, so the
                        // engine is resumed only on the way back from hidden.
                        if (!visible_) engine_.setPaused(false);
                        visible_ = true;
                        break;
                    default:
                        break;
                }
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    return true;
                mouseDown_ = true;
                lastPointer_ = toScreen(float(e.button.x), float(e.button.y));
                input.pointerDown(lastPointer_);
                return true;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
                lastPointer_ = toScreen(float(e.motion.x), float(e.motion.y));
                // Without a press a move only updates lastPointer_, which tells the wheel where to
                // scroll.
                if (mouseDown_) input.pointerMove(lastPointer_);
                return true;
            case SDL_MOUSEBUTTONUP:
                // A release whose press was not seen here is dropped, so the mouse never gives
                // UiInput an up without a down.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                    !mouseDown_)
                    return true;
                mouseDown_ = false;
                lastPointer_ = toScreen(float(e.button.x), float(e.button.y));
                input.pointerUp(lastPointer_);
                return true;
            case SDL_MOUSEWHEEL:
                input.scroll(lastPointer_, float(e.wheel.y));
                return true;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // One finger plays; a second touch is ignored until the first lifts.
                if (e.type == SDL_FINGERDOWN && finger_ < 0) finger_ = e.tfinger.fingerId;
                if (e.tfinger.fingerId != finger_) return true;
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &w, &h);
                // Touch positions come as fractions of the window: x 0.5 in a window 480 wide is
                // 240 points.
                glm::vec2 p = toScreen(e.tfinger.x * w, e.tfinger.y * h);
                if (e.type == SDL_FINGERDOWN)
                    input.pointerDown(p);
                else if (e.type == SDL_FINGERMOTION)
                    input.pointerMove(p);
                else {
                    input.pointerUp(p);
                    finger_ = -1;
                }
                return true;
            }
            case SDL_TEXTINPUT:
                input.typeText(e.text.text);
                return true;
            case SDL_KEYDOWN:
                // A held key sends repeated SDL_KEYDOWN events, and the repeats are passed on like
                // the first.
                if (auto k = keyOf(e.key.keysym.sym)) input.keyDown(*k);
                return true;
            case SDL_DROPFILE: {
                // A picture dropped on the window answers an open picture picker.
                std::string error;
                if (e.drop.file && !sdk::picker::ImagePicker::get().choose(e.drop.file, &error))
                    engine::logInfo("dropped file not taken: " + error);
                // The path in a drop event belongs to the receiver, so it is freed whether or not
                // the picker took the file.
                SDL_free(e.drop.file);
                return true;
            }
            default:
                return true;
        }
    }

    // Queues a left-button mouse event at rounded window points. Zeroing the event leaves its
    // which field at 0, so handle does not take it for SDL_TOUCH_MOUSEID and drop it.
    void pushMouse(Uint32 type, glm::vec2 windowPoint) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window_);
            e.motion.x = int(std::lround(windowPoint.x));
            e.motion.y = int(std::lround(windowPoint.y));
            e.motion.state = mouseDown_ ? SDL_BUTTON_LMASK : 0;
        } else {
            e.button.windowID = SDL_GetWindowID(window_);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(std::lround(windowPoint.x));
            e.button.y = int(std::lround(windowPoint.y));
        }
        SDL_PushEvent(&e);
    }

    void injectFailed(const Injection& inj, const std::string& why) {
        std::cerr << options_.injectFile << ": line " << inj.line << ": " << why << "\n";
        exitCode_ = 1;
    }

    // Input due this frame goes into SDL's own queue, so it takes the path real input takes.
    void pushInjections() {
        while (nextInjection_ < injections_.size() && injections_[nextInjection_].frame <= frame_) {
            // The index moves on before the line is carried out, so a line that fails is passed
            // over and not tried again on the next frame.
            const Injection& inj = injections_[nextInjection_++];
            std::istringstream ss(inj.arg);
            if (inj.verb == "click" || inj.verb == "down" || inj.verb == "up" ||
                inj.verb == "move") {
                float x = 0, y = 0;
                if (!(ss >> x >> y)) {
                    injectFailed(inj, inj.verb + " needs X Y window pixels");
                    continue;
                }
                // A click queues its down and up together, so both arrive within one frame, before
                // the engine steps.
                if (inj.verb == "click" || inj.verb == "down")
                    pushMouse(SDL_MOUSEBUTTONDOWN, {x, y});
                if (inj.verb == "move") pushMouse(SDL_MOUSEMOTION, {x, y});
                if (inj.verb == "click" || inj.verb == "up") pushMouse(SDL_MOUSEBUTTONUP, {x, y});
            } else if (inj.verb == "tap") {
                engine::GameObject* g = ScriptRunner::resolve(inj.arg);
                if (!g) {
                    injectFailed(inj, "no object at \"" + inj.arg + "\"");
                    continue;
                }
                // The object is looked up when the line fires, so it must exist by then. Its
                // centre becomes window points for the current size, and handle converts them
                // back, so a tap still lands after a resize.
                glm::vec2 w = toWindow(engine_.service<engine::UiInput>().screenCenter(*g));
                std::cout << "play: tap " << inj.arg << " at window " << int(std::lround(w.x))
                          << "," << int(std::lround(w.y)) << std::endl;
                pushMouse(SDL_MOUSEBUTTONDOWN, w);
                pushMouse(SDL_MOUSEBUTTONUP, w);
            } else if (inj.verb == "text") {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                e.text.windowID = SDL_GetWindowID(window_);
                // Text beyond the event's fixed buffer is cut off, so long input has to be spread
                // over several lines.
                SDL_strlcpy(e.text.text, inj.arg.c_str(), sizeof e.text.text);
                SDL_PushEvent(&e);
            } else if (inj.verb == "key") {
                // Names are SDL's own, such as Return or Backspace. A letter key ends as nullopt
                // in keyOf and types nothing; the text verb is for that.
                SDL_Keycode k = SDL_GetKeyFromName(inj.arg.c_str());
                if (k == SDLK_UNKNOWN) {
                    injectFailed(inj, "unknown key \"" + inj.arg + "\"");
                    continue;
                }
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.windowID = SDL_GetWindowID(window_);
                e.key.state = SDL_PRESSED;
                e.key.keysym.sym = k;
                SDL_PushEvent(&e);
            } else if (inj.verb == "resize") {
                int w = 0, h = 0;
                if (!(ss >> w >> h) || w < 120 || h < 200) {
                    injectFailed(inj, "resize needs W H (at least 120 x 200)");
                    continue;
                }
                SDL_SetWindowSize(window_, w, h);
            } else if (inj.verb == "screenshot") {
                // Written at once, before this frame is stepped and rendered, so it holds an
                // earlier picture; window-shot waits for the next present instead.
                renderer_.writePng(inj.arg);
            } else if (inj.verb == "window-shot") {
                // A second request before the next present replaces this one, and a hidden window
                // puts it off until it is visible again.
                windowShot_ = inj.arg;
            } else if (inj.verb == "quit") {
                quitInjected_ = true;
            }
        }
    }

    void present() {
        renderer_.render();
        SDL_UpdateTexture(texture_, nullptr, renderer_.data(), renderer_.stride());
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(sdlRenderer_, &ow, &oh);
        Letterbox lb = Letterbox::fit(ow, oh, kScreenW, kScreenH);
        // The clear covers the whole output; what the copied screen leaves uncovered stays visible
        // as the letterbox bars.
        SDL_SetRenderDrawColor(sdlRenderer_, 8, 6, 20, 255);
        SDL_RenderClear(sdlRenderer_);
        SDL_Rect dst{lb.x, lb.y, lb.width, lb.height};
        SDL_RenderCopy(sdlRenderer_, texture_, nullptr, &dst);
        // Must come before SDL_RenderPresent, after which the back buffer's content is no longer
        // defined.
        if (!windowShot_.empty()) writeWindowShot(ow, oh);
        SDL_RenderPresent(sdlRenderer_);
        presented_ = true;
    }

    // What the window shows (read back from its renderer before the frame is presented) as a
    // PNG: the letterboxed screen at the window's size.
    void writeWindowShot(int w, int h) {
        // Taking the path also clears the request, so it is served once, even when the read fails.
        const std::string path = std::exchange(windowShot_, {});
        std::vector<uint32_t> argb(size_t(w) * h);
        if (SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                                 w * 4) != 0) {
            engine::logError(std::string("play: cannot read the window back: ") + SDL_GetError());
            exitCode_ = 1;
            return;
        }
        engine::net::Picture pic;
        pic.width = w;
        pic.height = h;
        pic.rgba.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < argb.size(); ++i) {
            // Unpacks ARGB words into RGBA bytes: 0xFF102030 gives 0x10, 0x20, 0x30. Alpha is set
            // to 255 so the picture is opaque whatever the read returned.
            pic.rgba[i * 4] = uint8_t(argb[i] >> 16);
            pic.rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
            pic.rgba[i * 4 + 2] = uint8_t(argb[i]);
            pic.rgba[i * 4 + 3] = 255;
        }
        const std::vector<uint8_t> png = engine::net::encodePng(pic);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (png.empty() || !out) {
            engine::logError("play: cannot write " + path);
            exitCode_ = 1;
        }
    }

    // An object's own Text is preferred, then one found in its children; without either, the line
    // tells whether the object is active. A path that leads to nothing prints <missing> and does
    // not change the exit code.
    void finish() {
        for (auto& p : options_.reportPaths) {
            engine::GameObject* g = ScriptRunner::resolve(p);
            std::string text = "<missing>";
            if (g) {
                if (auto* t = g->getComponent<engine::Text>())
                    text = t->plainText();
                else if (auto* t2 = g->getComponentInChildren<engine::Text>())
                    text = t2->plainText();
                else
                    text = g->activeInHierarchy() ? "<active>" : "<inactive>";
            }
            std::cout << p << ": " << text << "\n";
        }
        std::cout.flush();
        if (!options_.screenshotOnExit.empty()) {
            // A run that quit before its first present has no picture yet, so one is rendered now.
            if (!presented_) renderer_.render();
            if (!renderer_.writePng(options_.screenshotOnExit)) exitCode_ = 1;
        }
    }

    engine::Engine& engine_;
    const WindowOptions& options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Renderer renderer_;
    bool visible_ = true;
    bool presented_ = false;
    std::string
        windowShot_;  // a window-shot asked for by the input file, taken at the next present
    bool mouseDown_ = false;
    SDL_FingerID finger_ = -1;
    // Last mouse position in screen coordinates; fingers do not change it.
    glm::vec2 lastPointer_{0, 0};
    long frame_ = 0;
    std::vector<Injection> injections_;
    size_t nextInjection_ = 0;
    bool quitInjected_ = false;
    int exitCode_ = 0;
};

}  // namespace

// The host is destroyed before this returns, so the window is gone and the engine's hooks are
// cleared when the caller goes on.
int runWindow(engine::Engine& engine, const WindowOptions& options) {
    WindowHost host(engine, options);
    return host.run();
}

}  // namespace tarvolo::host
