/*
 * Serves the jackpot pots over HTTP: an ordinary post adds to a game's pot and gets back an
 * amount, while a win claims it under a claim id. The handler admits the device when one is named,
 * checks what a win needs, then the game and the amount to add, and hands the request to the
 * store. The store answers through a callback that holds the exchange until the reply is sent.
 * Replies are plain text, either a bare decimal amount or a reason.
 */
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

// The lengths are compared first, which also keeps std::equal from reading past the end of `b`.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Claim ids as the games make them (32 hexadecimal characters), with room to spare.
bool validClaimId(std::string_view id) {
    if (id.size() < 16 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// The flags are tested in this order, so a reply that is both limited and in conflict gets 429. A
// failure with neither flag is reported as 503.
int claimStatus(const JackpotStore::Reply& r) {
    if (r.ok) return 200;
    if (r.limited) return 429;
    if (r.conflict) return 409;
    return 503;
}

}  // namespace

std::set<std::string> defaultJackpotGames() { return {"Game", "Game2", "Game3"}; }

void installJackpotRoute(httpsrv::Router& router, std::shared_ptr<JackpotStore> store,
                         std::shared_ptr<DeviceRegistry> registry, std::set<std::string> games) {
    router.add(
        "POST", kJackpotRoute,
        [store, registry, games = std::move(games)](const httpsrv::Request& request,
                                                    std::shared_ptr<httpsrv::Exchange> x) {
            auto form = request.form();
            // Any letter case of "True" is a win; anything else, including a missing field, is an
            // ordinary add.
            const bool win = iequals(form["isJackpot"], "True");
            const std::string device = form["deviceID"], claimId = form["claimId"];
            // The registry may be null, and a post may name no device; both go on without
            // admission.
            if (registry && !device.empty()) {
                auto verdict = registry->admit(device, form["secret"]);
                if (verdict != DeviceRegistry::Verdict::Admitted) {
                    x->reply(httpsrv::Response::text(verdictStatus(verdict), verdictText(verdict)));
                    return;
                }
            }
            // Still needed after admission, which lets an unbound device through without a secret
            // and does not run at all when there is no registry.
            if (win && (device.empty() || form["secret"].empty() || !validClaimId(claimId))) {
                x->reply(httpsrv::Response::text(
                    400,
                    "a jackpot win needs deviceID, secret and a claimId of 16 to 64 letters, "
                    "digits, '_' or '-'"));
                return;
            }
            const std::string game = form["name"];
            if (!validGameName(game)) {
                x->reply(httpsrv::Response::text(
                    400, "name must be 1 to 64 letters, digits, '_' or '-'"));
                return;
            }
            // The match is exact: with the default games "Game2" has a pot, but "game2" gets a
            // 404.
            if (!games.contains(game)) {
                x->reply(httpsrv::Response::text(404, "there is no pot for the game " + game));
                return;
            }
            // The client adds a tenth of a bet as a 32-bit whole number; a negative
            // add would drain the pot, so it is refused.
            std::int64_t add = 0;
            const std::string addText = form["add"];
            // A missing or empty add counts as 0, so a post can ask for the amount without adding
            // to it.
            if (!addText.empty()) {
                std::int32_t v = 0;
                // Parsing as 32 bits enforces the upper limit: "2147483648" is out of range and
                // refused. The end check refuses trailing text such as "5x". The value is widened
                // to 64 bits only afterwards.
                auto [end, ec] =
                    std::from_chars(addText.data(), addText.data() + addText.size(), v);
                if (ec != std::errc() || end != addText.data() + addText.size() || v < 0) {
                    x->reply(httpsrv::Response::text(
                        400, "add must be a whole number from 0 to 2147483647"));
                    return;
                }
                add = v;
            }
            if (win) {
                // The claim carries its own add, so a winning post makes one call to the store and
                // never reaches the exchange below.
                store->claim(game, add, claimId, device, [x](JackpotStore::Reply r) {
                    x->reply(httpsrv::Response::text(claimStatus(r),
                                                     r.ok ? std::to_string(r.amount) : r.error));
                });
                return;
            }
            store->exchange(game, add, false, [x](JackpotStore::Reply r) {
                if (!r.ok) {
                    x->reply(httpsrv::Response::text(503, r.error));
                    return;
                }
                x->reply(httpsrv::Response::text(200, std::to_string(r.amount)));
            });
        });
}

// Opens the store in dataDir, which must already be a usable directory path without the file name.
// If that fails, it returns false before any route is added, with the reason left in `error` by
// the store. On success the route's handler shares ownership of the store and the registry, so
// neither has to be kept by the caller.
bool installJackpotService(httpsrv::Router& router, const JackpotServiceOptions& options,
                           std::string* error, std::shared_ptr<DeviceRegistry> registry) {
    JackpotOptions storeOptions;
    storeOptions.file = options.dataDir + "/jackpot.sqlite";
    storeOptions.startAmount = options.startAmount;
    storeOptions.claimsPerHour = options.claimsPerHour;
    auto store = JackpotStore::open(storeOptions, error);
    if (!store) return false;
    installJackpotRoute(router, std::move(store), std::move(registry), options.games);
    return true;
}

}  // namespace ranking
