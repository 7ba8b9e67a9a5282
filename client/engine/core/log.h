#pragma once
// Developer log. Every line goes to spdlog and to any active LogCapture, so
// tests can assert on the exact texts the game writes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// Writes one line to the developer log.
void log(LogLevel level, std::string_view message);
inline void logInfo(std::string_view m) { log(LogLevel::Info, m); }
inline void logWarning(std::string_view m) { log(LogLevel::Warning, m); }
inline void logError(std::string_view m) { log(LogLevel::Error, m); }

// Records every log line written while it lives (main thread or not).
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    // True when some line contains the fragment.
    bool contains(std::string_view fragment) const;
    void clear();

private:
    friend void log(LogLevel, std::string_view);
    void add(LogLevel level, std::string_view text);
    struct Impl;
    Impl* impl_;
};

}  // namespace engine
