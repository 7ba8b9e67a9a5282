#pragma once
// The back office's HTML: one function per page, each returning a whole document.
// Every text from the database or the operator is escaped; forms carry the CSRF token.
#include <string>
#include <utility>
#include <vector>

#include "server/admin/back_office.h"

namespace admin::pages {

// & < > " ' as entities.
std::string escape(const std::string& text);
// Percent-encodes everything but letters, digits and - _ . ~ (for query values).
std::string urlEncode(const std::string& text);
// A bar chart of the values as inline SVG (labels under the first, middle and last bar).
std::string barChart(const std::string& title,
                     const std::vector<std::pair<std::string, double>>& values);

struct Frame {
    std::string operatorName;
    std::string csrf;
    std::string notice, error;  // one-line messages over the page
};

std::string login(const std::string& loginToken, const std::string& error);
std::string dashboard(const Frame& f, const Dashboard& d);
std::string cashouts(const Frame& f, const std::vector<CashoutRequest>& pending,
                     const std::vector<Settlement>& recent);
std::string switches(const Frame& f, const std::vector<SwitchInfo>& switches);
std::string fraud(const Frame& f, const std::vector<FraudIpEntry>& entries,
                  const std::vector<FraudFlag>& flags);
std::string players(const Frame& f, const std::string& query,
                    const std::vector<PlayerSummary>& found);
std::string player(const Frame& f, const boost::json::object& player, const std::string& day,
                   const std::vector<std::pair<std::string, std::string>>& activity);
std::string audit(const Frame& f, const std::vector<AuditEntry>& entries);
std::string message(const Frame& f, const std::string& title, const std::string& text);

// The style sheet and the small script the pages load.
const std::string& styleSheet();
const std::string& script();

}  // namespace admin::pages
