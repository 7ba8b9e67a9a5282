/*
 * Answers geo-IP requests from a table that can be replaced while requests are running. Each
 * request takes a shared pointer to an immutable table through table(), which is also where a
 * changed file is noticed; there is no background watcher. The mutex guards the pointer and the
 * file stamp, and a lookup runs outside it on the table it was given.
 */
#include "server/geoip/geoip_service.h"

#include <spdlog/spdlog.h>

namespace geoip {

std::shared_ptr<GeoIpService> GeoIpService::open(const std::string& file, std::string* error) {
    auto table = GeoIpTable::load(file, error);
    if (!table) return nullptr;
    auto service = std::make_shared<GeoIpService>();
    service->file_ = file;
    std::error_code ec;
    service->stamp_ = std::filesystem::last_write_time(file, ec);
    service->table_ = std::make_shared<const GeoIpTable>(std::move(*table));
    return service;
}

// file_ stays empty, which keeps table() from looking at the file system.
std::shared_ptr<GeoIpService> GeoIpService::fromTable(GeoIpTable table) {
    auto service = std::make_shared<GeoIpService>();
    service->table_ = std::make_shared<const GeoIpTable>(std::move(table));
    return service;
}

// Requests already holding the old table finish with it. On a service opened from a file, the next
// accepted file change replaces this table again.
void GeoIpService::setTable(GeoIpTable table) {
    std::lock_guard lock(mutex_);
    table_ = std::make_shared<const GeoIpTable>(std::move(table));
}

std::shared_ptr<const GeoIpTable> GeoIpService::table() {
    std::lock_guard lock(mutex_);
    if (!file_.empty()) {
        std::error_code ec;
        const auto stamp = std::filesystem::last_write_time(file_, ec);
        // If the time cannot be read, for instance while the file is missing, the current table
        // stays in use.
        if (!ec && stamp != stamp_) {
            // The stamp is stored before loading, so a refused file is parsed and logged once, not
            // on each request, until it changes again.
            stamp_ = stamp;
            std::string error;
            if (auto fresh = GeoIpTable::load(file_, &error)) {
                table_ = std::make_shared<const GeoIpTable>(std::move(*fresh));
                spdlog::info("geo-IP table reloaded from {}", file_);
            } else {
                spdlog::error("geo-IP table change refused, the previous table stays: {}", error);
            }
        }
    }
    return table_;
}

httpsrv::Response GeoIpService::answer(const httpsrv::Request& request, bool jsonStyle) {
    // Held until the reply is built: place below refers into this table, which another thread may
    // replace meanwhile.
    const auto current = table();
    const auto client =
        current->clientAddress(request.remoteAddress, request.header("x-forwarded-for"));
    if (!client) return httpsrv::Response::error(500, "the caller's address is unknown");
    const std::string address = formatAddress(*client);
    const Place& place = current->lookup(*client);
    if (jsonStyle)
        return httpsrv::Response::json(200, {{"status", "success"},
                                             {"query", address},
                                             {"country", place.country},
                                             {"countryCode", place.countryCode},
                                             {"city", place.city},
                                             {"org", place.organization}});
    return httpsrv::Response::json(200, {{"ip", address},
                                         {"country", place.country},
                                         {"country_code", place.countryCode},
                                         {"city", place.city},
                                         {"organization", place.organization}});
}

void GeoIpService::install(const std::shared_ptr<GeoIpService>& service, httpsrv::Router& router) {
    // The routes hold the service, so it lives as long as the router does.
    router.addSync("GET", "/geoip",
                   [service](const httpsrv::Request& r) { return service->answer(r, false); });
    router.addSync("GET", "/json/",
                   [service](const httpsrv::Request& r) { return service->answer(r, true); });
}

}  // namespace geoip
