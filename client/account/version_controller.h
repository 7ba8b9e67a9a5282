#pragma once
// VersionController: stops outdated installations. Each time it is enabled it
// fetches the version file; unless this application's version is one of the
// two the file names, a modal alert asks the player to update, and its button
// opens the store page and quits. A network error lets the player go on.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace tarvolo {

class VersionController : public engine::Cloneable<VersionController> {
  public:
    // The alert dialog; it carries the AlertDialog component.
    engine::Ref<engine::GameObject> alertDialog;

    // Takes the version file's address from the settings (versionFileUrl).
    VersionController();
    void onEnable() override;
    // Fetches the file at `address` and hands its body to Processjson.
    engine::Routine fetch(std::string address);
    // Shows the alert unless the application's version equals "new_version" or "old_version".
    // A body that is not a JSON object counts as a network error: printed, no alert.
    void Processjson(const std::string& jsonString);
    // Opens the store page and quits.
    void onAlertOKBtn();

    // True while a fetch is under way.
    bool isChecking() const { return fetching_.isRunning(); }
    const std::string& address() const { return versionUrl_; }
    void setAddress(std::string url) { versionUrl_ = std::move(url); }

    static inline const std::string updateMessage =
        "New version is available. Please update the app and try again.";

  private:
    std::string versionUrl_;
    engine::RoutineHandle fetching_;
};

}  // namespace tarvolo
