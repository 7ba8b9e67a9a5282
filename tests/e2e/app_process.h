#pragma once
// Runs `tarvolo` as child processes for the reward game's end-to-end tests:
// a `tarvolo serve` on a loopback port and `tarvolo play --headless` devices,
// each with its own profile folder and a script written by the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace appe2e {

class Child {
  public:
    // Starts TARVOLO_EXE with the arguments and extra environment entries ("NAME=value").
    Child(std::vector<std::string> args, std::vector<std::string> env = {}) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), TARVOLO_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Leaks at exit of the child are not what these tests look at.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) all.emplace_back(*e);
        for (auto& e : env) all.push_back(e);
        std::vector<char*> envp;
        for (auto& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, TARVOLO_EXE, &actions, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start " + std::string(TARVOLO_EXE));
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fd_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next output line; nullopt once the output closed (or after `seconds` without one).
    std::optional<std::string> readLine(int seconds = 120) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                output_ += line + "\n";
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                if (buffer_.empty()) return std::nullopt;
                buffer_ += '\n';
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    std::optional<std::string> readUntil(const std::string& fragment) {
        while (auto line = readLine())
            if (line->find(fragment) != std::string::npos) return line;
        return std::nullopt;
    }
    // Reads everything, waits for the exit and returns the exit code.
    int finish() {
        while (readLine()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void signal(int sig) { kill(pid_, sig); }
    // Every line read so far.
    const std::string& output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::string output_;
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

}  // namespace appe2e
