#pragma once
// Database: the main scene's start-up load (player record and server
// switches into memory, online mark, app details, live listeners, network
// identity lookup, wait panel down) and the two small writers of the settings
// and rating dialogs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "sdk/db/data_snapshot.h"
#include "sdk/db/database_reference.h"

namespace engine {
class GameObject;
}

namespace tarvolo {

class GameController;

class Database : public std::enable_shared_from_this<Database> {
  public:
    // Runs the start-up load on the main screen controller; the task ends when
    // the wait panel is down, or faulted at the first step that failed (no later step runs).
    engine::Task<void> getInitValues();
    // After a failed load: the record was read but a balance in it is not a number (as opposed
    // to a read that did not reach the database).
    bool recordUnreadable() const { return recordUnreadable_; }

    // Saves the PayPal e-mail into Settings/<uid>, then hides the loading panel.
    static engine::Task<void> saveSettings(const std::string& email,
                                           engine::Ref<engine::GameObject> loadingPanel);
    // Writes the player's rating, fire-and-forget.
    static void saveRating(std::int32_t rating);

    // Removes every listener a start-up load registered (a new main-screen
    // start or a retry calls this first, so listeners never pile up).
    static void removeStartupListeners();
    // How many start-up listeners are registered now.
    static size_t startupListenerCount();

  private:
    engine::Routine load(std::shared_ptr<Database> self, engine::TaskSource<void> done);
    sdk::db::DataSnapshot userSnapshot_;
    sdk::db::DataSnapshot controllerSnapshot_;
    bool recordUnreadable_ = false;
};

}  // namespace tarvolo
