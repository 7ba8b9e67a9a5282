/*
 * Fills a list with one player's payment records each time it becomes visible and empties it when
 * it hides. onEnable resets the shared state and starts one asynchronous read; the callback turns
 * the answer into historyList and hands over to build, which sorts, sizes the content and creates
 * the rows. A missing user id, an invalid database reference or a failed read also ends in build,
 * with readOk false. showing_ ties a read to the showing that started it, so onEnable and
 * onDisable both raise it.
 */
#include "wallet/history_panel.h"

#include <algorithm>

#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"

namespace tarvolo {
namespace {

void show(const engine::Ref<engine::GameObject>& g, bool on) {
    if (auto* o = g.get()) o->setActive(on);
}
template <class T>
void show(const engine::Ref<T>& c, bool on) {
    if (auto* o = c.get()) o->gameObject().setActive(on);
}

bool earlier(const engine::DateTime& a, const engine::DateTime& b) {
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// The row's label: child `i`'s first child.
void setCell(engine::GameObject& row, int i, const std::string& text) {
    auto& t = row.transform();
    // A row template with fewer cells, or a cell without a label, is left as it is instead of
    // failing.
    if (i >= t.childCount()) return;
    auto& cell = t.getChild(i);
    if (cell.childCount() == 0) return;
    if (auto* label = cell.getChild(0).gameObject().getComponent<engine::Text>())
        label->text = text;
}

}  // namespace

void HistoryPanel::onEnable() {
    // Shown, hidden and shown again takes showing_ from 1 through 2 to 3, so a late answer that
    // captured 1 no longer matches and is dropped.
    const std::uint64_t showing = ++showing_;
    // Taken once only: later showings may find "All History Loaded!" in the label, which must not
    // pass for the scene's own text.
    if (auto* s = statusTxt.get(); s && !sceneStatusText_) sceneStatusText_ = s->text;
    show(progress, true);
    show(statusTxt, false);
    show(emptyNote, false);
    if (auto* s = scrollbar.get()) s->setValue(1);
    historyList.clear();
    counter = 0;
    itemLimit = 0;
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) return build(false);
    engine::Ref<HistoryPanel> self(this);
    Utils_::dbReference.child(Utils_::historyTable)
        .child(uid)
        .getValueAsync()
        .then([self, showing](const engine::Task<sdk::db::DataSnapshot>& t) {
            auto* panel = self.get();
            // A read that ends after the panel was hidden (or shown again) builds nothing.
            if (!panel || panel->showing_ != showing || !panel->gameObject().activeInHierarchy())
                return;
            if (!t.isCompleted()) {
                engine::logWarning("history read failed: " + t.error());
                return panel->build(false);
            }
            const auto& snapshot = t.result();
            for (auto& child : snapshot.children()) {
                auto day = keys::parseHistoryDayKey(child.key());
                if (!day) {
                    // Shown as some wrong date it would mislead; it is left out of the list.
                    engine::logWarning("history: skipping the record under \"" + child.key() +
                                       "\", whose key is not a date");
                    continue;
                }
                History h;
                h.dateTime = *day;
                h.paymentAmount = child.child("paymentAmount").valueText();
                h.status = child.child("status").valueText();
                panel->historyList.push_back(std::move(h));
            }
            // Only the records that can be shown count.
            panel->counter = std::int64_t(panel->historyList.size());
            // This must come before build, which hides the status line again when there is a total
            // to show.
            show(panel->statusTxt, true);
            if (auto* s = panel->statusTxt.get())
                s->text = panel->counter > 0 ? std::string("All History Loaded!")
                                             : panel->sceneStatusText_.value_or(s->text);
            // With 25 usable records counter is 25 and itemLimit 20; the list keeps all 25 until
            // build has sorted it, so the rows that drop out are the oldest.
            panel->itemLimit = static_cast<std::int32_t>(
                std::min<std::size_t>(panel->historyList.size(), kMaxRows));
            panel->build(true);
        });
}

void HistoryPanel::build(bool readOk) {
    if (!readOk) {
        historyList.clear();
        itemLimit = 0;
    }
    if (auto* content = contentObj.get()) {
        // The height follows the rows, so three records give 360 and none gives 0; the width is
        // kept.
        auto& rt = content->transform();
        rt.setSizeDelta({rt.sizeDelta().x, float(itemLimit) * kRowHeight});
    }
    // The arguments are swapped to put the newest first. Records with equal times keep the order
    // in which the database returned them.
    std::stable_sort(
        historyList.begin(), historyList.end(),
        [](const History& a, const History& b) { return earlier(b.dateTime, a.dateTime); });
    auto* grid = gridViewObj.get();
    auto* item = historyItem.get();
    if (grid && item) {
        for (std::int32_t i = 0; i < itemLimit; ++i) {
            const History& h = historyList[i];
            auto& row = engine::instantiate(*item, grid);
            row.setName("Row" + std::to_string(i));
            // Rows stack from the top of the content, kRowHeight apart.
            row.transform().setAnchoredPosition({0, -kRowHeight * (float(i) + 0.5f)});
            row.transform().setLocalScale({1, 1, 1});
            row.setActive(true);
            // The key is stored in one culture; the player reads the day in the device's.
            setCell(row, 0, engine::Culture::current().formatDate(h.dateTime, "dd MMM yyyy"));
            setCell(row, 1, h.paymentAmount);
            setCell(row, 2, h.status);
        }
    }
    show(progress, false);
    show(emptyNote, itemLimit == 0);
    if (auto* note = emptyNoteTxt.get()) note->text = readOk ? emptyText : readFailedText;
    // The total takes the place of the status line, even when the read failed, since it does not
    // come from this read.
    if (Utils_::totalEarned > 0) {
        show(statusTxt, false);
        show(totalEarnedTxt, true);
        if (auto* t = totalEarnedTxt.get())
            t->text = "Total Earned : $" + std::to_string(Utils_::totalEarned);
    }
}

void HistoryPanel::onDisable() {
    ++showing_;
    if (auto* grid = gridViewObj.get()) {
        auto& t = grid->transform();
        // Counting down keeps the remaining indexes valid even if a child leaves the parent during
        // the loop.
        for (int i = t.childCount() - 1; i >= 0; --i) {
            auto& row = t.getChild(i).gameObject();
            row.setActive(false);  // gone from sight now; destroyed at the end of the frame
            engine::destroy(row);
        }
    }
}

}  // namespace tarvolo
