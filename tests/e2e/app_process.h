#pragma once
// Runs `tarvolo` as child processes for the reward game's end-to-end tests:
// a `tarvolo serve` on a loopback port and `tarvolo play --headless` devices,
// each with its own profile folder and a script written by the test.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

namespace appe2e {

// TARVOLO_EXE with stdout and stderr on one pipe; every line read is kept for output().
class Child : public e2e::ChildProcess {
  public:
    // Starts TARVOLO_EXE with the arguments and extra environment entries ("NAME=value").
    Child(std::vector<std::string> args, std::vector<std::string> env = {})
        : ChildProcess(e2e::withProgram(TARVOLO_EXE, std::move(args)), options(env)) {}

    // Reads lines until one contains `fragment`; returns it.
    std::optional<std::string> readUntil(const std::string& fragment) {
        return readUntilContaining(fragment);
    }
    // Reads everything, waits for the exit and returns the exit code.
    int finish() {
        drain();
        return wait();
    }

  private:
    static e2e::ChildOptions options(const std::vector<std::string>& env) {
        e2e::ChildOptions o;
        // Leaks at exit of the child are not what these tests look at.
        o.env["ASAN_OPTIONS"] = "detect_leaks=0";
        for (const auto& e : env) {
            auto eq = e.find('=');
            o.env[e.substr(0, eq)] = eq == std::string::npos ? "" : e.substr(eq + 1);
        }
        return o;
    }
};

struct Folder {
    std::filesystem::path dir;
    Folder() {
        static int n = 0;
        dir = std::filesystem::temp_directory_path() /
              ("tarvolo-app-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

// A `tarvolo serve` on a free loopback port.
class ServeProcess {
  public:
    explicit ServeProcess(const std::string& dataDir)
        : child_({"serve", "--data", dataDir, "--port", "0", "--log-level", "warn"}) {
        auto line = child_.readUntil("listening on 127.0.0.1:");
        if (!line) throw std::runtime_error("serve did not start:\n" + child_.output());
        port_ = std::stoi(line->substr(line->find("127.0.0.1:") + 10));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    int stop() {
        child_.signal(SIGTERM);
        return child_.finish();
    }

  private:
    Child child_;
    int port_ = 0;
};

// The sign-in client id `tarvolo serve` accepts by default; the devices use it through their
// settings override.
inline const char* kServeWebClient = "TARVOLO_WEB_CLIENT_ID=tarvolo-web-client";
// A test that reads back what a game wrote before it quit gives its last writes far longer
// than the game's own bound of 3 s (the game ends as soon as they are on the server), so a
// loaded machine cannot leave them in the device's journal.
inline const char* kLastWritesSeconds = "60";

}  // namespace appe2e
