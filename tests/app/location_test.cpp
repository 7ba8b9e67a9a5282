// The main scene's location component: nothing without the player's consent,
// one printed line on a time-out or failure, and the rounded position written.
#include "app/game_controller.h"
#include "app_fixture.h"
#include "engine/device/location_service.h"

namespace tarvolo::testing {
namespace {

// Runs the main scene once for each device location setup and checks the printed line and the
// player record. The first case enters the main screen and later ones reload the scene, so the
// location component starts afresh each time. All cases share one player, so the case that writes
// a position has to come last: its latitude would stay in the record and break the absence check
// of any case after it.
class Location : public AppTest {};

TEST_F(Location, ConsentTimeOutFailureAndAFixEachEndAsTheyShould) {
    struct Case {
        const char* what;
        engine::LocationSettings settings;
        const char* line;  // "" = nothing printed
        bool written;
    };
    engine::LocationSettings off, slow, failing, fine;
    off.enabledByUser = false;
    // The 22 seconds waited below lie between the 20-second limit and this fix at 25, so the
    // time-out comes first.
    slow.initSeconds = 25;
    failing.fails = true;
    // In units of 0.0001 this is 521234.50001, which rounds to 521235 and is stored as 52.1235.
    fine.latitude = 52.123450001;  // rounds up
    // In the same units this is exactly 312.5, which goes to the even 312 and is stored as 0.0312.
    fine.longitude = 0.03125;      // exactly a half at four places: to even
    fine.altitude = 34;
    fine.horizontalAccuracy = 10;
    fine.timestamp = 1700000000;
    const Case cases[] = {
        {"no consent", off, "", false},
        {"no fix within 20 s", slow, "LocationService : Timed out", false},
        {"the fix fails", failing, "LocationService : Unable to determine device location", false},
        {"a fix", fine, "LocationService : Location: 52.123450001 0.03125 34 10 1700000000", true},
    };
    seedController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the previous case's service run before the new settings are applied.
        engine::LocationService::get().stop();
        engine::LocationService::get().configure(c.settings);
        logs.clear();
        if (!GameController::Instance) {
            enterMainScreen();
        } else {
            eng.scenes().loadScene(1);
            eng.step();
        }
        eng.advance(22);
        if (*c.line) {
            EXPECT_TRUE(logged(c.line)) << lastLines();
        }
        EXPECT_FALSE(logged("LocationService : Location") && !c.written) << lastLines();
        auto record = read("Users/" + uid());
        EXPECT_EQ(record.as_object().contains("latitude"), c.written);
        if (c.written) {
            EXPECT_EQ(record.at("latitude").to_number<double>(), 52.1235);
            EXPECT_EQ(record.at("longitude").to_number<double>(), 0.0312);
        }
    }
}

}  // namespace
}  // namespace tarvolo::testing
