// The access rules' cost for the write the game sends most: a PATCH of four keys of a player
// record (Users/<uid>) under the shipped default rules. What the server checks per request:
// the .write rule once for each key of the update, and the .validate rules over the record as
// the write leaves it. The last two measure the in-memory database's write with and without
// the .validate hook, so their difference is what validation costs under the tree's lock when
// it runs there. Figures are ns per PATCH (items_per_second counts keys checked).
#include <benchmark/benchmark.h>

#include "server/treedb/rules.h"
#include "server/treedb/tree_db.h"
#include "server/treedb/value_tree.h"

namespace {
using treedb::Path;
using treedb::json::value;

const char* kRecord = R"({"accessToken":"4f0c9a","isOnline":true,"apppVersion":"1.0.3",
    "username":"Ana","email":"ana@example.com","Device OS":"Linux","Device Model":"x86",
    "Device Language":"en","ipAddress":"10.0.0.1","country":"NZ","latitude":-36.8,
    "longitude":174.7,"spins":2,"tokens":90,"points":12.25,"videoWatchedCount":3,"spinCount":7,
    "surveyCompletedCount":1,"totalImprCount":0,"totalRevenue":0.0125,"surveyPointsEarned":40,
    "surveyCPA":12,"screenoutCount":0,"cashoutRequest":false,"rate":5,"totalEarned":100,
    "wheelSpinPrize":250})";
const char* kPatch = R"({"spins":1,"tokens":120,"points":12.25,"videoWatchedCount":12})";

const treedb::RuleAuth kAna{true, "ana"};

// The tree before and after the write as plain JSON (the database's own view walks its
// compact tree instead).
class JsonView : public treedb::WriteView {
  public:
    JsonView(const value& before, const value& after, std::vector<Path> changed)
        : before_(before), after_(after), changed_(std::move(changed)) {}
    const value* after(const Path& p) const override { return treedb::lookup(after_, p); }
    bool existsAfter(const Path& p) const override { return treedb::lookup(after_, p); }
    value before(const Path& p) const override { return treedb::valueAt(before_, p); }
    const std::vector<Path>& changed() const override { return changed_; }

  private:
    const value& before_;
    const value& after_;
    std::vector<Path> changed_;
};

std::vector<Path> patchPaths() {
    std::vector<Path> out;
    auto base = *Path::parse("Users/ana");
    const auto keys = treedb::json::parse(kPatch);
    for (auto& kv : keys.as_object()) out.push_back(base.child(kv.key()));
    std::sort(out.begin(), out.end());
    return out;
}

// The server's per-key .write check of the update (DatabaseService::handle).
void BM_WriteRulePerPatch(benchmark::State& state) {
    const auto& rules = treedb::Rules::defaults();
    const auto paths = patchPaths();
    treedb::RuleData data = [](const Path&) { return value(); };
    for (auto _ : state)
        for (auto& p : paths) benchmark::DoNotOptimize(rules.canWrite(p, kAna, data));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_WriteRulePerPatch);

// The same walked once for the whole update (DatabaseService::handle since the rules walk it
// once).
void BM_WriteRuleWholeUpdate(benchmark::State& state) {
    const auto& rules = treedb::Rules::defaults();
    const auto base = *Path::parse("Users/ana");
    std::string error;
    const auto entries =
        *treedb::prepareUpdate(base, treedb::json::parse(kPatch).as_object(), &error);
    treedb::RuleData data = [](const Path&) { return value(); };
    for (auto _ : state) benchmark::DoNotOptimize(rules.canWriteAll(base, entries, kAna, data));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
}
BENCHMARK(BM_WriteRuleWholeUpdate);

// A GET of the whole record.
void BM_ReadRule(benchmark::State& state) {
    const auto& rules = treedb::Rules::defaults();
    const auto path = *Path::parse("Users/ana");
    treedb::RuleData data = [](const Path&) { return value(); };
    for (auto _ : state) benchmark::DoNotOptimize(rules.canRead(path, kAna, data));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadRule);

// The .validate rules of the update over a plain JSON view.
void BM_ValidatePerPatch(benchmark::State& state) {
    const auto& rules = treedb::Rules::defaults();
    value before = treedb::json::object{{"Users", {{"ana", treedb::json::parse(kRecord)}}}};
    value after = before;
    const auto keys = treedb::json::parse(kPatch);
    for (auto& kv : keys.as_object())
        after.as_object()["Users"].as_object()["ana"].as_object()[kv.key()] = kv.value();
    JsonView view(before, after, patchPaths());
    for (auto _ : state) {
        auto why = rules.validate(view, kAna);
        if (why) state.SkipWithError(why->c_str());
        benchmark::DoNotOptimize(why);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ValidatePerPatch);

// The .validate rules of the update on its own values, before it reaches the tree (what the
// server does when the rules look at the written values alone, as the defaults do).
void BM_ValidateBeforeWrite(benchmark::State& state) {
    const auto& rules = treedb::Rules::defaults();
    const auto base = *Path::parse("Users/ana");
    std::string error;
    const auto entries =
        *treedb::prepareUpdate(base, treedb::json::parse(kPatch).as_object(), &error);
    for (auto _ : state)
        if (!rules.passesOnWrittenValues(base, entries, kAna))
            state.SkipWithError("the update did not pass");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
}
BENCHMARK(BM_ValidateBeforeWrite);

// The in-memory database's write of the update, with the .validate hook (1) or without (0).
void BM_DatabasePatch(benchmark::State& state) {
    const bool validated = state.range(0) != 0;
    std::string error;
    auto db = treedb::TreeDb::open({}, &error);
    auto record = *Path::parse("Users/ana");
    db->writeAndWait(treedb::WriteRequest::set(record, treedb::json::parse(kRecord)));
    auto keys = treedb::json::parse(kPatch).as_object();
    const auto& rules = treedb::Rules::defaults();
    int64_t n = 0;
    for (auto _ : state) {
        // New values each time: an update that changes nothing is not validated.
        keys["tokens"] = ++n;
        auto w = treedb::WriteRequest::update(record, keys);
        if (validated)
            w.validate = [&rules](const treedb::WriteView& v) { return rules.validate(v, kAna); };
        auto o = db->writeAndWait(std::move(w));
        if (!o.ok()) state.SkipWithError(o.message.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatabasePatch)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
