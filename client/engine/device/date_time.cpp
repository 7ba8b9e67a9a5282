/*
 * Reads the local clock into a plain civil date-time value, moves such values forward or back, and
 * checks them against the calendar. now() asks a replaceable source first and falls back to the
 * system clock; that source is file-wide state behind one mutex. The arithmetic knows no time
 * zone, so a daylight-saving change does not shift its result.
 */
#include "engine/device/date_time.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace engine {

namespace {
std::mutex sourceMutex;
std::function<DateTime()> nowSource;
}  // namespace

DateTime DateTime::now() {
    {
        std::lock_guard lock(sourceMutex);
        // The source runs while the mutex is held, so it must not call now() or setNowSource()
        // itself: std::mutex is not recursive.
        if (nowSource) return nowSource();
    }
    auto t = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            int(ms < 0 ? ms + 1000 : ms)};
}

void DateTime::setNowSource(std::function<DateTime()> source) {
    std::lock_guard lock(sourceMutex);
    nowSource = std::move(source);
}

DateTime DateTime::plusMilliseconds(long long ms) const {
    using namespace std::chrono;
    const sys_days day0{std::chrono::year(year) / month / day};
    const auto later = day0 + hours(hour) + minutes(minute) + seconds(second) +
                       milliseconds(millisecond) + milliseconds(ms);
    // floor rounds towards the past, so the time of day stays within one day for a negative ms
    // too: midnight plus -1 ms gives 23:59:59.999 on the day before.
    const auto laterDay = floor<days>(later);
    const year_month_day ymd{laterDay};
    const hh_mm_ss time{floor<milliseconds>(later - laterDay)};
    return {int(ymd.year()),
            int(unsigned(ymd.month())),
            int(unsigned(ymd.day())),
            int(time.hours().count()),
            int(time.minutes().count()),
            int(time.seconds().count()),
            int(time.subseconds().count())};
}

bool DateTime::isValid() const {
    using namespace std::chrono;
    year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                       std::chrono::day(unsigned(day))};
    return year >= 1 && year <= 9999 && ymd.ok() && hour >= 0 && hour < 24 && minute >= 0 &&
           minute < 60 && second >= 0 && second < 60 && millisecond >= 0 && millisecond < 1000;
}

}  // namespace engine
