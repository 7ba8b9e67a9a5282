#pragma once
// One cash-out request as stored under History/<uid>/<day>. The stored JSON
// carries the first six fields in this order; the day is the key, and
// dateTime is filled only by the history panel from that key.
#include <boost/describe/class.hpp>
#include <cstdint>
#include <string>

#include "engine/device/date_time.h"

namespace tarvolo {

struct History {
    std::string paymentAmount;
    std::string status;
    std::int64_t totalImpr = 0;
    std::int64_t totalSurvey = 0;
    std::int64_t surveyPointsEarned = 0;
    std::int64_t screenoutCount = 0;
    engine::DateTime dateTime;
};
BOOST_DESCRIBE_STRUCT(History, (),
                      (paymentAmount, status, totalImpr, totalSurvey, surveyPointsEarned,
                       screenoutCount))

}  // namespace tarvolo
