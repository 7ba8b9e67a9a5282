#pragma once
// The geo-IP endpoints of `tarvolo serve` (and of the game's embedded services).
// Both answer the caller's own address from the operator's table:
//   GET /geoip   {"ip", "country", "country_code", "city", "organization"}
//   GET /json/   {"status": "success", "query", "country", "countryCode", "city", "org"}
// The caller is the connection's peer; a forwarded-for header counts only when
// the peer is a trusted proxy of the table. The table file is read again when
// it changes; a change that does not parse is logged and the old table stays.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "server/geoip/geoip_table.h"
#include "server/http/router.h"

namespace geoip {

class GeoIpService {
  public:
    // Reads the table file; nullptr with *error when it is unreadable or malformed.
    static std::shared_ptr<GeoIpService> open(const std::string& file, std::string* error);
    // A service over a fixed table (tests; no file behind it).
    static std::shared_ptr<GeoIpService> fromTable(GeoIpTable table);

    // The table in force (re-read first when its file changed).
    std::shared_ptr<const GeoIpTable> table();
    void setTable(GeoIpTable table);

    // Registers GET /geoip and GET /json/ answered by the service.
    static void install(const std::shared_ptr<GeoIpService>& service, httpsrv::Router& router);
    // The reply to one request (what the routes send).
    httpsrv::Response answer(const httpsrv::Request& request, bool jsonStyle);

  private:
    std::mutex mutex_;
    std::string file_;
    std::filesystem::file_time_type stamp_{};
    std::shared_ptr<const GeoIpTable> table_;
};

}  // namespace geoip
