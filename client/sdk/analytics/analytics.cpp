/*
 * Writes analytics events to a JSON-lines file and reads them back. logEvent builds one object per
 * event, finds the target through logFile and appends it. readEvents takes whatever path it is
 * given and rebuilds the events line by line, without restoring the time. No file handle or other
 * state is kept between calls.
 */
#include "sdk/analytics/analytics.h"

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/device_profile.h"

namespace sdk::analytics {

std::string logFile() {
    const auto folder =
        engine::Engine::exists()
            ? engine::Engine::current().service<engine::ProfileService>().profile().folder
            : engine::DeviceProfile::fromEnvironment().folder;
    return (folder / "analytics.jsonl").string();
}

void logEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    boost::json::object params;
    // A parameter name that occurs twice keeps its last value: a=1 then a=2 is logged as a=2.
    for (const auto& p : parameters) params[p.name] = p.value;
    boost::json::object line{{"event", name}, {"params", std::move(params)}};
    if (engine::Engine::exists()) line["time"] = engine::Engine::current().time().unscaledTime;
    const std::string file = logFile();
    // The error code only keeps this from throwing; a folder that could not be made shows up as a
    // failed open below.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::ofstream out(file, std::ios::app);
    if (!out) {
        engine::logWarning("analytics: cannot append to " + file + "; event " + name + " lost");
        return;
    }
    // Serializing escapes line breaks inside values, so one event stays on one line, as the
    // getline loop in readEvents requires.
    out << boost::json::serialize(line) << '\n';
}

std::vector<LoggedEvent> readEvents(const std::string& file) {
    std::vector<LoggedEvent> events;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        boost::system::error_code ec;
        auto v = boost::json::parse(text, ec);
        if (ec || !v.is_object()) continue;
        const auto& o = v.as_object();
        const auto* name = o.if_contains("event");
        if (!name || !name->is_string()) continue;
        LoggedEvent e{std::string(name->as_string()), {}};
        if (const auto* params = o.if_contains("params"); params && params->is_object())
            for (const auto& kv : params->as_object())
                if (kv.value().is_string())
                    e.parameters.push_back(
                        {std::string(kv.key()), std::string(kv.value().as_string())});
        events.push_back(std::move(e));
    }
    return events;
}

}  // namespace sdk::analytics
