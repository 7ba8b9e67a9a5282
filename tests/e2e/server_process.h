#pragma once
// Runs `tarvolo` subcommands as child processes for the end-to-end tests of the
// backends, and reads their stdout line by line.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

namespace e2e {

// A TARVOLO_EXE subcommand whose stdout the test reads; stderr goes to the test's own.
class Process : public ChildProcess {
  public:
    explicit Process(std::vector<std::string> args, std::map<std::string, std::string> env = {})
        : ChildProcess(withProgram(TARVOLO_EXE, std::move(args)), options(std::move(env))) {}

    // Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> readUntil(const std::string& prefix) {
        return readUntilPrefix(prefix);
    }

  private:
    static ChildOptions options(std::map<std::string, std::string> env) {
        ChildOptions o;
        o.env = std::move(env);
        o.err = Sink::inherit();
        o.lineTimeoutSeconds = 60;
        return o;
    }
};

// A `tarvolo serve` on a loopback port.
class Serve {
  public:
    // `env`: overrides of the server's environment (see ChildOptions::env).
    Serve(const std::string& dataDir, int port = 0, std::map<std::string, std::string> env = {}) {
        process_ = std::make_unique<Process>(
            std::vector<std::string>{"serve", "--data", dataDir, "--port", std::to_string(port),
                                     "--log-level", "warn"},
            std::move(env));
        auto line = process_->readUntil("listening on 127.0.0.1:");
        if (!line) throw std::runtime_error("serve did not start");
        port_ = std::stoi(line->substr(std::string("listening on 127.0.0.1:").size()));
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // SIGTERM and wait: the clean shutdown.
    int stop() {
        process_->signal(SIGTERM);
        return process_->wait();
    }
    void crash() {
        process_->signal(SIGKILL);
        process_->wait();
    }
    // Whether the server ends by itself (its output closes) within the line timeout.
    bool ends() {
        process_->drain();
        return process_->pipeClosed();
    }
    // Waits for the server to end; returns its exit code.
    int wait() { return process_->wait(); }

  private:
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

// Runs a subcommand to its end and returns its stdout lines.
inline std::vector<std::string> run(std::vector<std::string> args) {
    Process p(std::move(args));
    std::vector<std::string> lines;
    while (auto l = p.readLine()) lines.push_back(*l);
    p.wait();
    return lines;
}

struct TempDir {
    std::filesystem::path dir;
    TempDir() {
        static int n = 0;
        dir = std::filesystem::temp_directory_path() /
              ("tarvolo-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace e2e
