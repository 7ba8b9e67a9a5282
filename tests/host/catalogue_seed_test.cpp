// The catalogue writes the game's global settings from content/server/controller_seed.json
// before each script: a broken seed file is a clear error naming the file, never a crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "catalogue/catalogue.h"
#include "server/content_dir.h"

namespace fs = std::filesystem;

namespace {
// A content folder that is the shipped one but for its settings seed.
fs::path contentWithSeed(const fs::path& root, const std::string& seed) {
    const fs::path shipped = server::contentDir();
    const fs::path content = root / "content";
    // A real folder, not a link: the seed is written into it and must not land in the shipped one.
    fs::create_directories(content / "server");
    for (const auto& e : fs::directory_iterator(shipped))
        if (e.path().filename() != "server")
            fs::create_directory_symlink(e.path(), content / e.path().filename());
    // The seed itself is left unlinked, because writing through a link would overwrite the shipped
    // file.
    for (const auto& e : fs::directory_iterator(shipped / "server"))
        if (e.path().filename() != "controller_seed.json")
            fs::create_symlink(e.path(), content / "server" / e.path().filename());
    // The temporary stream closes at the end of the statement, so the seed is on disk before the
    // catalogue reads it.
    std::ofstream(content / "server" / "controller_seed.json") << seed;
    return content;
}
}  // namespace

TEST(CatalogueSeed, ABrokenSettingsSeedIsAClearErrorNamingTheFile) {
    // Each seed breaks at a different stage: the first lacks its closing brace, the second parses
    // but is an array, the third is an object whose FraudIps holds a number.
    const struct {
        const char* seed;
        const char* says;
    } cases[] = {
        {"{\"Controller\": {\"a\": 1}", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"Controller\": {\"a\": 1}, \"FraudIps\": 5}", "\"FraudIps\" is not an object"},
    };
    const fs::path root =
        fs::temp_directory_path() / ("tarvolo-catalogue-seed-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        // Clears the previous case's tree, since creating a link that already exists throws. Links
        // are removed without following them, so the shipped content stays.
        fs::remove_all(root);
        const fs::path content = contentWithSeed(root, c.seed);
        fs::create_directories(root / "scripts");
        // A single short script, so that one bad seed yields exactly one error.
        std::ofstream(root / "scripts" / "a.script") << "advance 0.1\n";
        ::setenv("TARVOLO_CONTENT_DIR", content.c_str(), 1);
        tarvolo::catalogue::CatalogueOptions options;
        options.scriptsDir = (root / "scripts").string();
        options.outDir = (root / "out").string();
        options.thumbWidth = 0;
        const auto run = tarvolo::catalogue::runCatalogue(options);
        ::unsetenv("TARVOLO_CONTENT_DIR");
        // Must hold before errors[0] is read below.
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_NE(run.errors[0].find("controller_seed.json"), std::string::npos) << run.errors[0];
        // Tells the three failures apart; the file name alone would match them all.
        EXPECT_NE(run.errors[0].find(c.says), std::string::npos) << run.errors[0];
    }
    fs::remove_all(root);
}
