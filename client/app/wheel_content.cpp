/*
 * Turns the TOML file into a WheelContent and checks it on the way. A fault ends in a fresh result
 * with just the error set, so prizes read before the fault are dropped. wheelContent() keeps its
 * first result for the whole run, refused or not.
 */
#include "app/wheel_content.h"

#include <filesystem>

#include "backend/app_settings.h"
#include "backend/content_toml.h"
#include "engine/core/log.h"

namespace tarvolo {
namespace {

WheelContent refuse(const std::string& path, const std::string& why) {
    WheelContent c;
    c.error = path + ": " + why;
    return c;
}

}  // namespace

WheelContent loadWheelContent(const std::string& path) {
    if (!std::filesystem::exists(path)) return refuse(path, "file not found");
    std::string error;
    auto parsed = readContentToml(path, &error);
    if (!parsed) {
        WheelContent refused;
        refused.error = error;
        return refused;
    }
    const toml::table& table = *parsed;
    WheelContent c;
    const auto* prizes = table["prize"].as_array();
    if (!prizes) return refuse(path, "no [[prize]] entries");
    // Counted from 0, so a fault in the third entry is reported as "prize 2".
    int index = 0;
    for (const auto& node : *prizes) {
        const auto* entry = node.as_table();
        // An entry that is not a table gives no name here and is refused like a nameless one.
        auto name = entry ? (*entry)["name"].value<std::string>() : std::nullopt;
        auto reward = entry ? (*entry)["reward"].value<std::int64_t>() : std::nullopt;
        if (!name || !reward)
            return refuse(path, "prize " + std::to_string(index) +
                                    " needs a text name and a whole-number reward");
        if (*reward < 0)
            return refuse(path, "prize " + std::to_string(index) + " has a negative reward");
        c.prizes.push_back({*name, *reward});
        ++index;
    }
    // Runs after the loop, since it judges the list as a whole.
    if (auto problem = wheelRewardsProblem(c.prizes))
        return refuse(path, "prize list refused: " + *problem);
    // Day rewards may be left out altogether, but a nameless one refuses the whole file, prizes
    // included.
    if (const auto* days = table["dayReward"].as_array()) {
        for (const auto& node : *days) {
            const auto* entry = node.as_table();
            auto name = entry ? (*entry)["name"].value<std::string>() : std::nullopt;
            if (!name) return refuse(path, "every [[dayReward]] needs a text name");
            c.dayRewards.push_back({*name, 0});
        }
    }
    return c;
}

const WheelContent& wheelContent() {
    // A function-local static is set up once, even with several threads calling; a changed file is
    // not read again until the next run.
    static const WheelContent content = [] {
        WheelContent c = loadWheelContent(contentDir() + "/wheel.toml");
        if (!c.ok()) engine::logError("wheel content refused: " + c.error);
        return c;
    }();
    return content;
}

}  // namespace tarvolo
