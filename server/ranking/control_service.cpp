/*
 * Turns a form post from a slot game into a checked report for the board store and answers it with
 * plain text or JSON. The fields are checked one after another and the first failure ends the
 * request; then the device registry must admit the device, and only then does the report reach the
 * store. The store answers later through a callback, which holds the exchange so that it is still
 * there to reply on.
 */
#include "server/ranking/control_service.h"

#include <charconv>

#include "server/ranking/ranking_fields.h"

namespace ranking {

namespace {

// Parses the whole text as a decimal integer. from_chars skips no spaces and takes no plus sign,
// so "12x", " 5", "+5" and "" all fail, as does a number too big for T. With min 0, "-1" parses
// but is refused by v < min. `out` is written only on success.
template <class T>
bool readWhole(const std::string& text, T min, T& out) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min)
        return false;
    out = v;
    return true;
}

httpsrv::Response refuse(int status, std::string_view why) {
    auto r = httpsrv::Response::error(status, why);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

}  // namespace

// EXP and Rank are 64-bit and go out as strings, which keeps them exact in readers that hold JSON
// numbers as doubles; Level is 32-bit and stays a number. No rows give an empty Items array.
std::string boardJson(const std::vector<BoardRow>& rows) {
    boost::json::array items;
    items.reserve(rows.size());
    for (const BoardRow& row : rows)
        items.push_back(boost::json::object{{"User", row.device},
                                            {"Name", row.name},
                                            {"EXP", std::to_string(row.exp)},
                                            {"Level", row.level},
                                            {"Rank", std::to_string(row.rank)},
                                            {"Credit", row.credit},
                                            {"Avatar", row.avatar}});
    return boost::json::serialize(boost::json::object{{"Items", std::move(items)}});
}

void installControlRoute(httpsrv::Router& router, std::shared_ptr<BoardStore> board,
                         std::shared_ptr<DeviceRegistry> registry) {
    router.add(
        "POST", kControlRoute,
        [board, registry](const httpsrv::Request& request, std::shared_ptr<httpsrv::Exchange> x) {
            auto form = request.form();
            const std::string type = form["type"];
            if (type != "update" && type != "getrank")
                return x->reply(refuse(400, "type must be update or getrank"));
            PlayerReport report;
            report.game = form["game"];
            if (!validGameName(report.game))
                return x->reply(refuse(400, "game must be 1 to 64 letters, digits, '_' or '-'"));
            report.device = form["device"];
            if (!validDeviceId(report.device))
                return x->reply(refuse(400, verdictText(DeviceRegistry::Verdict::BadRequest)));
            report.name = form["name"];
            if (auto why = nameProblem(report.name); !why.empty())
                return x->reply(refuse(400, why));
            if (!readWhole<std::int64_t>(form["exp"], 0, report.exp))
                return x->reply(refuse(400, "exp must be a whole number of 0 or more"));
            if (!readWhole<std::int32_t>(form["level"], 0, report.level))
                return x->reply(refuse(400, "level must be a whole number of 0 or more"));
            // A missing credit becomes "0" and a missing avatar "-1"; a field that is present but
            // empty is checked as it stands.
            report.credit = form.contains("credit") ? form["credit"] : "0";
            if (auto why = creditProblem(report.credit); !why.empty())
                return x->reply(refuse(400, why));
            report.avatar = form.contains("avatar") ? form["avatar"] : "-1";
            if (auto why = avatarProblem(report.avatar, report.device); !why.empty())
                return x->reply(refuse(400, why));
            // Last, so a malformed request never binds a secret or uses up the allowance.
            auto verdict = registry->admit(report.device, form["secret"]);
            if (verdict != DeviceRegistry::Verdict::Admitted)
                return x->reply(refuse(verdictStatus(verdict), verdictText(verdict)));
            // With 0 the store records the report without fetching rows. The callback keeps `top`
            // to choose the reply: "Done" for an update, the JSON board for getrank, which can
            // hold 11 rows when the reporter is outside the top ten.
            const int top = type == "getrank" ? kBoardRows : 0;
            board->report(std::move(report), top, [x, top](BoardStore::Reply r) {
                if (!r.ok) return x->reply(refuse(503, r.error));
                auto reply = httpsrv::Response::text(
                    200, top > 0 ? boardJson(r.rows) : "Done",
                    top > 0 ? "application/json" : "text/plain; charset=utf-8");
                reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
                x->reply(std::move(reply));
            });
        });
}

}  // namespace ranking
