#pragma once
// Runs `tarvolo play` to completion for the end-to-end play tests, with its
// output captured, and starts a private Xvfb display for the window tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/net/picture.h"
#include "engine/net/picture_codec.h"

namespace play_e2e {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string out, err;
};

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder for one test's files.
inline fs::path scratch(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("tarvolo_play_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs a program until it exits; `env` entries override (empty value: removed).
inline Result run(const std::string& exe, std::vector<std::string> args, const fs::path& dir,
                  const std::map<std::string, std::string>& env = {}) {
    fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    e2e::ChildOptions options;
    options.env = env;
    options.out = e2e::Sink::file(outFile.string());
    options.err = e2e::Sink::file(errFile.string());
    // The child holds a pipe's write end, closed when it ends: the test waits on it, and a
    // child that has not ended after a generous while is shown with its threads' stacks
    // (a safety net against a hang, not a timing check).
    options.pipeFds = {3};
    Result r;
    std::string hung;
    try {
        e2e::ChildProcess child(e2e::withProgram(exe, std::move(args)), std::move(options));
        while (child.readLine(240)) {
        }
        if (!child.pipeClosed()) hung = child.stacks();
        if (hung.empty()) r.exitCode = child.wait();
    } catch (const std::runtime_error&) {
        r.err = "cannot start " + exe;
        return r;
    }
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    if (!hung.empty()) r.err += "\n" + exe + " did not end within 240 s; its threads:\n" + hung;
    return r;
}

// `tarvolo play` with its own device profile in `dir`, so parallel tests never share one.
inline Result play(std::vector<std::string> args, const fs::path& dir,
                   const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), {"play", "--profile", (dir / "profile").string()});
    return run(TARVOLO_EXE, std::move(args), dir, env);
}

inline std::optional<engine::net::Picture> readPng(const fs::path& p) {
    return engine::net::decodePicture(readFile(p));
}

// Pixels in a screen rectangle for which `pred(r, g, b)` holds (0..255 values).
template <class Pred>
int countPixels(const engine::net::Picture& pic, int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(pic.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(pic.width, x1); ++x) {
            const uint8_t* p = &pic.rgba[(size_t(y) * pic.width + x) * 4];
            n += pred(p[0], p[1], p[2]) ? 1 : 0;
        }
    return n;
}

inline bool isGold(int r, int g, int b) { return r > 220 && g > 160 && g < 230 && b < 110; }

// The session bus address the window tests give the game. Without one, the window's video
// start asks D-Bus to launch a session bus: it forks the (threaded) game, and under load the
// child can stall before its exec, leaving the game waiting on it forever. An address where
// no bus listens fails at once instead, as on a desktop without a session bus.
inline constexpr const char* kNoSessionBus = "unix:path=/nonexistent/tarvolo-test-session-bus";

// A private X display for one test: Xvfb picks a free display number and
// reports it once it accepts clients.
class Xvfb {
  public:
    static bool installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }
    Xvfb() {
        e2e::ChildOptions options;
        options.out = e2e::Sink::file("/dev/null");
        options.err = e2e::Sink::file("/dev/null");
        options.pipeFds = {3};
        try {
            child_ = std::make_unique<e2e::ChildProcess>(
                std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                         "1280x1024x24", "-nolisten", "tcp"},
                std::move(options));
        } catch (const std::runtime_error&) {
            return;
        }
        // Waits until Xvfb is ready (or gives up and closes the pipe).
        if (auto number = child_->readLine(); number && !number->empty()) display_ = ":" + *number;
    }
    ~Xvfb() {
        if (!child_) return;
        child_->signal(SIGTERM);
        child_->wait();
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

  private:
    std::unique_ptr<e2e::ChildProcess> child_;
    std::string display_;
};

}  // namespace play_e2e
