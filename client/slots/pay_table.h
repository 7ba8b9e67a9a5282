#pragma once
// One slot game as data: its symbols with kinds and payouts, the rule pages
// and feature descriptions, and the pay-table screen built from them.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/media/audio.h"
#include "engine/media/texture.h"
#include "engine/ui/ui.h"
#include "slots/tyle_style.h"

namespace tarvolo::slots {

// One symbol.
struct SettingPay {
    std::string name;  // the content file's name for it (logs, tests)
    engine::SpritePtr sprite;
    TyleStyle tyleStyle = TyleStyle::Normal;
    std::string gifPath;
    engine::Ref<engine::GameObject> fxSquare;           // template, may be absent
    engine::AudioClipPtr soundCash;                     // may be absent
    std::vector<int> tylePay = std::vector<int>(5, 0);  // element n-1: multiplier for a run of n
};

// One rule page.
struct SettingRule {
    engine::SpritePtr sprite;
    std::string description;
};

// One feature description; for Bonus its object enables the trigger, for
// Other it is the booster display.
struct SettingBonus {
    TyleStyle tyleStyle = TyleStyle::Normal;
    std::string description;
    engine::Ref<engine::GameObject> bonusObj;
};

class PayTable : public engine::Component {
  public:
    static PayTable* Instance;

    engine::Ref<engine::GameObject> itemPay;
    std::vector<SettingPay> settingPays;
    engine::Ref<engine::GameObject> itemRule;
    std::vector<SettingRule> settingRules;
    engine::Ref<engine::GameObject> itemBonus;
    std::vector<SettingBonus> settingBonus;
    engine::Ref<engine::GameObject> itemLine;

    // Sets Instance, then builds the bonus, line, pay and rule lists.
    void awake() override;
    void onDestroy() override;

    // Each rebuilds one list of the pay-table screen from its template.
    void CreatePay();
    void CreateRule();
    void CreateBonus();
    void CreateLine();

    // Index of the first symbol of a kind, -1 when none.
    int firstOfKind(TyleStyle style) const;
};

// Pay list row: the symbol and its "n:" / multiplier columns.
class ItemPay : public engine::Cloneable<ItemPay> {
  public:
    engine::Ref<engine::Image> sprite;
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Text> value;
    // Fills the row from settingPays[index].
    void UpdateData(int index);
    // A row with no text hides itself (symbols that pay nothing).
    void onEnable() override;
    void onCloned(const engine::CloneMap& map) override;
};

class ItemRule : public engine::Cloneable<ItemRule> {
  public:
    engine::Ref<engine::Image> sprite;
    engine::Ref<engine::Text> description;
    // Fills the row from settingRules[index].
    void UpdateData(int index);
    void onCloned(const engine::CloneMap& map) override;
};

class ItemBonus : public engine::Cloneable<ItemBonus> {
  public:
    engine::Ref<engine::Image> sprite;
    engine::Ref<engine::Text> description;
    // Fills the row from settingBonus[index], picturing the first symbol of its kind.
    void UpdateData(int index);
    void onCloned(const engine::CloneMap& map) override;
};

// The picture of one pay line: fifteen cells, coloured on the line.
class ItemLine : public engine::Cloneable<ItemLine> {
  public:
    engine::Ref<engine::GameObject> pointLine;
    engine::Color colorEnable = engine::Color::rgba8(255, 210, 60);
    engine::Color colorDisable = engine::Color::rgba8(60, 40, 90);
    // Draws pay line `line`: row 0 first, reel order within a row.
    void UpdateData(int line);
    void onCloned(const engine::CloneMap& map) override;
};

}  // namespace tarvolo::slots
