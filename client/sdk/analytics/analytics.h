#pragma once
// Analytics event logging: each event, with its parameters, is appended as one
// JSON line ({"event": name, "params": {...}, "time": unscaled seconds}) to
// the device profile's analytics.jsonl, which tests and operators read.
#include <string>
#include <utility>
#include <vector>

namespace sdk::analytics {

struct Parameter {
    std::string name;
    std::string value;
};

struct LoggedEvent {
    std::string name;
    std::vector<Parameter> parameters;
};

// Appends one event to the current device's log; failures are logged, never thrown.
void logEvent(const std::string& name, const std::vector<Parameter>& parameters);
// The log file of the current device profile.
std::string logFile();
// Every event in a log file, in order (lines that do not parse are skipped).
std::vector<LoggedEvent> readEvents(const std::string& file);

}  // namespace sdk::analytics
