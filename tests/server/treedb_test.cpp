// The tree database engine: update semantics, key order, key rules, listeners, durability.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>

#include "server/treedb/tree_db.h"

namespace {
using namespace treedb;
namespace fs = std::filesystem;

json::value J(std::string_view text) { return json::parse(text); }
Path P(std::string_view text) { return *Path::parse(text); }

struct TempDir {
    fs::path dir;
    TempDir() {
        dir = fs::temp_directory_path() /
              ("treedb-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

std::unique_ptr<TreeDb> openDb(const std::string& file = "", bool group = false) {
    std::string error;
    auto db = TreeDb::open({file, group}, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

TEST(TreeDbUpdate, AppliesEachCaseAsOneAtomicWrite) {
    struct Case {
        const char* name;
        const char* before;
        const char* at;
        const char* keys;
        const char* after;  // the whole tree afterwards
    };
    const Case cases[] = {
        {"other keys stay", R"({"Users":{"u":{"a":1,"b":2}}})", "Users/u", R"({"a":5})",
         R"({"Users":{"u":{"a":5,"b":2}}})"},
        {"relative paths nest", "null", "Log/day", R"({"1/5/2024 3:04:05 PM":"Login"})",
         R"({"Log":{"day":{"1":{"5":{"2024 3:04:05 PM":"Login"}}}}})"},
        {"null deletes and prunes", R"({"a":{"b":{"c":1}},"x":1})", "a", R"({"b/c":null})",
         R"({"x":1})"},
        {"scalar becomes object", R"({"a":5})", "", R"({"a/b":1})", R"({"a":{"b":1}})"},
        {"scalar deeper down becomes object", R"({"u":{"a":5,"k":1}})", "u", R"({"a/b/c":1,"k":2})",
         R"({"u":{"a":{"b":{"c":1}},"k":2}})"},
        {"object becomes scalar", R"({"a":{"b":1,"c":{"d":2}}})", "", R"({"a":"t"})",
         R"({"a":"t"})"},
        {"empty object deletes", R"({"a":{"b":1},"c":2})", "", R"({"a":{}})", R"({"c":2})"},
        {"arrays become index keys", "null", "r", R"({"list":["x","y"]})",
         R"({"r":{"list":{"0":"x","1":"y"}}})"},
        {"several keys at once", R"({"u":{"spins":1}})", "u",
         R"({"spins":3,"tokens":9007199254740993,"points":2.5,"isOnline":true})",
         R"({"u":{"spins":3,"tokens":9007199254740993,"points":2.5,"isOnline":true}})"},
    };
    TempDir tmp;
    for (auto& c : cases) {
        auto file = (tmp.dir / (std::string(c.name) + ".db")).string();
        {
            auto db = openDb(file);
            if (std::string_view(c.before) != "null") {
                ASSERT_TRUE(db->writeAndWait(WriteRequest::set(Path(), J(c.before))).ok())
                    << c.name;
            }
            auto out = db->writeAndWait(WriteRequest::update(P(c.at), J(c.keys).as_object()));
            ASSERT_TRUE(out.ok()) << c.name << ": " << out.message;
            EXPECT_EQ(db->read(Path()).value, J(c.after)) << c.name;
        }
        // The rows on disk rebuild the same tree.
        auto reopened = openDb(file);
        EXPECT_EQ(reopened->read(Path()).value, J(c.after)) << c.name << " (after reopening)";
    }
}

TEST(TreeDbUpdate, RefusesBrokenRulesAndChangesNothing) {
    std::string deep;
    for (int i = 0; i < 33; ++i) deep += "k/";
    std::string longKey(769, 'k');
    struct Case {
        std::string at;
        std::string keys;
        std::string why;
    };
    const Case cases[] = {
        {"u", R"({"a":1,"a/b":2})", "overlapping"},
        {"u", R"({"a/b":1,"a//b":2})", "overlapping"},
        {"u", R"({"a.b":1})", "'.'"},
        {"u", R"({"a$":1})", "'$'"},
        {"u", R"({"x":{"a#":1}})", "'#'"},
        {"u", R"({"[":1})", "'['"},
        {"u", R"({"]":1})", "']'"},
        {"u", "{\"a\\u0001\":1}", "control"},
        {"u", "{\"a\\u007f\":1}", "control"},
        {"u", "{\"" + longKey + "\":1}", "longer than 768"},
        {"u", "{\"" + deep + "\":1}", "deeper"},
        {"u", R"({"":1})", "empty key"},
    };
    auto db = openDb();
    ASSERT_TRUE(db->writeAndWait(WriteRequest::set(Path(), J(R"({"u":{"keep":1}})"))).ok());
    for (auto& c : cases) {
        auto out = db->writeAndWait(WriteRequest::update(P(c.at), J(c.keys).as_object()));
        EXPECT_EQ(out.error, WriteError::BadRequest) << c.keys;
        EXPECT_NE(out.message.find(c.why), std::string::npos) << c.keys << " -> " << out.message;
    }
    EXPECT_EQ(db->read(Path()).value, J(R"({"u":{"keep":1}})"));
    // A key of exactly 768 bytes and a value 32 levels deep are fine.
    std::string ok768(768, 'k');
    EXPECT_TRUE(
        db->writeAndWait(WriteRequest::update(P("u"), J("{\"" + ok768 + "\":1}").as_object()))
            .ok());
    json::value nested = 1;
    for (int i = 0; i < 31; ++i) nested = json::object{{"n", nested}};
    EXPECT_TRUE(db->writeAndWait(WriteRequest::set(P("d"), nested)).ok());
    nested = json::object{{"n", nested}};
    EXPECT_FALSE(db->writeAndWait(WriteRequest::set(P("d"), nested)).ok());
}

TEST(TreeDbKeys, SortIntegersFirstThenBytes) {
    std::vector<std::string> keys = {"b",  "10",         "-3",          "a", "2",
                                     "07", "2147483648", "-2147483648", "B", "1a"};
    std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return keyLess(a, b); });
    EXPECT_EQ(keys, (std::vector<std::string>{"-2147483648", "-3", "2", "10", "07", "1a",
                                              "2147483648", "B", "a", "b"}));
}

// The text answers and events carry: members in children order at every level, strings
// escaped as JSON asks, decimals kept decimals, more members than fit on the stack.
TEST(TreeDbKeys, SerialisesInChildrenOrderWithEscapes) {
    struct Case {
        std::string_view json, text;
    } cases[] = {
        {R"({"b":1,"10":true,"a":{"z":null,"2":-7},"-3":"x"})",
         R"({"-3":"x","10":true,"a":{"2":-7,"z":null},"b":1})"},
        {R"({"q\"k":"say \"hi\"","back\\slash":"a\\b","nl":"one\ntwo\t\u0001","é":"ü/ß"})",
         R"({"back\\slash":"a\\b","nl":"one\ntwo\t\u0001","q\"k":"say \"hi\"","é":"ü/ß"})"},
        {R"({"d":5.0,"e":2.5,"f":1e20,"g":18446744073709551615,"h":-0.0})",
         R"({"d":5.0,"e":2.5,"f":1e+20,"g":18446744073709551615,"h":-0.0})"},
        {R"({"list":[{"b":1,"a":2},"s"],"empty":{}})",
         R"({"empty":{},"list":[{"b":1,"a":2},"s"]})"},
        {R"("plain")", R"("plain")"},
        {R"({"r":0,"q":1,"p":2,"o":3,"n":4,"m":5,"l":6,"k":7,"j":8,"i":9,"h":10,"g":11,"f":12,"e":13,"d":14,"c":15,"b":16,"a":17})",
         R"({"a":17,"b":16,"c":15,"d":14,"e":13,"f":12,"g":11,"h":10,"i":9,"j":8,"k":7,"l":6,"m":5,"n":4,"o":3,"p":2,"q":1,"r":0})"},
    };
    for (auto& c : cases) EXPECT_EQ(serializeSorted(J(c.json)), c.text) << c.json;
}

TEST(TreeDbPath, NormalisesSlashesAndRejectsBadKeys) {
    EXPECT_EQ(P("/a//b/").str(), "/a/b");
    EXPECT_TRUE(P("").isRoot());
    EXPECT_TRUE(P("/").isRoot());
    EXPECT_FALSE(Path::parse("a/b.c"));
    EXPECT_FALSE(Path::parse("a/\xff"));  // not UTF-8
    EXPECT_TRUE(Path::parse("Device OS/\xc3\xa9t\xc3\xa9 2024"));
}

struct Recorder {
    std::vector<Event> events;
    std::function<void(const Event&)> fn() {
        return [this](const Event& e) { events.push_back(e); };
    }
};

TEST(TreeDbListeners, DeliverCurrentValueThenChangesAtAboveAndBelow) {
    auto db = openDb();
    db->writeAndWait(WriteRequest::set(P("Users/u"), J(R"({"accessToken":"x","spins":2})")));
    Recorder token, absent, record;
    db->listen(P("Users/u/accessToken"), token.fn());
    db->listen(P("Users/u/missing"), absent.fn());
    db->listen(P("Users/u"), record.fn());
    ASSERT_EQ(token.events.size(), 1u);
    EXPECT_EQ(token.events[0].data, J(R"("x")"));
    ASSERT_EQ(absent.events.size(), 1u);
    EXPECT_TRUE(absent.events[0].data.is_null());

    // Below the record: a patch at the record, a put at the token.
    db->writeAndWait(
        WriteRequest::update(P("Users/u"), J(R"({"accessToken":"y","spins":3})").as_object()));
    ASSERT_EQ(record.events.size(), 2u);
    EXPECT_EQ(record.events[1].type, Event::Type::Patch);
    EXPECT_EQ(record.events[1].data, J(R"({"accessToken":"y","spins":3})"));
    ASSERT_EQ(token.events.size(), 2u);
    EXPECT_EQ(token.events[1].type, Event::Type::Put);
    EXPECT_EQ(token.events[1].data, J(R"("y")"));

    // Unrelated, and a write that leaves the value as it was: nothing.
    db->writeAndWait(
        WriteRequest::update(P("Users/other"), J(R"({"accessToken":"z"})").as_object()));
    db->writeAndWait(WriteRequest::update(P("Users/u"), J(R"({"spins":4})").as_object()));
    EXPECT_EQ(token.events.size(), 2u);
    EXPECT_EQ(absent.events.size(), 1u);

    // Above: replacing all users reaches the token listener with its new value.
    db->writeAndWait(WriteRequest::set(P("Users"), J(R"({"u":{"accessToken":"w"}})")));
    ASSERT_EQ(token.events.size(), 3u);
    EXPECT_EQ(token.events[2].data, J(R"("w")"));
    db->writeAndWait(WriteRequest::remove(P("Users")));
    ASSERT_EQ(token.events.size(), 4u);
    EXPECT_TRUE(token.events[3].data.is_null());

    // Replaying the events over the first value gives the stored value.
    json::value view;
    for (auto& e : record.events) applyEvent(view, e);
    EXPECT_EQ(view, db->read(P("Users/u")).value);
}

TEST(TreeDbListeners, UnlistenStopsDeliveries) {
    auto db = openDb();
    Recorder r;
    auto id = db->listen(P("a"), r.fn());
    db->unlisten(id);
    db->writeAndWait(WriteRequest::set(P("a"), 1));
    EXPECT_EQ(r.events.size(), 1u);
}

TEST(TreeDbIdempotency, AResentWriteIsAppliedOnceAcrossRestarts) {
    TempDir tmp;
    auto file = (tmp.dir / "idem.db").string();
    auto req = [](const char* key, int n) {
        auto r = WriteRequest::update(P("c"), json::object{{"n", n}});
        r.idempotencyKey = key;
        return r;
    };
    TreeDb::Options options;
    options.file = file;
    options.groupCommit = true;
    options.idempotencyMemoryKeys = 1;  // older keys are found on disk
    std::string error;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        auto first = db->writeAndWait(req("client-1:write-7", 1));
        db->writeAndWait(req("client-1:write-8", 2));
        db->writeAndWait(req("client-1:write-9", 3));
        auto again = db->writeAndWait(req("client-1:write-7", 1));
        EXPECT_TRUE(again.replayed);
        EXPECT_EQ(again.seq, first.seq);
        EXPECT_EQ(db->read(P("c/n")).value, J("3"));
    }
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_TRUE(db->writeAndWait(req("client-1:write-7", 1)).replayed);
    EXPECT_TRUE(db->writeAndWait(req("client-1:write-9", 3)).replayed);
    EXPECT_EQ(db->read(P("c/n")).value, J("3"));
}

TEST(TreeDbGroupCommit, ConcurrentWritersAllLand) {
    TempDir tmp;
    auto file = (tmp.dir / "group.db").string();
    {
        auto db = openDb(file, true);
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    db->writeAndWait(WriteRequest::update(P("w/" + std::to_string(t)),
                                                          json::object{{std::to_string(i), i}}));
            });
        for (auto& w : writers) w.join();
    }
    auto db = openDb(file, true);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(db->childrenCount(P("w/" + std::to_string(t))), 50u);
}

}  // namespace

namespace {
TEST(TreeDbListeners, ResumeGetsOnlyTheMissedChangesWhileTheyAreKnown) {
    std::string error;
    TreeDb::Options options;
    options.historyWrites = 3;
    auto db = TreeDb::open(options, &error);
    db->writeAndWait(WriteRequest::set(P("c/a"), 1));
    uint64_t seen = db->stats().committedSeq;
    db->writeAndWait(WriteRequest::set(P("c/a"), 2));
    db->writeAndWait(WriteRequest::set(P("other"), 9));
    Recorder r;
    bool resumed = false;
    db->listen(P("c"), r.fn(), seen, &resumed);
    EXPECT_TRUE(resumed);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].path.str(), "/a");
    EXPECT_EQ(r.events[0].data, J("2"));

    for (int i = 0; i < 4; ++i) db->writeAndWait(WriteRequest::set(P("other"), i));
    Recorder fresh;
    db->listen(P("c"), fresh.fn(), seen, &resumed);  // too far behind: a full value instead
    EXPECT_FALSE(resumed);
    ASSERT_EQ(fresh.events.size(), 1u);
    EXPECT_EQ(fresh.events[0].data, J(R"({"a":2})"));
}
}  // namespace

namespace {
// A stop without a clean close leaves the latest transactions in the journal only: opening the
// file applies them (rows put, deleted and deleted below, keys) in the order they came.
// A file whose rows cannot all be read does not open: serving the part that could be read as
// if it were the whole tree would pass missing values off as absent ones.
TEST(TreeDbStore, AFileWhoseRowsCannotAllBeReadDoesNotOpen) {
    TempDir tmp;
    auto file = (tmp.dir / "damaged.db").string();
    const std::string marker = "marker-of-row-700";
    {
        auto db = openDb(file);
        for (int n = 0; n < 1000; ++n) {
            auto text = n == 700 ? marker : std::string(80, 'v');
            ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/u" + std::to_string(n)),
                                                           json::string(text)))
                            .ok());
        }
    }  // a clean stop: every row is in the tables, the log is gone
    ASSERT_FALSE(fs::exists(file + "-wal"));
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    const size_t pageSize =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GE(pageSize, 512u);
    const size_t page = at / pageSize * pageSize;
    ASSERT_GT(page, 0u);
    bytes[page] = char(0x7f);  // no kind of B-tree page: the scan of the rows fails there
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string error;
    EXPECT_FALSE(TreeDb::open({file, false}, &error));
    EXPECT_NE(error.find("cannot read nodes"), std::string::npos) << error;
}

TEST(TreeDbJournal, AFileLeftByAnUncleanStopHoldsEveryCommittedWrite) {
    TempDir tmp;
    auto file = (tmp.dir / "live.db").string(), copy = (tmp.dir / "copy.db").string();
    json::object many;
    for (int n = 0; n < 300; ++n)
        many["key" + std::to_string(n)] = std::string(20, 'v') + std::to_string(n);
    {
        auto db = openDb(file);  // inline commits: nothing runs once a write has returned
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(db->writeAndWait(WriteRequest::update(
                                             P("Users/u"), json::object{{"spins", n}, {"t", "x"}}))
                            .ok());
        ASSERT_TRUE(
            db->writeAndWait(WriteRequest::set(P("Users/v"), J(R"({"a":{"b":1},"c":2})"))).ok());
        ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/v/a"), 7)).ok());  // subtree
        ASSERT_TRUE(db->writeAndWait(WriteRequest::remove(P("Users/u/t"))).ok());  // one row
        auto keyed = WriteRequest::set(P("Users/w"), 3);
        keyed.idempotencyKey = "w-1";
        keyed.requestDigest = "digest";
        ASSERT_TRUE(db->writeAndWait(keyed).ok());
        // One transaction over several slots, and one record longer than a slot.
        ASSERT_TRUE(db->writeAndWait(WriteRequest::update(P("Settings/many"), many)).ok());
        ASSERT_TRUE(
            db->writeAndWait(WriteRequest::set(P("Settings/long"), json::string(9000, 'z'))).ok());
        ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/x"), 1)).ok());  // the 12th
        // What the disk holds now, as a crash would leave it.
        fs::copy_file(file, copy);
        if (fs::exists(file + "-wal")) fs::copy_file(file + "-wal", copy + "-wal");
    }
    for (int open = 0; open < 2; ++open) {  // the second time from the tables alone
        auto db = openDb(copy);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->read(P("Users")).value,
                  J(R"({"u":{"spins":4},"v":{"a":7,"c":2},"w":3,"x":1})"))
            << "open " << open;
        EXPECT_EQ(db->read(P("Settings/many")).value, json::value(many));
        EXPECT_EQ(db->read(P("Settings/long")).value, json::value(std::string(9000, 'z')));
        EXPECT_EQ(db->stats().appliedSeq, 12u) << "write numbers go on from the last one";
        auto again = WriteRequest::set(P("Users/w"), 3);
        again.idempotencyKey = "w-1";
        again.requestDigest = "digest";
        EXPECT_TRUE(db->writeAndWait(again).replayed);
    }
}

// The journal's slots are rewritten once it is applied (every 32 transactions): what a crash
// leaves is the newer transactions in the first slots and applied ones in the others.
TEST(TreeDbJournal, SlotsAlreadyAppliedAreNotReplayedOverNewerWrites) {
    TempDir tmp;
    auto file = (tmp.dir / "live.db").string(), copy = (tmp.dir / "copy.db").string();
    {
        auto db = openDb(file);
        for (int n = 1; n <= 40; ++n) {
            ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/u/n"), n)).ok());
            if (n == 5) {
                ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/old"), 1)).ok());
            }
            if (n == 20) {
                ASSERT_TRUE(db->writeAndWait(WriteRequest::remove(P("Users/old"))).ok());
            }
        }
        fs::copy_file(file, copy);
        if (fs::exists(file + "-wal")) fs::copy_file(file + "-wal", copy + "-wal");
    }
    auto db = openDb(copy);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->read(P("Users")).value, J(R"({"u":{"n":40}})"));
    EXPECT_EQ(db->stats().appliedSeq, 42u);
}

// A file an older version left after a crash holds its transactions as rows of the journal
// table, each record with its whole key: opening it applies them and empties the table.
TEST(TreeDbJournal, RowsOfTheOlderFormAreApplied) {
    TempDir tmp;
    auto file = (tmp.dir / "old.db").string();
    openDb(file).reset();  // the tables
    auto text = [](std::string_view t) { return std::string(1, char(t.size())) + std::string(t); };
    std::string ops = "P" + text("Users/a/spins") + text("3") + "P" + text("Users/b") +
                      text("\"x\"") + "N" + text("Users/a/gone") + "K" + text("key-1") + char(7) +
                      char(1) + char(1) + text("digest") + text("");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw, "INSERT INTO journal(seq, ops) VALUES(7, ?1)", -1, &s, nullptr),
        SQLITE_OK);
    sqlite3_bind_blob(s, 1, ops.data(), int(ops.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_exec(raw, "INSERT OR REPLACE INTO meta(name, value) VALUES('seq', 7)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    for (int open = 0; open < 2; ++open) {  // the second time from the tables alone
        auto db = openDb(file);
        ASSERT_TRUE(db);
        EXPECT_EQ(db->read(P("Users")).value, J(R"({"a":{"spins":3},"b":"x"})")) << open;
        EXPECT_EQ(db->stats().appliedSeq, 7u);
        auto again = WriteRequest::set(P("Users/c"), 1);
        again.idempotencyKey = "key-1";
        again.requestDigest = "digest";
        auto replay = db->writeAndWait(again);
        EXPECT_TRUE(replay.replayed);
        EXPECT_EQ(replay.seq, 7u);
    }
}

int64_t pageCount(const std::string& file) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "PRAGMA page_count", -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int64_t pages = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(raw);
    return pages;
}

// A journal left by a crash that cannot be applied at open counts toward the limit as it did
// before the stop: its slots' padding is not counted as if it were data.
TEST(TreeDbJournal, LeftAtOpenItCountsTowardItsLimitAsBeforeTheStop) {
    TempDir tmp;
    auto file = (tmp.dir / "live.db").string(), copy = (tmp.dir / "copy.db").string();
    TreeDb::Options options;
    options.file = file;
    options.journalLimitBytes = 40000;
    options.applyFaultInjector = []() -> std::optional<std::string> { return "no room"; };
    auto write = [](TreeDb& db, int n) {
        json::object many;  // about 600 bytes of records
        for (int i = 0; i < 30; ++i) many["c" + std::to_string(i)] = std::string(12, 'v');
        return db.writeAndWait(WriteRequest::update(P("Users/w" + std::to_string(n)), many));
    };
    std::string error;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        for (int n = 0; n < 20; ++n) ASSERT_TRUE(write(*db, n).ok()) << n;
        fs::copy_file(file, copy);  // as a crash leaves it
        if (fs::exists(file + "-wal")) fs::copy_file(file + "-wal", copy + "-wal");
        ASSERT_TRUE(write(*db, 20).ok()) << "about 12 KB held: far below the limit";
    }
    options.file = copy;
    options.maxPages = pageCount(copy) + 3;  // room for a slot, not for applying the journal
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    auto more = write(*db, 20);
    EXPECT_TRUE(more.ok()) << more.message;
    EXPECT_EQ(db->read(P("Users/w19/c0")).value, J(R"("vvvvvvvvvvvv")"));
}

// The limit is on what memory holds while the journal cannot be applied: whole keys, however
// short the journal's own form of keys sharing a prefix is. Past it, writes stop within the
// megabyte after which an application is due anyway.
TEST(TreeDbJournal, ItsLimitCountsWholeKeysAsMemoryHoldsThem) {
    TempDir tmp;
    TreeDb::Options options;
    options.file = (tmp.dir / "held.db").string();
    options.journalLimitBytes = 100 * 1024;
    options.applyFaultInjector = []() -> std::optional<std::string> { return "no room"; };
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    const std::string longKey(700, 'L');
    size_t wholeBytes = 0;
    int taken = 0;
    for (; taken < 500; ++taken) {
        json::object many;
        for (int i = 0; i < 40; ++i) many[longKey + std::to_string(i)] = 1;
        if (!db->writeAndWait(WriteRequest::update(P("Users/u/" + std::to_string(taken)), many))
                 .ok())
            break;
        wholeBytes += 40 * (longKey.size() + 2);
    }
    ASSERT_LT(taken, 500);
    EXPECT_LE(wholeBytes, options.journalLimitBytes + (1u << 20)) << taken << " writes taken";
}

TEST(TreeDbJournal, WhileItCannotBeAppliedItHoldsNoMoreThanItsLimitAndLosesNothing) {
    TempDir tmp;
    std::atomic<bool> applyFails{true};
    TreeDb::Options options;
    options.file = (tmp.dir / "held.db").string();
    options.journalLimitBytes = 2048;
    options.applyFaultInjector = [&]() -> std::optional<std::string> {
        if (applyFails) return "no room left on the disk";
        return std::nullopt;
    };
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    const std::string text(100, 'x');
    auto at = [](int n) { return P("Users/u/n" + std::to_string(n)); };
    int stored = 0;
    WriteOutcome refused;
    for (; stored < 200; ++stored) {
        refused = db->writeAndWait(WriteRequest::set(at(stored), json::string(text)));
        if (!refused.ok()) break;
    }
    // Each write adds over 100 bytes: the journal is past its 2 KiB well before 200 writes.
    ASSERT_LT(stored, 200);
    EXPECT_GE(stored, 2048 / 100);
    EXPECT_EQ(refused.error, WriteError::Storage);
    EXPECT_TRUE(db->read(at(stored)).value.is_null()) << "a refused write is never visible";
    EXPECT_FALSE(db->writeAndWait(WriteRequest::set(P("Users/u/late"), 1)).ok());

    applyFails = false;  // room again: the journal goes into the tables, and writes go on
    ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/u/last"), 1)).ok());
    db.reset();
    options.applyFaultInjector = nullptr;
    auto reopened = openDb(options.file);
    ASSERT_TRUE(reopened);
    for (int n = 0; n < stored; ++n) EXPECT_EQ(reopened->read(at(n)).value, json::value(text)) << n;
    EXPECT_TRUE(reopened->read(at(stored)).value.is_null());
    EXPECT_TRUE(reopened->read(P("Users/u/late")).value.is_null());
    EXPECT_EQ(reopened->read(P("Users/u/last")).value, J("1"));
}
}  // namespace
