#include "fuzz/client_targets.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/wheel_content.h"
#include "app/wheel_math.h"
#include "backend/app_settings.h"
#include "backend/content_toml.h"
#include "engine/core/engine.h"
#include "host/script_runner.h"
#include "scenes/demo_scene.h"
#include "slots/slot_content.h"

namespace tarvolo::fuzz {

namespace {
std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The loaders read files: each input is written to one scratch file, kept in memory where the
// system has room for it and removed at exit.
const std::string& scratchFile() {
    static const std::string file = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        static const std::string path =
            (base / ("tarvolo-fuzz-content-" + std::to_string(::getpid()) + ".toml")).string();
        std::atexit([] { std::filesystem::remove(path); });
        // The loaders' refusals are logged; thousands of them a second only slow the run.
        spdlog::set_level(spdlog::level::off);
        return path;
    }();
    return file;
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// A refusal names the file it refused.
void checkRefusal(const std::string& error, const std::string& file) {
    check(error.starts_with(file + ": ") && error.size() > file.size() + 2);
}

// The same text as the loaders' parser reads it, when it reads it at all.
std::optional<toml::table> parsed(std::string_view in) {
    std::string error;
    auto table = parseContentToml(in, &error);
    check(table || error.starts_with("line "));
    return table;
}
}  // namespace

int content(const uint8_t* data, size_t size) {
    const std::string& file = scratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        check(bool(out));
    }
    auto table = parsed(text(data, size));
    // A text in ASCII alone reaches the parser safely as it stands, and must read the same there
    // as through the loaders' reader, which hands it over with literal texts as quoted ones.
    if (std::all_of(data, data + size, [](uint8_t b) { return b < 0x80; })) {
        std::optional<toml::table> direct;
        try {
            direct = toml::parse(text(data, size));
        } catch (const toml::parse_error&) {
        }
        check(direct.has_value() == table.has_value());
        if (direct) check(*direct == *table);
    }

    WheelContent wheel = loadWheelContent(file);
    if (wheel.ok()) {
        // What loaded is a sound wheel, prize for prize as the file lists them.
        check(table && !wheelRewardsProblem(wheel.prizes));
        const auto* prizes = (*table)["prize"].as_array();
        check(prizes && prizes->size() == wheel.prizes.size());
        for (size_t i = 0; i < wheel.prizes.size(); ++i) {
            check(wheel.prizes[i].Reward >= 0);
            check((*prizes)[i].as_table()->at("reward").value<int64_t>() == wheel.prizes[i].Reward);
        }
    } else {
        checkRefusal(wheel.error, file);
        check(wheel.prizes.empty());
    }

    slots::SlotContent slot = slots::loadSlotContent(file);
    if (slot.ok()) {
        check(table && !slot.gameID.empty() && slots::slotSymbolsProblem(slot.symbols).empty());
        // Every pay is the number the file gives.
        const auto* symbols = (*table)["symbol"].as_array();
        check(symbols && symbols->size() == slot.symbols.size());
        for (size_t i = 0; i < slot.symbols.size(); ++i) {
            const auto* pays = (*symbols)[i].as_table()->get_as<toml::array>("pays");
            check(pays && pays->size() == slot.symbols[i].pays.size());
            for (size_t p = 0; p < pays->size(); ++p)
                check((*pays)[p].value<int64_t>() == int64_t{slot.symbols[i].pays[p]});
        }
        // The game resolves sprites and sounds in the engine's resources.
        engine::Engine resourcesEngine;
        check(slots::makeSettingPays(slot).size() == slot.symbols.size());
        check(slots::makeSettingRules(slot).size() == slot.rules.size());
    } else {
        checkRefusal(slot.error, file);
        check(slot.symbols.empty());
    }

    AppSettings settings = AppSettings::load(file, "");
    if (!table) check(!settings.errors().empty() && settings.values().empty());
    for (const auto& e : settings.errors()) checkRefusal(e, file);
    for (const auto& [key, value] : settings.values()) {
        (void)settings.get(key);
        (void)AppSettings::environmentName(key);
    }
    return 0;
}

int playScript(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    // A fresh engine for every script, so an input found replays alone exactly as it ran.
    // A frame of a tenth of a second: scripts that wait run a few frames, not hundreds.
    engine::Engine engine({.fixedStep = 0.1});
    scenes::registerDemoScene(engine.scenes());
    engine.scenes().loadScene(scenes::kDemoSceneName);
    engine.step();
    host::ScriptRunner::Options options;
    options.defaultTimeout = 0.5;
    options.maxSeconds = 2;
    options.onSeed = [](uint64_t) {};
    auto runner = std::make_unique<host::ScriptRunner>(engine, options);
    std::string_view script = text(data, size);
    for (int lines = 0; !script.empty() && lines < 100; ++lines) {
        size_t nl = script.find('\n');
        std::string_view line = script.substr(0, nl);
        script = nl == std::string_view::npos ? std::string_view{} : script.substr(nl + 1);
        std::string_view word =
            line.substr(line.find_first_not_of(" \t\r") == std::string_view::npos
                            ? line.size()
                            : line.find_first_not_of(" \t\r"));
        word = word.substr(0, word.find_first_of(" \t\r"));
        if (word == "screenshot" || word == "pick") continue;
        if (auto error = runner->runLine(line)) check(!error->empty());
    }
    runner.reset();
    return 0;
}

ClientEntry clientEntryNamed(std::string_view name) {
    if (name == "content") return content;
    if (name == "play_script") return playScript;
    return nullptr;
}

}  // namespace tarvolo::fuzz
