// The README's commands for calling the database by hand and for the jackpot form, run by bash
// as they are written (the server's address aside) from a folder of their own against a
// `tarvolo serve`: what they print is what a reader is told to expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "server_process.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first indented block (lines starting with four spaces) after the line holding `marker`,
// without the indent.
std::vector<std::string> codeBlockAfter(const std::string& readme, const std::string& marker) {
    std::vector<std::string> block;
    std::istringstream lines(readme);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        if (!found) {
            found = line.find(marker) != std::string::npos;
            continue;
        }
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line.substr(4));
        } else if (!block.empty()) {
            break;
        }
    }
    return block;
}

// The block as a script against `url`: the README's server address is the only change.
std::string scriptFor(std::vector<std::string> block, const std::string& url) {
    std::string script;
    bool addressed = false;
    for (auto& line : block) {
        if (line == "S=http://127.0.0.1:8787") {
            line = "S=" + url;
            addressed = true;
        }
        script += line + "\n";
    }
    EXPECT_TRUE(addressed) << "the block no longer sets S=http://127.0.0.1:8787:\n" << script;
    return script;
}

std::vector<std::string> runScript(const e2e::TempDir& tmp, const std::string& name,
                                   const std::string& script, e2e::Serve* stopWhenStreaming) {
    std::ofstream(tmp / name) << "cd " << tmp.dir.string() << "/elsewhere\n" << script;
    e2e::ChildOptions options;
    options.err = e2e::Sink::inherit();
    options.lineTimeoutSeconds = 60;
    e2e::ChildProcess bash({"/bin/bash", tmp / name}, options);
    std::vector<std::string> lines;
    while (auto line = bash.readLine()) {
        lines.push_back(*line);
        // A stream lasts until the server goes: its first value is all it is run for.
        if (stopWhenStreaming && line->rfind("data: ", 0) == 0) stopWhenStreaming->stop();
    }
    EXPECT_EQ(bash.wait(), 0) << name;
    return lines;
}

TEST(ReadmeExamples, TheDatabaseAndJackpotCommandsWorkAsWrittenFromAnyFolder) {
    e2e::TempDir tmp;
    std::filesystem::create_directories(tmp / "elsewhere");
    const std::string readme = readFile(TARVOLO_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());

    e2e::Serve serve(tmp / "server");
    // The form's block uses the S of the block before it.
    auto jackpot = "S=" + serve.url() + "\n";
    for (auto& line : codeBlockAfter(readme, "The slot games' jackpot is a form post"))
        jackpot += line + "\n";
    // The pot comes as plain text, without a line break of its own.
    auto pot = runScript(tmp, "jackpot.sh", jackpot + "echo\n", nullptr);
    ASSERT_EQ(pot.size(), 1u) << ::testing::PrintToString(pot);
    EXPECT_FALSE(pot[0].empty());
    EXPECT_EQ(pot[0].find_first_not_of("0123456789"), std::string::npos) << pot[0];

    auto byHand = codeBlockAfter(readme, "**Calling the database by hand.**");
    ASSERT_GE(byHand.size(), 10u);
    auto all = runScript(tmp, "by_hand.sh", scriptFor(byHand, serve.url()), &serve);
    std::vector<std::string> lines;
    std::copy_if(all.begin(), all.end(), std::back_inserter(lines),
                 [](const std::string& l) { return !l.empty(); });
    // The update's answer, the read's, then the stream's first event (curl -s adds no line
    // breaks of its own).
    ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(all);
    EXPECT_EQ(lines[0], R"({"spins":2,"tokens":0}{"spins":2,"tokens":0}event: put)");
    EXPECT_EQ(lines[1].rfind("id: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], R"(data: {"path":"/","data":{"spins":2,"tokens":0}})");
}

}  // namespace
