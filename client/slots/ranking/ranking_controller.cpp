/*
 * Exchanges the player's record and avatar with a ranking server and draws the board it returns.
 * Web calls run as coroutines on this component; a form post carries the stored player values, and
 * only a "getrank" reply is turned into rows. A new avatar, picked from the tiles or uploaded as a
 * resized picture, is written to the preferences first and the board requested afterwards, because
 * the post reads it from there. The rows reach the controller through Instance, and an empty
 * server base makes posts and uploads end early.
 */
#include "slots/ranking/ranking_controller.h"

#include <algorithm>
#include <cmath>

#include "backend/app_settings.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/device/random.h"
#include "engine/device/system_info.h"
#include "engine/json/json_helper.h"
#include "engine/net/picture_codec.h"
#include "engine/net/web_request.h"
#include "engine/ui/ui.h"
#include "sdk/picker/image_picker.h"
#include "slots/ranking/device_secret.h"
#include "slots/ranking/item_rank.h"
#include "slots/slot_machine.h"
#include "slots/slot_prefs.h"

namespace tarvolo::slots {

RankingController* RankingController::Instance = nullptr;

namespace {

std::string deviceId() { return engine::SystemInfo::get().deviceUniqueIdentifier(); }

// Searching backwards from position 0 can match only at the start, so this is a prefix test; it is
// case-sensitive.
bool isHttp(const std::string& base) {
    return base.rfind("http://", 0) == 0 || base.rfind("https://", 0) == 0;
}

// One channel of the source at (x, y) in source pixels, bilinearly between the four
// nearest texels (edges clamped).
void sampleBilinear(const engine::net::Picture& s, float x, float y, std::uint8_t* out) {
    // Clamping keeps the texel lookups inside the picture: x = -0.25 becomes 0 and reads column 0
    // alone.
    const float fx = std::clamp(x, 0.f, float(s.width - 1)),
                fy = std::clamp(y, 0.f, float(s.height - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
    // The fractions are the weights of the right and lower texels: x = 2.25 takes three quarters
    // of column 2 and one quarter of column 3.
    const float tx = fx - float(x0), ty = fy - float(y0);
    auto at = [&](int px, int py, int c) {
        return float(s.rgba[(size_t(py) * s.width + px) * 4 + c]);
    };
    // Writes four bytes to `out`, one for each channel of the RGBA texel.
    for (int c = 0; c < 4; ++c) {
        const float top = at(x0, y0, c) * (1 - tx) + at(x1, y0, c) * tx;
        const float bottom = at(x0, y1, c) * (1 - tx) + at(x1, y1, c) * tx;
        out[c] = std::uint8_t(std::lround(top * (1 - ty) + bottom * ty));
    }
}

}  // namespace

// The running slot machine's address wins over the application setting. The result either ends in
// "/" or is empty, and callers take empty to mean that there is no server; an address with another
// scheme counts as none.
std::string RankingController::serverBase() {
    std::string base;
    if (auto* m = SlotMachine::Instance) base = m->rankingBaseUrl;
    if (base.empty()) base = AppSettings::current().get("rankingServer");
    if (!isHttp(base)) return "";
    if (base.back() != '/') base += '/';
    return base;
}

std::string RankingController::gameID() {
    auto* m = SlotMachine::Instance;
    return m ? m->gameID : "Game";
}

void RankingController::awake() {
    Instance = this;
    // The two templates stay hidden for good; userRank is the player's own row and appears once
    // showBoard meets a record of this device.
    for (auto* t : {itemRank.get(), userRank.get(), itemAvatar.get()})
        if (t) t->setActive(false);
    if (auto* tmpl = itemAvatar.get(); tmpl && tmpl->parent()) {
        for (size_t i = 0; i < avatar.size(); ++i) {
            engine::GameObject& copy = engine::instantiate(*tmpl, tmpl->parent());
            if (auto* image = copy.getComponent<engine::Image>()) image->sprite = avatar[i];
            if (auto* button = copy.getComponent<engine::Button>()) {
                // The template is sibling 0, so the first copy chooses avatar 0.
                engine::GameObject* parent = tmpl->parent();
                // The listener outlives this loop, so it holds references that can be checked. The
                // raw parent pointer is used only after the tile itself proved to be alive.
                engine::Ref<engine::GameObject> self(copy);
                button->onClick.addListener(
                    [controller = engine::Ref<RankingController>(*this), parent, self] {
                        auto* me = self.get();
                        auto* c = controller.get();
                        if (!me || !c) return;
                        const auto& siblings = parent->children();
                        auto it = std::find_if(siblings.begin(), siblings.end(),
                                               [me](const auto& c) { return c.get() == me; });
                        // The tile's place among its siblings gives the avatar: child 2 is avatar
                        // 1, as the template takes place 0. Putting other children before the
                        // tiles would shift the choice.
                        c->ChangeAvatar(int(it - siblings.begin()) - 1);
                    });
            }
            copy.setActive(true);
        }
    }
    // "-1" stands for no avatar chosen yet; the call draws one, stores it and thereby also
    // requests the board.
    if (prefs::getString("playerAvatar", "-1") == "-1") ChangeAvatar(-1);
}

void RankingController::start() { PostData("update"); }

void RankingController::onDestroy() {
    // Leaves Instance alone when another controller has taken it over.
    if (Instance == this) Instance = nullptr;
}

void RankingController::GetData(const std::string& type) { PostData(type); }

engine::RoutineHandle RankingController::PostData(const std::string& type) {
    return startRoutine(postDataRoutine(type));
}

// Takes `type` by value: the coroutine resumes after the caller's string may be gone.
engine::Routine RankingController::postDataRoutine(std::string type) {
    const std::string base = serverBase();
    // Without a ranking server (a test scene without services) there is nothing to ask.
    if (base.empty()) co_return;
    // The player's values are read at the moment of posting, so a change must be in the
    // preferences before PostData is called.
    std::vector<engine::net::FormField> fields = {
        {"type", type},
        {"game", gameID()},
        {"name", prefs::getString("playerName", "PLAYER")},
        {"device", deviceId()},
        {"exp", prefs::getString("playerEXP", "0")},
        {"level", std::to_string(prefs::getInt("playerLevel", 1))},
        {"credit", prefs::getString("mm", "0")},
        {"avatar", prefs::getString("playerAvatar", "-1")},
        {"secret", deviceSecret()},
    };
    auto request = engine::net::WebRequest::postForm(base + kControlPath, std::move(fields));
    request.send();
    if (type == "getrank") setStatus(kLoadingText);
    auto poll = engine::net::untilDone(request);
    co_await poll;
    // Other types, such as the "update" sent on start, only report to the server; their reply and
    // any failure are ignored.
    if (type != "getrank") co_return;
    if (!request.error().empty()) {
        engine::logWarning("ranking: the board was not fetched: " + request.error() + " " +
                           request.text());
        setStatus(kFailedText);
        co_return;
    }
    std::vector<UserRank> records;
    // Parsing throws on a reply that is not a board. Catching it here, before lstRank or the rows
    // are touched, keeps the previous board on screen.
    try {
        records = engine::json::JsonHelper::FromJson<UserRank>(request.text());
    } catch (const std::exception& e) {
        engine::logWarning(std::string("ranking: the board reply is not a board: ") + e.what());
        setStatus(kFailedText);
        co_return;
    }
    if (records.empty()) {  // the board stays as it was
        setStatus(kEmptyText);
        co_return;
    }
    lstRank = records;
    showBoard(records);
    setStatus("");
}

bool RankingController::boardHasRows() const {
    auto* tmpl = itemRank.get();
    if (!tmpl || !tmpl->parent()) return false;
    // Rows already marked for destruction can still be among the children and must not count as a
    // visible board.
    for (const auto& child : tmpl->parent()->children())
        if (child.get() != tmpl && !child->isDestroying() && child->activeSelf()) return true;
    return false;
}

void RankingController::setStatus(const std::string& text) {
    auto* label = status.get();
    if (!label) return;
    label->text = text;
    // A message shows only while the list has no rows, so a failed refresh does not put its text
    // over an older board.
    label->gameObject().setActive(!text.empty() && !boardHasRows());
}

void RankingController::showBoard(const std::vector<UserRank>& records) {
    auto* tmpl = itemRank.get();
    if (!tmpl || !tmpl->parent()) return;
    engine::GameObject* list = tmpl->parent();
    for (const auto& child : list->children())
        if (child.get() != tmpl) engine::destroy(*child);
    const std::string me = deviceId();
    for (const UserRank& record : records) {
        // A rank that does not parse becomes 0 and so passes the test below: the record still gets
        // its row.
        const std::int64_t rank = engine::Culture::current().parseInt64(record.Rank).value_or(0);
        // Leaves out records ranked beyond the length of the reply: among 11 records one with rank
        // 57 gets no list row, yet it can still fill the player's own row below.
        if (std::int64_t(records.size()) >= rank) {
            engine::GameObject& row = engine::instantiate(*tmpl, list);
            row.setActive(true);
            if (auto* item = row.getComponent<ItemRank>()) item->UpdateData(record);
        }
        if (record.User == me) {
            if (auto* own = userRank.get()) {
                own->setActive(true);
                if (auto* item = own->getComponent<ItemRank>()) item->UpdateData(record);
            }
        }
    }
}

// An index of -1 draws a random avatar; any other index outside the list is ignored and changes
// nothing.
void RankingController::ChangeAvatar(int index) {
    if (avatar.empty()) return;
    if (index == -1) {
        auto& random = engine::Engine::current().service<engine::RandomStreams>().stream("ranking");
        index = random.range(0, int(avatar.size()));
    }
    if (index < 0 || index >= int(avatar.size())) return;
    prefs::setString("playerAvatar", std::to_string(index));
    prefs::save();
    // Shows the choice without waiting for the server. Avatar 0 depends on this, since
    // ItemRank::UpdateData leaves the picture alone for index 0.
    if (auto* own = userRank.get())
        if (auto* item = own->getComponent<ItemRank>())
            if (auto* image = item->Avatar.get()) image->sprite = avatar[size_t(index)];
    PostData("getrank");
}

void RankingController::SelectAvatar() {
    // The picker may answer after the panel is gone, so the callback holds a checkable reference
    // instead of `this`.
    engine::Ref<RankingController> self(*this);
    sdk::picker::ImagePicker::get().pickImage(
        [self](const std::string& path) {
            if (auto* me = self.get()) me->LoadImage(path);
        },
        sdk::picker::PickOptions{true});
}

engine::RoutineHandle RankingController::LoadImage(const std::string& path) {
    return startRoutine(loadImageRoutine(path));
}

engine::Routine RankingController::loadImageRoutine(std::string path) {
    auto request = engine::net::WebRequest::getTexture("file://" + path);
    request.send();
    auto poll = engine::net::untilDone(request);
    co_await poll;
    co_await engine::nextFrame();
    // Covers both a failed load and a file that does not decode, and keeps Resize and the upload
    // from getting an empty picture.
    if (request.picture().empty()) {
        engine::logWarning("ranking: " + path + " is not a picture: " + request.error());
        co_return;
    }
    UploadPNG(Resize(request.picture()));
}

// Scales the shorter side to 128 and keeps the proportions, rounding the longer side down: 400 x
// 200 becomes 256 x 128, and 100 x 300 becomes 128 x 384. Smaller pictures are enlarged the same
// way, and an empty source gives an empty result.
engine::net::Picture RankingController::Resize(const engine::net::Picture& source) {
    engine::net::Picture out;
    if (source.empty()) return out;
    const int w = source.width, h = source.height;
    if (w > h) {
        out.width = w * 128 / h;
        out.height = 128;
    } else {
        out.width = 128;
        out.height = h * 128 / w;
    }
    out.width = std::max(out.width, 1);
    out.height = std::max(out.height, 1);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    // Source pixels per output pixel. At a scale of 2, output column 0 samples at 0.5 * 2 - 0.5 =
    // 0.5, halfway between source columns 0 and 1.
    const float sx = float(w) / float(out.width), sy = float(h) / float(out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            // Pixel centres map onto pixel centres, as a render target's bilinear draw does.
            sampleBilinear(source, (float(x) + 0.5f) * sx - 0.5f, (float(y) + 0.5f) * sy - 0.5f,
                           &out.rgba[(size_t(y) * out.width + x) * 4]);
    return out;
}

engine::RoutineHandle RankingController::UploadPNG(const engine::net::Picture& tex) {
    // Encodes during the call and hands the bytes to the routine, so `tex` need not outlive it;
    // loadImageRoutine passes a temporary.
    return startRoutine(uploadRoutine(engine::net::encodeJpeg(tex)));
}

engine::Routine RankingController::uploadRoutine(std::vector<std::uint8_t> jpeg) {
    const std::string base = serverBase();
    if (base.empty() || jpeg.empty()) co_return;
    const std::string device = deviceId();
    engine::net::FilePart file{"fileUpload", device + ".jpg", "image/jpeg", std::move(jpeg)};
    auto request = engine::net::WebRequest::postMultipart(
        base + kUploadPath, {{"game", gameID()}, {"device", device}, {"secret", deviceSecret()}},
        std::move(file));
    request.send();
    auto poll = engine::net::untilDone(request);
    co_await poll;
    // Only the exact reply "Done" counts as success; any other text, an empty one included, leaves
    // the stored avatar unchanged.
    if (request.text() != "Done") {
        engine::logWarning("ranking: the picture was not taken: " + request.text());
        co_return;
    }
    // The device identifier now stands where an avatar index would. ItemRank::UpdateData treats a
    // value that is no whole number as a file name and downloads that picture, which is why the
    // upload is named after the device.
    prefs::setString("playerAvatar", device);
    prefs::save();
    PostData("getrank");
}

}  // namespace tarvolo::slots
