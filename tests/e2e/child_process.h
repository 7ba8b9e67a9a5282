#pragma once
// One child process for the end-to-end tests: started with posix_spawn, its output
// read line by line through a pipe with a deadline, killed if the test ends first.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

// Where one of the child's output streams goes.
struct Sink {
    enum class Kind { Pipe, Inherit, File };
    Kind kind = Kind::Pipe;
    std::string path;

    // The pipe the test reads with readLine (stdout and stderr share it when both use it).
    static Sink pipe() { return {Kind::Pipe, {}}; }
    // The test runner's own stream.
    static Sink inherit() { return {Kind::Inherit, {}}; }
    // A file, truncated at start.
    static Sink file(std::string path) { return {Kind::File, std::move(path)}; }
};

struct ChildOptions {
    // Overrides of the inherited environment; an empty value removes the name.
    std::map<std::string, std::string> env;
    Sink out = Sink::pipe();
    Sink err = Sink::pipe();
    // Descriptors above 2 the child gets as the pipe's write end (e.g. Xvfb's -displayfd 3).
    std::vector<int> pipeFds;
    // How long readLine() waits for a line when not told otherwise.
    int lineTimeoutSeconds = 120;
};

class ChildProcess {
  public:
    // Starts argv[0] (a path) with the arguments; throws std::runtime_error when it cannot.
    explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {})
        : lineTimeout_(options.lineTimeoutSeconds) {
        if (argv.empty()) throw std::runtime_error("no program to start");
        bool wantsPipe = options.out.kind == Sink::Kind::Pipe ||
                         options.err.kind == Sink::Kind::Pipe || !options.pipeFds.empty();
        int fds[2] = {-1, -1};
        if (wantsPipe && ::pipe(fds) != 0) throw std::runtime_error("pipe failed");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Closed first: the read end may sit on a descriptor a dup2 below targets.
        if (wantsPipe) posix_spawn_file_actions_addclose(&actions, fds[0]);
        auto route = [&](const Sink& sink, int target) {
            if (sink.kind == Sink::Kind::Pipe)
                posix_spawn_file_actions_adddup2(&actions, fds[1], target);
            else if (sink.kind == Sink::Kind::File)
                posix_spawn_file_actions_addopen(&actions, target, sink.path.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
        };
        route(options.out, 1);
        route(options.err, 2);
        for (int fd : options.pipeFds) posix_spawn_file_actions_adddup2(&actions, fds[1], fd);

        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (!options.env.count(kv.substr(0, kv.find('=')))) envStrings.push_back(kv);
        }
        for (auto& [name, value] : options.env)
            if (!value.empty()) envStrings.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);

        int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (wantsPipe) close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            if (wantsPipe) close(fds[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        fd_ = fds[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line from the pipe; nullopt once it closed (or after `seconds` without one).
    std::optional<std::string> readLine(int seconds) {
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
                // The last line may lack its newline.
                buffer_ += '\n';
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next line, waiting the process's usual line timeout.
    std::optional<std::string> readLine() { return readLine(lineTimeout_); }

    // Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> readUntilPrefix(const std::string& prefix) {
        while (auto line = readLine())
            if (line->rfind(prefix, 0) == 0) return line;
        return std::nullopt;
    }
    // Reads lines until one contains `fragment` anywhere; returns it.
    std::optional<std::string> readUntilContaining(const std::string& fragment) {
        while (auto line = readLine())
            if (line->find(fragment) != std::string::npos) return line;
        return std::nullopt;
    }
    // The lines the child has written so far, without waiting for more (a stopped child's
    // whole output).
    std::vector<std::string> readAvailable() {
        std::vector<std::string> lines;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || poll(&p, 1, 0) <= 0) break;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
            lines.push_back(buffer_.substr(0, nl));
            output_ += lines.back() + "\n";
            buffer_.erase(0, nl + 1);
        }
        return lines;
    }
    // Reads the pipe to its end (or until a line times out).
    void drain() {
        while (readLine()) {
        }
    }

    // Every line read so far, each ending in a newline.
    const std::string& output() const { return output_; }
    // True once the pipe reached its end (the child and whatever inherited it have ended).
    bool pipeClosed() const { return fd_ < 0; }

    // The stacks of the child's threads, as gdb shows them: what a test prints about a child
    // that stopped making progress.
    std::string stacks() const {
        if (pid_ <= 0) return "(the process has ended)";
        if (access("/usr/bin/gdb", X_OK) != 0) return "(no /usr/bin/gdb to show its threads)";
        const std::string command =
            "/usr/bin/gdb -p " + std::to_string(pid_) + " -batch -ex 'thread apply all bt' 2>&1";
        FILE* f = popen(command.c_str(), "r");
        if (!f) return "(gdb could not be started)";
        std::string out;
        char chunk[4096];
        while (size_t n = fread(chunk, 1, sizeof chunk, f)) out.append(chunk, n);
        pclose(f);
        return out;
    }

    // Sends `sig` to the child while it runs.
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // Waits for the exit; returns the exit code (128 + signal when killed). Repeats answer.
    int wait() {
        if (pid_ <= 0) return exitCode_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int lineTimeout_ = 120;
    int exitCode_ = -1;
    std::string buffer_;
    std::string output_;
};

// `args` with `program` in front: the argv ChildProcess takes.
inline std::vector<std::string> withProgram(std::string program, std::vector<std::string> args) {
    args.insert(args.begin(), std::move(program));
    return args;
}

}  // namespace e2e
