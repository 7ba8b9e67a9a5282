#include "server/ranking/jackpot_service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace ranking {

namespace {

bool validGameName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

void installJackpotRoute(httpsrv::Router& router, std::shared_ptr<JackpotStore> store,
                         std::shared_ptr<DeviceRegistry> registry) {
    router.add(
        "POST", kJackpotRoute,
        [store, registry](const httpsrv::Request& request, std::shared_ptr<httpsrv::Exchange> x) {
            auto form = request.form();
            if (registry && !form["deviceID"].empty()) {
                auto verdict = registry->admit(form["deviceID"], form["secret"]);
                if (verdict != DeviceRegistry::Verdict::Admitted) {
                    x->reply(httpsrv::Response::text(verdictStatus(verdict), verdictText(verdict)));
                    return;
                }
            }
            const std::string game = form["name"];
            if (!validGameName(game)) {
                x->reply(httpsrv::Response::text(
                    400, "name must be 1 to 64 letters, digits, '_' or '-'"));
                return;
            }
            // The client adds a tenth of a bet as a 32-bit whole number; a negative
            // add would drain the pot, so it is refused.
            std::int64_t add = 0;
            const std::string addText = form["add"];
            if (!addText.empty()) {
                std::int32_t v = 0;
                auto [end, ec] =
                    std::from_chars(addText.data(), addText.data() + addText.size(), v);
                if (ec != std::errc() || end != addText.data() + addText.size() || v < 0) {
                    x->reply(httpsrv::Response::text(
                        400, "add must be a whole number from 0 to 2147483647"));
                    return;
                }
                add = v;
            }
            const bool win = iequals(form["isJackpot"], "True");
            store->exchange(game, add, win, [x](JackpotStore::Reply r) {
                if (!r.ok) {
                    x->reply(httpsrv::Response::text(503, r.error));
                    return;
                }
                x->reply(httpsrv::Response::text(200, std::to_string(r.amount)));
            });
        });
}

bool installJackpotService(httpsrv::Router& router, const std::string& dataDir, std::string* error,
                           std::int64_t startAmount, std::shared_ptr<DeviceRegistry> registry) {
    JackpotOptions options;
    options.file = dataDir + "/jackpot.sqlite";
    options.startAmount = startAmount;
    auto store = JackpotStore::open(options, error);
    if (!store) return false;
    installJackpotRoute(router, std::move(store), std::move(registry));
    return true;
}

}  // namespace ranking
