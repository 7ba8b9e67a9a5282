#pragma once
// Runs `tarvolo play` to completion for the end-to-end play tests, with its
// output captured, and starts a private Xvfb display for the window tests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/net/picture.h"
#include "engine/net/picture_codec.h"

extern char** environ;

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        if (!env.count(key)) envStrings.push_back(kv);
    }
    for (auto& [k, v] : env)
        if (!v.empty()) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    Result r;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        r.err = "cannot start " + exe;
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outFile);
    r.err = readFile(errFile);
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

// A private X display for one test: Xvfb picks a free display number and
// reports it once it accepts clients.
class Xvfb {
  public:
    static bool installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "3",  "-screen", "0",
                                         "1280x1024x24",  "-nolisten",  "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        // Blocks until Xvfb is ready (or gives up and closes the pipe).
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace play_e2e
