/*
 * Builds the pay-table screen by cloning one template per list and letting each clone fill itself
 * by index. The rows hold no data of their own: they read the settings through PayTable::Instance,
 * so the table has to be registered before any row is filled. Missing templates, images or texts
 * are skipped, which lets a game leave out parts of the screen.
 */
#include "slots/pay_table.h"

#include "engine/core/log.h"
#include "slots/pay_data.h"

namespace tarvolo::slots {

PayTable* PayTable::Instance = nullptr;

namespace {

// Rebuilds the list under `templ`'s parent: one clone per entry, then hides the template.
template <class Row>
void buildList(const engine::Ref<engine::GameObject>& templ, int count) {
    engine::GameObject* t = templ.get();
    if (!t) return;
    engine::GameObject* parent = t->parent();
    if (parent) {
        // Everything but the template goes, so a second call replaces the list instead of
        // extending it.
        for (auto& child : parent->children())
            if (child.get() != t) engine::destroy(*child);
    }
    for (int i = 0; i < count; ++i) {
        engine::GameObject& row = engine::instantiate(*t, parent, false);
        row.setName(t->name() + " " + std::to_string(i));
        // Filled before setActive(true), because ItemPay::onEnable hides a row whose texts are
        // empty.
        if (auto* item = row.getComponent<Row>()) item->UpdateData(i);
        row.setActive(true);
    }
    t->setActive(false);
}

}  // namespace

void PayTable::awake() {
    // Set before the lists are built: each pay, rule and bonus row returns without filling itself
    // when Instance is null.
    Instance = this;
    CreateBonus();
    CreateLine();
    CreatePay();
    CreateRule();
}

void PayTable::onDestroy() {
    // Another table may have registered itself since; its Instance must survive this one's end.
    if (Instance == this) Instance = nullptr;
}

void PayTable::CreatePay() { buildList<ItemPay>(itemPay, int(settingPays.size())); }
void PayTable::CreateRule() { buildList<ItemRule>(itemRule, int(settingRules.size())); }
void PayTable::CreateBonus() { buildList<ItemBonus>(itemBonus, int(settingBonus.size())); }
void PayTable::CreateLine() { buildList<ItemLine>(itemLine, PayData::lineCount); }

int PayTable::firstOfKind(TyleStyle style) const {
    for (size_t i = 0; i < settingPays.size(); ++i)
        if (settingPays[i].tyleStyle == style) return int(i);
    return -1;
}

// ---------------------------------------------------------------- rows

void ItemPay::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (!table || index < 0 || index >= int(table->settingPays.size())) return;
    const SettingPay& pay = table->settingPays[index];
    if (auto* img = sprite.get()) img->sprite = pay.sprite;
    std::string labelText, valueText;
    // Runs that pay nothing get no text line: {0, 0, 5, 20, 100} gives the labels 3, 4 and 5
    // beside 5, 20 and 100.
    for (size_t n = 1; n <= pay.tylePay.size(); ++n) {
        int p = pay.tylePay[n - 1];
        if (p <= 0) continue;
        labelText += std::to_string(n) + ":\n";
        valueText += std::to_string(p) + "\n";
    }
    if (auto* l = label.get()) l->text = labelText;
    if (auto* v = value.get()) v->text = valueText;
}

void ItemPay::onEnable() {
    bool hasText = (label && !label->text.empty()) || (value && !value->text.empty());
    if (!hasText) gameObject().setActive(false);
}

// Redirects the copied references through the clone map, so that UpdateData writes to this row's
// own parts and not to the template's.
void ItemPay::onCloned(const engine::CloneMap& map) {
    sprite = map.remap(sprite);
    label = map.remap(label);
    value = map.remap(value);
}

void ItemRule::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (!table || index < 0 || index >= int(table->settingRules.size())) return;
    const SettingRule& rule = table->settingRules[index];
    if (auto* img = sprite.get()) img->sprite = rule.sprite;
    if (auto* d = description.get()) d->text = rule.description;
}

void ItemRule::onCloned(const engine::CloneMap& map) {
    sprite = map.remap(sprite);
    description = map.remap(description);
}

void ItemBonus::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (!table || index < 0 || index >= int(table->settingBonus.size())) return;
    const SettingBonus& bonus = table->settingBonus[index];
    // With no symbol of that kind the picture stays as the template has it, while the description
    // is still set.
    int symbol = table->firstOfKind(bonus.tyleStyle);
    if (symbol >= 0)
        if (auto* img = sprite.get()) img->sprite = table->settingPays[symbol].sprite;
    if (auto* d = description.get()) d->text = bonus.description;
}

void ItemBonus::onCloned(const engine::CloneMap& map) {
    sprite = map.remap(sprite);
    description = map.remap(description);
}

// Adds its cells without removing earlier ones, so it is meant to run once on a fresh row.
void ItemLine::UpdateData(int line) {
    engine::GameObject* point = pointLine.get();
    if (!point || line < 0 || line >= PayData::lineCount) return;
    engine::GameObject* parent = point->parent();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < PayData::reelCount; ++c) {
            engine::GameObject& cell = engine::instantiate(*point, parent, false);
            cell.setActive(true);
            if (auto* img = cell.getComponent<engine::Image>())
                img->color = PayData::line[line][c] == r ? colorEnable : colorDisable;
        }
    }
    point->setActive(false);
}

void ItemLine::onCloned(const engine::CloneMap& map) { pointLine = map.remap(pointLine); }

}  // namespace tarvolo::slots
