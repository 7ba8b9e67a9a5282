// The main screen's panels drawn with the game's art, as the catalogue captures them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/catalogue.h"
#include "engine/net/picture_codec.h"

namespace {

struct Region {
    int x0, y0, x1, y1;  // screen pixels, top-left origin
};

// Pixels of the region whose colour leans clearly one way (not a grey).
int colourful(const engine::net::Picture& pic, Region r) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const uint8_t* p = &pic.rgba[(size_t(y) * pic.width + x) * 4];
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            n += hi - lo > 60;
        }
    return n;
}

}  // namespace

// The strip's cells only show the days: they are no controls out of play, so they keep their
// colours, and today's cell is lit (not drawn in the greyed look of a disabled control).
TEST(MainScreenArt, TheDailyStripKeepsItsColoursAndLightsToday) {
    tarvolo::catalogue::CatalogueOptions options;
    options.outDir = (std::filesystem::temp_directory_path() /
                      ("tarvolo-main-art-test-" + std::to_string(::getpid())))
                         .string();
    options.only = "main/more-spins";
    options.sheetColumns = 0;
    const auto run = tarvolo::catalogue::runCatalogue(options);
    for (const auto& e : run.errors) ADD_FAILURE() << "catalogue: " << e;
    ASSERT_EQ(run.states.size(), 1u);
    std::ifstream in(run.states[0].png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pic = engine::net::decodePicture(bytes);
    ASSERT_TRUE(pic);
    // Day 1 (its token icon) and day 3, today, lifted below the others.
    EXPECT_GT(colourful(*pic, {44, 205, 90, 285}), 100);
    EXPECT_GT(colourful(*pic, {160, 230, 205, 308}), 600);
    std::filesystem::remove_all(options.outDir);
}
