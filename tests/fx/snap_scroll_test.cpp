// The snapping list: set-up by SpawnData, picking the item nearest the centre,
// scaling it, and gliding the content to it unless the finger holds the list.
#include "fx/snap_scroll.h"

#include <cmath>

#include "engine/ui/ui.h"
#include "fx_scene.h"

using namespace engine;
using tarvolo::fx::SnapScroll;
using tarvolo::fx::StyleList;

namespace {
// Follows a snapping list through its life: SpawnData prepares it, the tests fill lstObj, and each
// engine step then picks the nearest item, scales the items and moves the content. Every item
// carries a probe that counts how often the list reports it as selected; the tests never call it
// themselves, so each count comes from the list. SpawnData empties lstObj and destroys all listed
// items but the first, so tests that want to keep their items call it while the list is empty and
// fill the list afterwards.
class SelectedProbe : public Cloneable<SelectedProbe> {
  public:
    // Registered under its name because the list knows nothing of the probe's type and can reach
    // it only by that name.
    SelectedProbe() { registerMethod("Selected", &SelectedProbe::Selected); }
    void Selected(int arg) {
        ++calls;
        lastArg = arg;
    }
    int calls = 0;
    int lastArg = -1;
};

// Holds the parts of one list. The raw pointers stay usable only while their objects live, so
// tests that destroy items ask through a Ref or stop touching them.
struct SnapScrollTest : fxtest::FxScene {
    GameObject* list = nullptr;
    GameObject* content = nullptr;
    GameObject* centre = nullptr;
    ScrollRect* view = nullptr;
    SnapScroll* snap = nullptr;
    std::vector<GameObject*> items;

    // A list whose items sit one pitch apart along the axis (200 down, or 180 to
    // the right), so item i is centred when the content rests at its snap position.
    void build(StyleList style, int count) {
        list = &GameObject::createUI("List");
        list->transform().setCentered({240, 400}, {400, 400});
        view = &list->addComponent<ScrollRect>();
        content = &GameObject::createUI("Content", list);
        view->content = Ref<GameObject>(*content);
        centre = &GameObject::createUI("Centre", list);
        snap = &list->addComponent<SnapScroll>();
        snap->styleList = style;
        snap->centerFrame = Ref<GameObject>(*centre);
        for (int i = 0; i < count; ++i) {
            auto& item = GameObject::createUI("Item" + std::to_string(i), content);
            // The fractions are there for the pitch test, which expects them to be cut off.
            item.transform().setSizeDelta({130.4f, 150.7f});
            item.transform().setAnchoredPosition(
                style == StyleList::Vertical ? glm::vec2{0, -200.f * i} : glm::vec2{180.f * i, 0});
            item.addComponent<SelectedProbe>();
            items.push_back(&item);
        }
        // The first item doubles as the template, which SpawnData must leave alive.
        snap->itemSpawn = Ref<GameObject>(*items.front());
    }
    void useItems() {
        snap->lstObj.clear();
        for (auto* i : items) snap->lstObj.emplace_back(*i);
    }
    SelectedProbe& probe(int i) { return *items[size_t(i)]->getComponent<SelectedProbe>(); }
};
}  // namespace

TEST_F(SnapScrollTest, SpawnDataLocksTheAxisKeepsTheTemplateAndSetsThePitch) {
    struct Case {
        StyleList style;
        bool vertical, horizontal;
        int pitch;
    };
    const Case cases[] = {
        {StyleList::Vertical, true, false, 50 + 150},  // 150.7 truncated with the spacing
        {StyleList::Horizontal, false, true, 50 + 130},
    };
    for (const auto& c : cases) {
        // The vector still holds the previous case's items, which were destroyed with their list.
        items.clear();
        build(c.style, 3);
        useItems();
        std::vector<Ref<GameObject>> refs(items.begin(), items.end());
        snap->SpawnData(7);
        // Destroyed objects disappear at the end of a frame, so the refs can be checked only after
        // a step.
        engine.step();
        EXPECT_EQ(view->vertical, c.vertical);
        EXPECT_EQ(view->horizontal, c.horizontal);
        EXPECT_EQ(snap->ScrollPanel.get(), content);
        EXPECT_TRUE(snap->lstObj.empty());
        EXPECT_TRUE(snap->distance.empty());
        EXPECT_EQ(snap->bttnDistance, c.pitch);
        EXPECT_TRUE(snap->enable);
        EXPECT_FALSE(snap->isEnable);
        EXPECT_FALSE(items[0]->isDestroying());
        EXPECT_FALSE(refs[1].isValid());
        EXPECT_FALSE(refs[2].isValid());
        destroy(*list);
        engine.step();
    }
}

TEST_F(SnapScrollTest, NearestItemIsSelectedGrowsAndTheListGlidesToIt) {
    build(StyleList::Vertical, 3);
    // SpawnData comes first, while lstObj is empty. The other way round it would destroy items 1
    // and 2.
    snap->SpawnData(0);
    useItems();
    // Scrolled to 180: item 1 lies 20 from the centre frame, items 0 and 2 180 and 220.
    content->transform().setAnchoredPosition({0, 180});
    engine.step();
    EXPECT_EQ(snap->Selected, 1);
    EXPECT_EQ(snap->minButtonNum, 1);
    EXPECT_NEAR(snap->minDistance, 20, 1e-3);
    EXPECT_NEAR(snap->distance[2], 220, 1e-3);
    EXPECT_EQ(probe(1).calls, 1);
    EXPECT_EQ(probe(1).lastArg, 0);
    EXPECT_EQ(probe(0).calls, 0);
    // One scale step: L = 0.0085 + (scale − 0.0085) × (dt × 0.5).
    const float dt = 1.f / 60, L = 0.0085f + (1 - 0.0085f) * dt * 0.5f;
    // With dt at 1/60, L is about 0.0085 + 0.9915 × 0.00833 = 0.0168. In one step the selected
    // item goes to about 1.0168 and the others to about 0.9832.
    EXPECT_NEAR(items[1]->transform().localScale().x, 1 + L, 1e-5);
    EXPECT_NEAR(items[0]->transform().localScale().y, 1 - L, 1e-5);
    // The content covers the fraction dt × 5 of the way to pitch × index.
    EXPECT_NEAR(content->transform().anchoredPosition().y, 180 + 20 * dt * 5, 1e-3);
    // The first step reached about 181.67. Each further step closes a twelfth of the gap that is
    // left, so after 180 more the distance to 200 is far below the tolerance.
    engine.advance(3);
    EXPECT_EQ(snap->Selected, 1);
    EXPECT_NEAR(content->transform().anchoredPosition().y, 200, 0.01);
    EXPECT_GT(items[1]->transform().localScale().x, 1.f);
    // The scale does not settle on one number but stays within a step or two of its limit: just
    // above 1 for the selected item, just below 0.85 for the others.
    EXPECT_LT(items[1]->transform().localScale().x, 1.f + 2 * L);
    EXPECT_LT(items[0]->transform().localScale().x, 0.85f);
    EXPECT_GT(items[2]->transform().localScale().x, 0.85f - 2 * L);
}

TEST_F(SnapScrollTest, HorizontalSnapsToNegativeOffsetsAndOtherStylesPinTheContent) {
    build(StyleList::Horizontal, 3);
    snap->SpawnData(0);
    useItems();
    content->transform().setAnchoredPosition({-300, 0});
    engine.advance(4);
    // At -300 item 2, centred at -360, is 60 away and item 1, centred at -180, is 120 away.
    EXPECT_EQ(snap->Selected, 2);
    EXPECT_NEAR(content->transform().anchoredPosition().x, -180 * 2, 0.01);

    // A value that is neither Vertical nor Horizontal. The content is then put back at the origin
    // on every step, whatever its offset.
    snap->styleList = static_cast<StyleList>(2);
    content->transform().setAnchoredPosition({35, 12});
    engine.step();
    EXPECT_EQ(content->transform().anchoredPosition(), glm::vec2(0, 0));
}

TEST_F(SnapScrollTest, NoSnappingWhileTheListIsDraggedNorBeforeSpawnDataOrPastAMissingItem) {
    build(StyleList::Vertical, 3);
    useItems();
    // Ten short of item 2's resting place at 400, so item 2 is the nearest throughout this test.
    content->transform().setAnchoredPosition({0, 390});
    engine.step();
    EXPECT_EQ(probe(2).calls, 0);  // not enabled yet

    snap->lstObj.clear();  // SpawnData would destroy all but the first listed item
    snap->SpawnData(0);
    useItems();
    view->onBeginDrag(PointerEvent{{0, 0}});
    engine.advance(0.5);
    // Selection goes on during a drag; only the glide waits, so the content is still exactly at
    // 390.
    EXPECT_GT(probe(2).calls, 0);
    EXPECT_EQ(content->transform().anchoredPosition().y, 390);
    view->onEndDrag(PointerEvent{{0, 0}});
    engine.step();
    // One step after the release the content is already on its way to 400.
    EXPECT_GT(content->transform().anchoredPosition().y, 390);

    const int calls = probe(2).calls;
    destroy(*items[0]);
    engine.step();  // destroyed at the end of this frame
    const float y = content->transform().anchoredPosition().y;
    engine.step();
    // Two steps ran since the count was taken, but only the first, in which item 0 still existed,
    // reported a selection. In the second the missing item stops the whole pass, so nothing is
    // reported and the content stays where it was.
    EXPECT_EQ(probe(2).calls, calls + 1);
    EXPECT_EQ(content->transform().anchoredPosition().y, y);
}
