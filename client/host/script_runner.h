#pragma once
// Scripted play on the fixed clock: the headless `tarvolo play --script` and
// tests in-process. One command per line, '#' starts a comment:
//
//   tap PATH                 press PATH                release PATH
//   type PATH TEXT           key escape|enter|backspace|tab    back (the back key)
//   drag PATH DX DY          advance SECONDS           screenshot FILE.png
//   wait-text PATH TEXT [SECONDS]   wait-active PATH [SECONDS]   wait-inactive PATH [SECONDS]
//   expect-text PATH TEXT    expect-active PATH        expect-inactive PATH
//   scene NAME-OR-INDEX      seed N                    expect-quit    expect-running
//
// PATH is the object names from a scene root joined by "/", or "**/Name[/rest]"
// for the first active object of that name anywhere. TEXT is the rest of the
// line, or a "double-quoted" text (with \" \\ \n escapes); the optional SECONDS
// of wait-text follows the text, so quote a text that ends in a number.
// Texts compare with the label's markup removed. Input commands step one frame
// after acting so the interface reacts. The first failing line stops the run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace tarvolo::host {

class Renderer;

struct ScriptFailure {
    int line = 0;
    std::string message;
    // "line N: message"
    std::string text() const { return "line " + std::to_string(line) + ": " + message; }
};

class ScriptRunner {
  public:
    struct Options {
        // Time limit of the wait commands without SECONDS (game seconds).
        double defaultTimeout = 10;
        // The most game time one advance or wait may take (seconds); more is refused, so that
        // a slip such as "advance 1e12" fails at once instead of running for days.
        double maxSeconds = 3600;
        // What `seed N` does (the play command reseeds the game's random streams).
        std::function<void(uint64_t)> onSeed;
    };
    explicit ScriptRunner(engine::Engine& engine);
    ScriptRunner(engine::Engine& engine, Options options);
    ~ScriptRunner();

    // Runs every line; the first failure (with its line number), or nothing when all held.
    std::optional<ScriptFailure> run(std::string_view script);
    // Reads and runs a script file (a missing file fails at line 0).
    std::optional<ScriptFailure> runFile(const std::string& path);
    // Runs one line; the error message, or nothing when it held (blank and comment lines hold).
    std::optional<std::string> runLine(std::string_view line);

    // The renderer screenshots use (created on first use).
    Renderer& renderer();
    // Finds an object by script path (see above); null when there is none.
    static engine::GameObject* resolve(std::string_view path);

  private:
    engine::Engine& engine_;
    Options options_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace tarvolo::host
