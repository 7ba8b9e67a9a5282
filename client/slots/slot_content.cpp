/*
 * Turns a slot game's TOML file into a SlotContent, and that content into the pay table's setting
 * types. loadSlotContent checks each symbol entry while copying it, then hands the whole list to
 * slotSymbolsProblem, which judges pay counts and the mix of kinds. The first problem found ends
 * the load, and the caller gets an object holding just a path and an error. The two make functions
 * run afterwards on loaded content and resolve its resource paths.
 */
#include "slots/slot_content.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "backend/app_settings.h"
#include "backend/content_toml.h"
#include "engine/media/resources.h"

namespace tarvolo::slots {

namespace {

// Builds a fresh object rather than marking the one being filled, so a refused file never hands
// out half-read symbols.
SlotContent refuse(const std::string& path, const std::string& why) {
    SlotContent c;
    c.path = path;
    c.error = path + ": " + why;
    return c;
}

// A missing key and a value that is not a string both come back as "", so a caller that requires
// the text has to test for empty.
std::string text(const toml::table& t, const char* key) { return t[key].value_or(std::string()); }

}  // namespace

// Stops at the first broken rule, and checks every symbol's pays before the mix of kinds.
// Positions count from zero, so the third entry is reported as symbol 2.
std::string slotSymbolsProblem(const std::vector<SymbolSpec>& symbols) {
    int counts[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < symbols.size(); ++i) {
        const SymbolSpec& s = symbols[i];
        std::string who =
            "symbol " + std::to_string(i) + (s.name.empty() ? "" : " (" + s.name + ")");
        if (s.pays.size() != 5)
            return who + " needs exactly five pays, has " + std::to_string(s.pays.size());
        for (int p : s.pays)
            if (p < 0) return who + " has a negative pay";
        ++counts[int(s.kind)];
    }
    if (counts[int(TyleStyle::Normal)] < 4)
        return "needs at least four Normal symbols, has " +
               std::to_string(counts[int(TyleStyle::Normal)]);
    for (TyleStyle k : {TyleStyle::Scatter, TyleStyle::Wild, TyleStyle::Bonus, TyleStyle::Other}) {
        int n = counts[int(k)];
        if (n != 1)
            return "needs exactly one " + std::string(tyleStyleName(k)) + " symbol, has " +
                   std::to_string(n);
    }
    return "";
}

SlotContent loadSlotContent(const std::string& path) {
    if (!std::filesystem::exists(path)) return refuse(path, "file not found");
    std::string error;
    auto parsed = readContentToml(path, &error);
    if (!parsed) {
        // The reader's message is passed on as it stands; refuse() would put the path in front of
        // it.
        SlotContent refused;
        refused.path = path;
        refused.error = error;
        return refused;
    }
    const toml::table& table = *parsed;
    SlotContent c;
    c.path = path;
    c.gameID = text(table, "gameID");
    c.title = text(table, "title");
    if (c.gameID.empty()) return refuse(path, "needs a text gameID");
    // Backgrounds are optional, and array items that are not strings are skipped without refusing
    // the file.
    if (const auto* bgs = table["backgrounds"].as_array())
        for (const auto& b : *bgs)
            if (auto s = b.value<std::string>()) c.backgrounds.push_back(*s);
    const auto* symbols = table["symbol"].as_array();
    if (!symbols) return refuse(path, "no [[symbol]] entries");
    int index = 0;
    for (const auto& node : *symbols) {
        const auto* entry = node.as_table();
        std::string who = "symbol " + std::to_string(index);
        if (!entry) return refuse(path, who + " is not a table");
        SymbolSpec s;
        s.name = text(*entry, "name");
        std::string kind = text(*entry, "kind");
        // Hides the outer parsed inside the loop; table still refers to the outer one, which has
        // to live until the function returns.
        auto parsed = parseTyleStyle(kind);
        if (!parsed) return refuse(path, who + " has an unknown kind \"" + kind + "\"");
        s.kind = *parsed;
        s.sprite = text(*entry, "sprite");
        s.gif = text(*entry, "gif");
        s.sound = text(*entry, "sound");
        const auto* pays = (*entry)["pays"].as_array();
        if (!pays) return refuse(path, who + " needs a pays array");
        for (const auto& p : *pays) {
            auto v = p.value<std::int64_t>();
            if (!v) return refuse(path, who + " has a pay that is not a whole number");
            // Checked before the cast to int: 3000000000 fits the 64-bit value but not a 32-bit
            // int. A small negative such as -5 passes here and is refused later by
            // slotSymbolsProblem.
            if (*v > std::numeric_limits<int>::max() || *v < std::numeric_limits<int>::min())
                return refuse(path, who + " has a pay out of range");
            s.pays.push_back(int(*v));
        }
        c.symbols.push_back(std::move(s));
        ++index;
    }
    if (auto problem = slotSymbolsProblem(c.symbols); !problem.empty())
        return refuse(path, problem);
    if (const auto* rules = table["rule"].as_array())
        for (const auto& node : *rules)
            if (const auto* entry = node.as_table())
                c.rules.push_back({text(*entry, "sprite"), text(*entry, "description")});
    // Features are optional and entries that are not tables are skipped, but an unknown kind
    // refuses the whole file.
    if (const auto* features = table["feature"].as_array()) {
        for (const auto& node : *features) {
            const auto* entry = node.as_table();
            if (!entry) continue;
            std::string kind = text(*entry, "kind");
            auto parsed = parseTyleStyle(kind);
            if (!parsed) return refuse(path, "feature has an unknown kind \"" + kind + "\"");
            c.features.push_back({*parsed, text(*entry, "description")});
        }
    }
    return c;
}

std::string slotContentFile(const std::string& sceneName) {
    std::string file = sceneName;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(file.begin(), file.end(), file.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    return contentDir() + "/slots/" + file + ".toml";
}

// Keeps the order of content.symbols, so an index into the result names the same symbol. An empty
// sound path gives a null clip without a lookup. Refused content has no symbols and yields an
// empty list.
std::vector<SettingPay> makeSettingPays(const SlotContent& content) {
    std::vector<SettingPay> out;
    for (const auto& s : content.symbols) {
        SettingPay p;
        p.name = s.name;
        p.sprite = engine::resources().sprite(s.sprite);
        p.tyleStyle = s.kind;
        p.gifPath = s.gif;
        p.soundCash = s.sound.empty() ? nullptr : engine::resources().clip(s.sound);
        p.tylePay = s.pays;
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<SettingRule> makeSettingRules(const SlotContent& content) {
    std::vector<SettingRule> out;
    for (const auto& r : content.rules)
        out.push_back({engine::resources().sprite(r.sprite), r.description});
    return out;
}

}  // namespace tarvolo::slots
