/*
 * Builds the ranking panel in code, from backdrop to picture list, and leaves its content hidden.
 * One row builder lays out both the board's template row and the player's own row, so their
 * columns match. The finished objects are handed to a controller added to the panel, and the
 * buttons call back into that controller, the own row, the slot machine or the picker. A small
 * polling component shows the list of pictures whenever the picker opens and hands the chosen path
 * back to it.
 */
#include "slots/ranking/ranking_panel.h"

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "sdk/picker/image_picker.h"
#include "slots/ranking/item_rank.h"
#include "slots/ranking/ranking_controller.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_parts.h"

namespace tarvolo::slots {

using engine::Color;
using engine::GameObject;
using engine::Ref;

namespace {

const Color kGold = Color::rgba8(255, 210, 70);
const Color kPale = Color::rgba8(230, 220, 255);
// Opaque backdrop, card and rows: the slot screen never shows through the board.
const Color kBackdrop = Color::rgba8(14, 6, 30, 242);
const Color kCardFill = Color::rgba8(32, 24, 70);
const Color kRowTint = Color::rgba8(52, 40, 110);
const Color kOwnRowTint = Color::rgba8(12, 66, 78);
constexpr int kBuiltInAvatars = 12;

// Makes one column cell centred at `x` in its parent. Rows and the heading pass the same `x` and
// width for a column, so a change to one has to be made in the other.
engine::Text& label(GameObject& parent, const char* name, float x, float w, int size, Color color,
                    engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter,
                    bool bold = false) {
    auto& t = ui::text(ui::node(name, &parent, x, 0, w, 36), "", size, color, anchor, bold);
    // Names come from other players: shown as they are, never read as markup.
    t.richText = false;
    // With wrapping off and best fit on, a long name or figure shrinks into its column instead of
    // breaking onto a second line.
    t.wrap = false;
    t.bestFit = true;
    return t;
}

// A board row: rank, avatar with the leader's frame, name, level, experience, credit.
ItemRank& rankRow(GameObject& row) {
    // The columns fill the 436 px row without overlapping: Rank spans -212 to -172, the frame -171
    // to -121, Name -116 to 44, Level 46 to 86, EXP 88 to 152 and Credit 152 to 218.
    auto& item = row.addComponent<ItemRank>();
    item.Rank = label(row, "Rank", -192, 40, 16, kGold, engine::TextAnchor::MiddleCenter, true);
    GameObject& fire = ui::node("FrameFire", &row, -146, 0, 50, 50);
    ui::image(fire, "Slots/Fire");
    // The frame starts hidden, so a row shows it only once something switches it on for the
    // leader.
    fire.setActive(false);
    item.frameFire = fire;
    auto& face = ui::image(ui::node("Avatar", &row, -146, 0, 36, 36), "Avatars/0");
    face.preserveAspect = true;
    item.Avatar = face;
    item.Name =
        label(row, "Name", -36, 160, 15, Color::white(), engine::TextAnchor::MiddleLeft, true);
    item.Level = label(row, "Level", 66, 40, 15, kGold);
    item.EXP = label(row, "EXP", 120, 64, 13, kPale, engine::TextAnchor::MiddleCenter, true);
    item.Credit = label(row, "Credit", 185, 66, 13, kPale, engine::TextAnchor::MiddleCenter, true);
    return item;
}

// The built-in avatars; plain coloured squares where the art is not loaded.
std::vector<engine::SpritePtr> builtInAvatars() {
    // Position in the list is the avatar's index, so a missing picture gets a substitute rather
    // than being skipped; skipping one would shift the later avatars.
    std::vector<engine::SpritePtr> out;
    for (int i = 0; i < kBuiltInAvatars; ++i) {
        auto sprite = engine::resources().sprite("Avatars/" + std::to_string(i));
        if (!sprite) {
            auto texture = std::make_shared<engine::Texture2D>(8, 8);
            // Each index gives its own colour, and all stay within a byte: index 0 is (60, 200,
            // 120) and index 11 is (225, 68, 219). More avatars need the steps checked, since
            // green falls by 12 each time.
            const Color c = Color::rgba8(60 + 15 * i, 200 - 12 * i, 120 + 9 * i);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) texture->setPixel(x, y, c);
            texture->name = "Avatars/" + std::to_string(i);
            sprite = engine::Sprite::fromTexture(texture, 100);
            sprite->name = std::to_string(i);
        }
        out.push_back(std::move(sprite));
    }
    return out;
}

// While the picker waits for a picture, lists the pictures of the pictures folder.
class PictureList : public engine::Component {
  public:
    Ref<GameObject> content;
    std::vector<Ref<GameObject>> entries;
    std::vector<std::string> paths;
    Ref<engine::Text> caption;
    bool shown = false;

    void update() override {
        auto& picker = sdk::picker::ImagePicker::get();
        // Work is done only when the picker opens or closes, so the folder is read once per
        // opening and not every frame.
        if (picker.isOpen() == shown) return;
        shown = picker.isOpen();
        if (auto* c = content.get()) c->setActive(shown);
        if (!shown) return;
        const std::string folder = sdk::picker::ImagePicker::picturesFolder();
        // The number of buttons caps the number of pictures asked for, so those beyond it are not
        // offered.
        paths = sdk::picker::ImagePicker::picturesIn(folder, entries.size());
        if (auto* t = caption.get())
            t->text =
                paths.empty() ? "No PNG or JPEG pictures in " + folder : "Pictures in " + folder;
        for (size_t i = 0; i < entries.size(); ++i) {
            auto* e = entries[i].get();
            if (!e) continue;
            // Buttons without a picture are hidden: with three paths, entries 0 to 2 show and 3 to
            // 7 do not.
            e->setActive(i < paths.size());
            if (i < paths.size())
                if (auto* t = e->getComponentInChildren<engine::Text>(true))
                    t->text = std::filesystem::path(paths[i]).filename().string();
        }
    }
    void choose(size_t i) {
        // An index past the last listed path is ignored.
        if (i < paths.size()) sdk::picker::ImagePicker::get().choose(paths[i]);
    }
};

// The component sits on the root and hides only the content below it, so closing the list does not
// deactivate the object that has to notice the next opening.
void buildPictureList(GameObject& card) {
    GameObject& root = ui::node("PictureList", &card, 0, 0, 1, 1);
    auto& list = root.addComponent<PictureList>();
    GameObject& content = ui::node("Content", &root, 0, 0, 440, 560);
    ui::image(content, "UI/Dialog");
    list.content = content;
    auto& caption = ui::text(ui::node("Caption", &content, 0, 240, 400, 40), "", 16,
                             Color::rgba8(90, 50, 130), engine::TextAnchor::MiddleCenter, true);
    caption.richText = false;
    list.caption = caption;
    Ref<PictureList> self(list);
    for (int i = 0; i < 8; ++i) {
        // Rows are 44 px high at a 50 px step, from 180 down to -170, which ends them at -192,
        // above the Cancel button's top edge at -217.
        auto& b = ui::button(
            "Picture" + std::to_string(i), &content, 0, 180 - i * 50.f, 380, 44, "UI/ListRow",
            "picture",
            [self, i] {
                if (auto* l = self.get()) l->choose(size_t(i));
            },
            15);
        if (auto* t = b.gameObject().getComponentInChildren<engine::Text>(true))
            t->richText = false;
        list.entries.emplace_back(b.gameObject());
    }
    content.addComponent<engine::BackButton>().button =
        ui::button("Cancel", &content, 0, -240, 200, 46, "UI/Button/Blue", "CANCEL",
                   [] { sdk::picker::ImagePicker::get().cancel(); });
    // Must agree with `shown` starting as false: a list left visible here would stay so, because
    // the first update sees no change while the picker is closed.
    content.setActive(false);
}

}  // namespace

// The machine is captured by reference in the close button's handler, so it has to outlive the
// panel. The other handlers hold a Ref and do nothing once their target is gone.
GameObject& buildRankingPanel(GameObject* canvas, SlotMachine& m) {
    GameObject& panel = ui::fill("RankingPanel", canvas);
    GameObject& content = ui::fill("Content", &panel);
    ui::toggle(panel, content, "Show", "Hide");
    ui::image(content, "", kBackdrop).cornerRadius = 0;
    GameObject& card = ui::node("Card", &content, 0, 0, 464, 770);
    auto& fill = ui::image(card, "", kCardFill);
    fill.cornerRadius = 30;
    fill.raycastTarget = false;
    ui::image(ui::fill("Frame", &card), "UI/PanelDark").raycastTarget = false;
    ui::text(ui::node("Title", &card, 0, 350, 300, 44), "RANKING", 30, kGold,
             engine::TextAnchor::MiddleCenter, true);
    content.addComponent<engine::BackButton>().button = ui::button(
        "Close", &card, 198, 350, 52, 52, "UI/Button/Close", "", [&m] { m.CloseRank(); });

    GameObject& heading = ui::node("Heading", &card, 0, 306, 440, 28);
    label(heading, "Rank", -192, 40, 12, kGold).text = "#";
    label(heading, "Name", -36, 160, 12, kGold, engine::TextAnchor::MiddleLeft).text = "PLAYER";
    label(heading, "Level", 66, 40, 12, kGold).text = "LV";
    label(heading, "EXP", 120, 64, 12, kGold).text = "EXP";
    label(heading, "Credit", 185, 66, 12, kGold).text = "CREDIT";

    // The board: ten rows from the top.
    GameObject& board = ui::node("Board", &card, 0, 64, 440, 450);
    // Ten 40 px rows with nine 2 px gaps take 418 px of the 450. Counted from the board's top at
    // 289 they end at -129, just above the player's own row, whose top edge is at -138.
    auto& column = board.addComponent<engine::LayoutGroup>();
    column.axis = engine::LayoutGroup::Axis::Vertical;
    column.spacing = 2;
    column.fitContent = false;
    GameObject& row = ui::node("ItemRank", &board, 0, 0, 436, 40);
    ui::image(row, "UI/ListRow", kRowTint);
    rankRow(row);

    // The player's own row, apart, with the name box.
    // Under the board, then the avatar choice and the own-picture button, all clear of the
    // card's frame.
    GameObject& own = ui::node("UserRank", &card, 0, -162, 440, 48);
    ui::image(own, "UI/ListRow", kOwnRowTint);
    auto& mine = rankRow(own);
    // The name makes room for its EDIT tag, which stays clear of the figures' columns.
    if (auto* name = mine.Name.get()) name->transform().setCentered({-60, 0}, {112, 36});
    // With the name narrowed to -116 to -4, the button takes 4 to 44 and the Level column begins
    // at 46.
    ui::button(
        "EditName", &own, 24, 0, 40, 24, "", "EDIT",
        [r = Ref<ItemRank>(mine)] {
            if (auto* i = r.get()) i->EditName();
        },
        10);
    // Lies above the own row, from -134 to -78 on the card, and so covers the lowest board rows
    // while it is open.
    GameObject& box = ui::node("NameBox", &own, 0, 56, 440, 56);
    // A plain light plate (the dialog art would stretch its ribbon across so flat a box).
    ui::image(box, "", Color::rgba8(236, 230, 255)).cornerRadius = 14;
    GameObject& fieldObject = ui::node("NameInput", &box, -50, 0, 300, 40);
    ui::image(fieldObject, "", Color::white());
    auto& field = fieldObject.addComponent<engine::InputField>();
    field.characterLimit = 32;
    GameObject& fieldText = ui::node("Text", &fieldObject, 0, 0, 284, 36);
    field.textComponent =
        ui::text(fieldText, "", 18, Color::rgba8(40, 40, 60), engine::TextAnchor::MiddleLeft);
    field.textComponent->richText = false;
    field.textComponent->wrap = false;
    ui::button(
        "SaveName", &box, 160, 0, 100, 40, "UI/Button/Green", "SAVE",
        [r = Ref<ItemRank>(mine)] {
            if (auto* i = r.get()) i->SaveUpdate();
        },
        16);
    box.setActive(false);
    mine.updateObj = box;
    mine.textUpdate = field;

    // The avatar choice: the built-in ones, then an own picture.
    ui::text(ui::node("AvatarCaption", &card, 0, -200, 400, 18), "CHOOSE YOUR AVATAR", 14, kGold,
             engine::TextAnchor::MiddleCenter, true);
    // Six columns of 38 px and their gaps, centred under the caption.
    GameObject& grid = ui::node("Avatars", &card, 0, -254, 6 * 38 + 5 * 4, 80);
    // Twelve avatars make two rows of six: 2 * 38 + 4 = 80 px, the full height of the grid. A
    // thirteenth would start a third row and run into the own-picture button below.
    auto& gridLayout = grid.addComponent<engine::LayoutGroup>();
    gridLayout.axis = engine::LayoutGroup::Axis::Grid;
    gridLayout.columns = 6;
    gridLayout.cellSize = {38, 38};
    gridLayout.spacing = 4;
    gridLayout.fitContent = false;
    GameObject& avatarButton = ui::node("ItemAvatar", &grid, 0, 0, 38, 38);
    ui::image(avatarButton, "Avatars/0").preserveAspect = true;
    avatarButton.addComponent<engine::Button>();

    GameObject& statusObject = ui::node("Status", &card, 0, 180, 400, 90);
    auto& status = ui::text(statusObject, "", 18, kPale, engine::TextAnchor::MiddleCenter, true);
    statusObject.setActive(false);

    // Added after the rows, grid and status text exist, since it is given references to all of
    // them. The panel itself stays active while its content is hidden.
    auto& controller = panel.addComponent<RankingController>();
    controller.status = status;
    controller.itemRank = row;
    controller.userRank = own;
    controller.itemAvatar = avatarButton;
    controller.avatar = builtInAvatars();
    // Rows start with avatar 0, the picture a record with avatar 0 keeps.
    if (auto* image = row.getComponent<ItemRank>()->Avatar.get())
        image->sprite = controller.avatar[0];

    ui::button(
        "OwnPicture", &card, 0, -322, 240, 38, "UI/Button/Blue", "MY OWN PICTURE",
        [c = Ref<RankingController>(controller)] {
            if (auto* r = c.get()) r->SelectAvatar();
        },
        16);
    // Built after the rest of the card, whose middle its 440 by 560 content covers when the picker
    // opens.
    buildPictureList(card);

    content.setActive(false);
    m.ranking = panel;
    return panel;
}

}  // namespace tarvolo::slots
