// The single-device rule across processes: two `tarvolo play` devices signed in
// to one account against one `tarvolo serve`; the first shows its login-error
// dialog once the second has signed in.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_process.h"

namespace {

const char* kFirstDevice = R"(wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser 300
type Canvas/AccountChooser/Card/Create/Email ana@example.com
type Canvas/AccountChooser/Card/Create/Name Ana
tap Canvas/AccountChooser/Card/Create/CreateButton
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-inactive Canvas/Dialogs/LoginErrorDialog
wait-active Canvas/Dialogs/LoginErrorDialog 3000
)";

const char* kSecondDevice = R"(wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser/Card/Choose/List/Account0 300
tap Canvas/AccountChooser/Card/Choose/List/Account0
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
advance 2
expect-inactive Canvas/Dialogs/LoginErrorDialog
)";

TEST(AppTwoDevices, TheFirstDeviceShowsItsLoginErrorWhenTheSameAccountSignsInOnTheSecond) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string phone = tmp / "phone";
    appe2e::Child a({"play", "--headless", "--server", serve.url(), "--profile", phone, "--script",
                     tmp.write("first.txt", kFirstDevice)},
                    {appe2e::kServeWebClient});
    // The first device is on its main screen once its start-up load is done.
    ASSERT_TRUE(a.readUntil("start-up load done").has_value()) << a.output();

    // The player adds the same Google account to a tablet.
    const std::string tablet = tmp / "tablet";
    std::filesystem::create_directories(tablet + "/services");
    std::filesystem::copy_file(phone + "/services/google-accounts.json",
                               tablet + "/services/google-accounts.json");
    appe2e::Child b({"play", "--headless", "--server", serve.url(), "--profile", tablet, "--script",
                     tmp.write("second.txt", kSecondDevice)},
                    {appe2e::kServeWebClient});
    EXPECT_EQ(b.finish(), 0) << b.output();
    EXPECT_EQ(a.finish(), 0) << a.output();
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
