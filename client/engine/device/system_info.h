#pragma once
// What the device says about itself: operating system, model, language and a
// unique identifier generated once and kept in the device profile (so it
// survives restarts and a deleteAll() of the preferences).
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

class Engine;

class SystemInfo {
  public:
    explicit SystemInfo(Engine& engine);

    // The current engine's system info.
    static SystemInfo& get();

    // E.g. "Linux 6.1 Debian GNU/Linux 12 (bookworm)": kernel name and release, then the
    // distribution.
    std::string operatingSystem() const;
    // The machine's vendor and product name, else its architecture.
    std::string deviceModel() const;
    // The system language's English name ("English", "German"), from LANG/LC_ALL.
    std::string systemLanguage() const;
    // 32 lower-case hexadecimal digits, created at the first call for a profile.
    std::string deviceUniqueIdentifier();

    // Overrides for tests and for hosts that pretend to be another device.
    void setOperatingSystem(std::string text) { os_ = std::move(text); }
    void setDeviceModel(std::string text) { model_ = std::move(text); }
    void setSystemLanguage(std::string text) { language_ = std::move(text); }

  private:
    Engine& engine_;
    std::optional<std::string> os_, model_, language_;
    std::string id_;
    std::uint64_t idGeneration_ = 0;
};

}  // namespace engine
