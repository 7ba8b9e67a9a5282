#pragma once
// Runs `tarvolo` subcommands as child processes for the end-to-end tests of the
// backends, and reads their stdout line by line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback_port.h"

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

using testsupport::restartablePort;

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
        if (!line) {
            std::string why = "serve did not start";
            if (port != 0)
                why += " on port " + std::to_string(port) + testsupport::portHolders(port);
            throw std::runtime_error(why);
        }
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

// The `admin inspect` value line of the path `admin write --count N` writes to, once each of
// its N writes landed exactly once.
inline std::string everyWriteOnceValue(int count) {
    std::string value = "value {\"items\":{";
    for (int i = 1; i <= count; ++i)
        value += (i > 1 ? "," : "") + ("\"" + std::to_string(i) + "\":" + std::to_string(i));
    return value + "},\"last\":" + std::to_string(count) + "}";
}

// Adds the numbers of `admin write`'s "acked N" lines to `acked` until its "done" line;
// fails the test on any other line or an end of output first.
inline void collectAcksUntilDone(Process& writer, std::set<int>& acked) {
    for (;;) {
        auto line = writer.readLine();
        ASSERT_TRUE(line);
        if (*line == "done") return;
        ASSERT_EQ(line->rfind("acked ", 0), 0u) << *line;
        acked.insert(std::stoi(line->substr(6)));
    }
}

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
