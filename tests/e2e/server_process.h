#pragma once
// Runs `tarvolo` subcommands as child processes for the end-to-end tests of the
// backends, and reads their stdout line by line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

class Process {
  public:
    explicit Process(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), TARVOLO_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARVOLO_EXE, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + std::string(TARVOLO_EXE));
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fd_ = out[0];
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of stdout; nullopt when the process closed it (or after a generous wait).
    std::optional<std::string> readLine() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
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
    // Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> readUntil(const std::string& prefix) {
        while (auto line = readLine())
            if (line->rfind(prefix, 0) == 0) return line;
        return std::nullopt;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits for the exit; returns the exit code (128 + signal when killed).
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// A `tarvolo serve` on a loopback port.
class Serve {
  public:
    Serve(const std::string& dataDir, int port = 0) {
        process_ = std::make_unique<Process>(std::vector<std::string>{
            "serve", "--data", dataDir, "--port", std::to_string(port), "--log-level", "warn"});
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
