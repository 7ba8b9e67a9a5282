#pragma once
// The game in a real window (SDL2): a 480 x 800 portrait screen, resizable and
// letterboxed; mouse and touch go to engine::UiInput, the keyboard types into
// the focused field, Escape is the back key, closing the window quits. The
// loop steps real time and sleeps between frames.
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace tarvolo::host {

struct WindowOptions {
    std::string title = "Tarvolo";
    // Initial window size (the screen is 480 x 800; any size letterboxes).
    int width = 480, height = 800;
    // Plays no sound even when a device exists.
    bool mute = false;
    // A file of timed input to push through the window's own event queue (tests, demos):
    //   FRAME click|down|up|move X Y     window pixels
    //   FRAME tap PATH                   press and release at the object's centre, in window pixels
    //   FRAME text TEXT | key NAME | resize W H | screenshot FILE | quit
    //   FRAME window-shot FILE           what the window shows, read back from it (PNG)
    std::string injectFile;
    // Each frame steps the engine's fixed clock (one 60 fps step), as headless runs do, in
    // place of real time: a window run then shows what a headless run of as many frames shows.
    bool fixedClock = false;
    // Quit after this many frames (0: run until closed).
    long maxFrames = 0;
    // Objects whose text is printed to stdout on exit, as `PATH: text`.
    std::vector<std::string> reportPaths;
    // A PNG of the last frame written on exit.
    std::string screenshotOnExit;
};

// Opens the window and runs the engine until quit. Returns the process exit
// code (non-zero with a message on stderr when no window can be opened).
int runWindow(engine::Engine& engine, const WindowOptions& options);

}  // namespace tarvolo::host
