/*
 * Sends each message to spdlog and then to every registered LogCapture. Captures join a global
 * list when constructed and leave it when destroyed. One mutex guards that list and another guards
 * each capture's lines; log() takes the list mutex first, then the line mutex.
 */
#include "engine/core/log.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace engine {

namespace {
// A function-local static is created on first use, so logging also works during static
// initialisation.
std::mutex& captureMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> list;
    return list;
}
}  // namespace

struct LogCapture::Impl {
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

LogCapture::LogCapture() : impl_(new Impl) {
    std::lock_guard lock(captureMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture() {
    {
        // Unregisters before impl_ is deleted. log() holds this same mutex while calling add(), so
        // no call can still be using impl_ afterwards.
        std::lock_guard lock(captureMutex());
        auto& list = captures();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete impl_;
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(impl_->mutex);
    return std::any_of(impl_->lines.begin(), impl_->lines.end(), [&](const Line& l) {
        return l.text.find(fragment) != std::string::npos;
    });
}

void LogCapture::clear() {
    std::lock_guard lock(impl_->mutex);
    impl_->lines.clear();
}

void LogCapture::add(LogLevel level, std::string_view text) {
    std::lock_guard lock(impl_->mutex);
    impl_->lines.push_back({level, std::string(text)});
}

void log(LogLevel level, std::string_view message) {
    switch (level) {
        case LogLevel::Debug: spdlog::debug("{}", message); break;
        case LogLevel::Info: spdlog::info("{}", message); break;
        case LogLevel::Warning: spdlog::warn("{}", message); break;
        case LogLevel::Error: spdlog::error("{}", message); break;
    }
    std::lock_guard lock(captureMutex());
    for (LogCapture* c : captures()) c->add(level, message);
}

}  // namespace engine
