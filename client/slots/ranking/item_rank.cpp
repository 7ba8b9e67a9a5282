#include "slots/ranking/item_rank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/texture.h"
#include "engine/net/web_request.h"
#include "slots/ranking/ranking_controller.h"
#include "slots/slot_prefs.h"

namespace tarvolo::slots {

namespace {

constexpr size_t kNameCharacters = 32;  // what the ranking server keeps

bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// The first `n` characters of UTF-8 text.
std::string firstCharacters(const std::string& s, size_t n) {
    size_t count = 0, i = 0;
    for (; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) break;
    return s.substr(0, i);
}

// What may stand in an avatar file name on the server; anything else is not fetched.
bool fileNameSafe(const std::string& s) {
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

void setText(const engine::Ref<engine::Text>& label, const std::string& value) {
    if (auto* t = label.get()) t->text = value;
}

// Loads the picture at `url` into `target`; it stays as it is when the download fails or
// the row is gone by then.
engine::Routine downloadAvatar(std::string url, engine::Ref<engine::Image> target) {
    auto request = engine::net::WebRequest::getTexture(url);
    request.send();
    auto poll = engine::net::untilDone(request);
    co_await poll;
    if (request.result() != engine::net::RequestResult::Success || request.picture().empty()) {
        engine::logWarning("ranking: avatar " + url + " not loaded: " + request.error());
        co_return;
    }
    const auto& picture = request.picture();
    auto texture = std::make_shared<engine::Texture2D>(picture.width, picture.height);
    std::memcpy(texture->pixels().data(), picture.rgba.data(), picture.rgba.size());
    texture->name = url;
    if (auto* image = target.get()) image->sprite = engine::Sprite::fromTexture(texture, 100);
}

}  // namespace

std::string ItemRank::boardFigure(const std::string& raw) {
    const auto& culture = engine::Culture::current();
    const auto value = culture.parseInt64(raw);
    if (!value) return raw;
    const double v = double(*value);
    const double magnitude = std::abs(v);
    // Up to six digits read whole; beyond, the column shows millions, billions, trillions.
    if (magnitude < 1e6) return culture.format(*value, "#,##0");
    struct Step {
        double size;
        const char* suffix;
    };
    static constexpr Step steps[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}};
    for (const Step& step : steps)
        if (magnitude >= step.size) {
            // Rounded down, so a figure never reads more than it is: one decimal below 100.
            const bool whole = magnitude >= step.size * 100;
            const double shown =
                whole ? std::trunc(v / step.size) : std::trunc(v / step.size * 10) / 10;
            return culture.format(shown, whole ? "#,##0" : "0.#") + step.suffix;
        }
    return raw;
}

void ItemRank::UpdateData(const UserRank& rank) {
    setText(Name, rank.Name);
    setText(Level, std::to_string(rank.Level));
    setText(EXP, boardFigure(rank.EXP));
    setText(Credit, boardFigure(rank.Credit));
    setText(Rank, rank.Rank);

    if (auto index = engine::Culture::current().parseInt64(rank.Avatar)) {
        // 0 and below leave the picture as it is (the row template shows avatar 0).
        auto* controller = RankingController::Instance;
        if (*index >= 1 && controller && *index < std::int64_t(controller->avatar.size()))
            if (auto* image = Avatar.get()) image->sprite = controller->avatar[size_t(*index)];
    } else {
        GetAvatar(rank.Avatar);
    }

    if (auto* f = frameFire.get()) f->setActive(rank.Rank == "1");
    if (auto* field = textUpdate.get()) field->setText(rank.Name);
    if (auto* box = updateObj.get()) box->setActive(false);
}

void ItemRank::EditName() {
    if (auto* field = textUpdate.get()) {
        if (auto* label = Name.get()) field->setText(label->text);
    }
    if (auto* box = updateObj.get()) box->setActive(true);
    if (auto* field = textUpdate.get()) field->activate();
}

void ItemRank::SaveUpdate() {
    auto* field = textUpdate.get();
    if (!field) return;
    std::string name = field->text();
    // A blank name would leave the player nameless on every board: keep the old one.
    if (blank(name)) {
        if (auto* label = Name.get()) field->setText(label->text);
        if (auto* box = updateObj.get()) box->setActive(false);
        return;
    }
    name = firstCharacters(name, kNameCharacters);
    setText(Name, name);
    prefs::setString("playerName", name);
    prefs::save();
    if (auto* box = updateObj.get()) box->setActive(false);
    if (auto* controller = RankingController::Instance) controller->GetData("getrank");
}

void ItemRank::GetAvatar(const std::string& avatar) {
    if (avatar.empty() || avatar == "-1") return;
    if (!fileNameSafe(avatar)) {
        engine::logWarning("ranking: an avatar name that is no file name was not fetched");
        return;
    }
    const std::string base = RankingController::serverBase();
    lastAvatarUrl = base + kAvatarsPath + RankingController::gameID() + "/" + avatar + ".jpg";
    if (base.empty()) return;
    // The panel's controller runs the download: rows are filled while the panel is hidden.
    if (auto* controller = RankingController::Instance;
        controller && controller->isActiveAndEnabled())
        controller->startRoutine(downloadAvatar(lastAvatarUrl, Avatar));
    else if (isActiveAndEnabled())
        startRoutine(downloadAvatar(lastAvatarUrl, Avatar));
}

void ItemRank::onCloned(const engine::CloneMap& map) {
    Name = map.remap(Name);
    EXP = map.remap(EXP);
    Rank = map.remap(Rank);
    Level = map.remap(Level);
    Credit = map.remap(Credit);
    Avatar = map.remap(Avatar);
    frameFire = map.remap(frameFire);
    updateObj = map.remap(updateObj);
    textUpdate = map.remap(textUpdate);
}

}  // namespace tarvolo::slots
