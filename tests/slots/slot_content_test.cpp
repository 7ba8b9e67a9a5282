// The slot games' content files: the shipped games load and keep the engine's
// rules; broken files are refused with the file and the rule named.
#include "slots/slot_content.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backend/app_settings.h"
#include "engine/core/log.h"
#include "slot_scene_fixture.h"

namespace tarvolo::slots::testing {
namespace {

// Checks how slot content files are read and what the game builds from them. The shipped games go
// through loadSlotContent directly, while broken files are assembled as TOML text by the symbol
// and game helpers and written to a temporary folder. A refused file is also followed into scene
// building, where an error text must appear and no SlotMachine may exist. The last test looks at
// the rows and line cells that PayTable creates from its templates in a working scene.
TEST(SlotContent, EveryShippedGameLoadsWithItsOwnSymbolsAndPays) {
    std::vector<std::vector<std::string>> sets;
    for (const char* scene : {"Game", "Game2", "Game3"}) {
        SCOPED_TRACE(scene);
        SlotContent c = loadSlotContent(slotContentFile(scene));
        // Stops the test on a refused file, since symbols.back() below needs a list that is not
        // empty.
        ASSERT_TRUE(c.ok()) << c.error;
        EXPECT_EQ(c.gameID, scene);
        EXPECT_EQ(slotSymbolsProblem(c.symbols), "");
        EXPECT_EQ(c.symbols.back().kind, TyleStyle::Other) << "the symbol kept off the outer reels";
        std::vector<std::string> names;
        for (const auto& s : c.symbols)
            if (s.kind == TyleStyle::Normal) names.push_back(s.name);
        sets.push_back(names);
        EXPECT_FALSE(c.rules.empty());
        EXPECT_FALSE(c.backgrounds.empty());
    }
    EXPECT_NE(sets[0], sets[1]);
    EXPECT_NE(sets[1], sets[2]);
}

// Writes one TOML symbol table. The pays text is inserted as it is, which lets a case pass too few
// or negative entries; entry n - 1 belongs to a run of n, so the default pays 5, 10 and 20 for
// three, four and five.
std::string symbol(const char* name, const char* kind, const char* pays = "[0, 0, 5, 10, 20]") {
    return std::string("[[symbol]]\nname = \"") + name + "\"\nkind = \"" + kind +
           "\"\npays = " + pays + "\n";
}

// The gameID line must precede the symbols, because in TOML a key that follows a [[symbol]] header
// belongs to that symbol. One list entry may hold several symbols already joined together.
std::string game(std::initializer_list<std::string> symbols) {
    std::string text = "gameID = \"Test\"\n";
    for (const auto& s : symbols) text += s;
    return text;
}

TEST(SlotContent, BrokenFilesAreRefusedNamingTheFileAndTheRule) {
    TempFolder dir;
    const std::string specials =
        symbol("W", "Wild") + symbol("S", "Scatter") + symbol("B", "Bonus") + symbol("O", "Other");
    const std::string fourNormals = symbol("A", "Normal") + symbol("B2", "Normal") +
                                    symbol("C", "Normal") + symbol("D", "Normal");
    struct Case {
        const char* what;
        std::string text;
        // A null rule marks the sound file, which must load; otherwise this is text the error has
        // to contain.
        const char* rule;
    };
    // Cases with a faulty symbol put it first, so the expected message speaks of symbol 0. The
    // oversized pay is 2^32 + 20: cut to 32 bits it would become an ordinary-looking 20, so only a
    // range check before narrowing can refuse it.
    const Case cases[] = {
        {"sound", game({fourNormals, specials}), nullptr},
        {"three Normal symbols",
         game({symbol("A", "Normal"), symbol("B2", "Normal"), symbol("C", "Normal"), specials}),
         "needs at least four Normal symbols, has 3"},
        {"no wild",
         game({fourNormals, symbol("S", "Scatter"), symbol("B", "Bonus"), symbol("O", "Other")}),
         "needs exactly one Wild symbol, has 0"},
        {"two scatters", game({fourNormals, specials, symbol("S2", "Scatter")}),
         "needs exactly one Scatter symbol, has 2"},
        {"four pays", game({symbol("A", "Normal", "[0, 5, 10, 20]"), fourNormals, specials}),
         "symbol 0 (A) needs exactly five pays, has 4"},
        {"a negative pay",
         game({symbol("A", "Normal", "[0, 0, -5, 10, 20]"), fourNormals, specials}),
         "symbol 0 (A) has a negative pay"},
        // Read as it stands, not wrapped round to a small pay.
        {"a pay beyond the range of a whole number",
         game({symbol("A", "Normal", "[0, 0, 5, 10, 4294967316]"), fourNormals, specials}),
         "symbol 0 has a pay out of range"},
        {"an unknown kind", game({symbol("A", "Joker"), fourNormals, specials}),
         "symbol 0 has an unknown kind \"Joker\""},
        {"malformed TOML", "gameID = \n[[symbol", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = (dir.path() / "game.toml").string();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // loading. Opening it also empties the file left by the previous case.
        std::ofstream(path) << c.text;
        SlotContent loaded = loadSlotContent(path);
        if (!c.rule) {
            EXPECT_TRUE(loaded.ok()) << loaded.error;
            continue;
        }
        EXPECT_FALSE(loaded.ok());
        // Searching backwards from position 0 can match only at the start, so this demands that
        // the error begins with the file path.
        EXPECT_EQ(loaded.error.rfind(path + ": ", 0), 0u) << loaded.error;
        EXPECT_NE(loaded.error.find(c.rule), std::string::npos) << loaded.error;
    }
    EXPECT_NE(loadSlotContent((dir.path() / "missing.toml").string()).error.find("file not found"),
              std::string::npos);
}

TEST(SlotContent, ARefusedGameOpensAScreenNamingTheProblemAndTheLog) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "slots");
    // A single Normal symbol breaks the rule of at least four, which is the message expected on
    // the screen.
    std::ofstream((dir.path() / "slots" / "game.toml").string()) << game({symbol("A", "Normal")});
    // The variable applies to the whole process, so it must be set before the scene loads and
    // removed afterwards, or later tests would look for content in this temporary folder.
    setenv("TARVOLO_CONTENT_DIR", dir.path().c_str(), 1);
    // Declared outside the inner block so that the captured log can still be read after the engine
    // is gone.
    engine::LogCapture log;
    {
        engine::Engine eng;
        eng.scenes().registerScene(2, "Game", [](engine::Scene& s) { buildSlotScene(s, "Game"); });
        eng.scenes().loadScene("Game");
        eng.step();
        EXPECT_EQ(SlotMachine::Instance, nullptr);
        auto* error = engine::findObject("**/Error");
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->getComponent<engine::Text>()->text.find(
                      "game.toml: needs at least four Normal symbols"),
                  std::string::npos);
    }
    unsetenv("TARVOLO_CONTENT_DIR");
    EXPECT_TRUE(log.contains("slot content refused: "));
}

TEST(SlotPayTable, RowsHideWithoutPaysRebuildWithoutDuplicatesAndLinesColourTheirCells) {
    SlotScene s;
    PayTable& t = s.table();
    // Rows are siblings of their hidden template. The template itself, rows already marked for
    // destruction and inactive rows are left out of the count.
    auto activeRows = [](const engine::Ref<engine::GameObject>& templ) {
        int n = 0;
        for (auto& child : templ->parent()->children())
            if (child.get() != templ.get() && !child->isDestroying() && child->activeSelf()) ++n;
        return n;
    };
    // A symbol counts as paying when at least one of its pays is above zero; the number of visible
    // rows must equal this.
    int paying = 0;
    for (const auto& p : t.settingPays)
        paying += std::any_of(p.tylePay.begin(), p.tylePay.end(), [](int v) { return v > 0; });
    // The pay list sits in the closed pay-table screen: rows are judged when shown.
    engine::findObject("**/PayTableButton")->getComponent<engine::Button>()->click();
    s.eng.step();
    EXPECT_EQ(activeRows(t.itemPay), paying) << "scatter, bonus and booster rows hide themselves";
    // Two rebuilds without a step between them: the second must also clear the rows the first has
    // just made, or the count would exceed the paying symbols.
    t.CreatePay();
    t.CreatePay();
    s.eng.step();
    EXPECT_EQ(activeRows(t.itemPay), paying);
    EXPECT_FALSE(t.itemPay->activeSelf());

    // Line 3 colours (row 0, reel 0), (1, 1), (2, 2), (1, 3), (0, 4).
    engine::GameObject* line3 = nullptr;
    for (auto& child : t.itemLine->parent()->children())
        if (child->name() == t.itemLine->name() + " 3") line3 = child.get();
    ASSERT_NE(line3, nullptr);
    auto* item = line3->getComponent<ItemLine>();
    std::vector<std::pair<int, int>> lit;
    // Numbers the cells in child order without the template, five to a row. Cell 8, for example,
    // is row 8 / 5 = 1 and reel 8 % 5 = 3.
    int k = 0;
    for (auto& cell : item->pointLine->parent()->children()) {
        if (cell.get() == item->pointLine.get()) continue;
        if (cell->getComponent<engine::Image>()->color == item->colorEnable)
            lit.push_back({k / 5, k % 5});
        ++k;
    }
    EXPECT_EQ(k, 15);
    // The pairs come in cell order, row by row, not in the order of the reels: cells 0, 4, 6, 8
    // and 12.
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{0, 0}, {0, 4}, {1, 1}, {1, 3}, {2, 2}}));

    // With no rules left, CreateRule must remove the rows built earlier and still leave the
    // template hidden.
    t.settingRules.clear();
    t.CreateRule();
    s.eng.step();
    EXPECT_EQ(activeRows(t.itemRule), 0);
    EXPECT_FALSE(t.itemRule->activeSelf());
}

}  // namespace
}  // namespace tarvolo::slots::testing
