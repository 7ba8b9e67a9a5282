#pragma once
// The designer-edited definition of one slot game (content/slots/<game>.toml):
// its symbols with kinds and payouts, rule pages, feature texts and
// backgrounds. Content that breaks the engine's rules is refused at load.
#include <string>
#include <vector>

#include "slots/pay_table.h"
#include "slots/tyle_style.h"

namespace tarvolo::slots {

struct SymbolSpec {
    std::string name;
    TyleStyle kind = TyleStyle::Normal;
    std::string sprite;  // resource paths
    std::string gif;
    std::string sound;
    std::vector<int> pays;
};

struct RuleSpec {
    std::string sprite;
    std::string description;
};

struct FeatureSpec {
    TyleStyle kind = TyleStyle::Normal;
    std::string description;
};

struct SlotContent {
    std::string path;
    std::string gameID;
    std::string title;
    std::vector<std::string> backgrounds;
    std::vector<SymbolSpec> symbols;
    std::vector<RuleSpec> rules;
    std::vector<FeatureSpec> features;
    std::string error;  // empty when the file loaded and is sound
    bool ok() const { return error.empty(); }
};

// Reads a slot content file. A file that cannot be read, is malformed, or
// breaks a rule (one symbol of each special kind, at least four Normal ones,
// five non-negative pays per symbol) is refused: error names the file and the rule.
SlotContent loadSlotContent(const std::string& path);
// The rule a symbol list breaks, or "" when it is sound.
std::string slotSymbolsProblem(const std::vector<SymbolSpec>& symbols);
// The content file of a slot scene ("Game" -> <content>/slots/game.toml).
std::string slotContentFile(const std::string& sceneName);

// Symbols as the pay table holds them, sprites and sounds resolved by path
// (missing art stays null).
std::vector<SettingPay> makeSettingPays(const SlotContent& content);
std::vector<SettingRule> makeSettingRules(const SlotContent& content);

}  // namespace tarvolo::slots
