// A returning player on a new device, across processes against one `tarvolo serve`: the
// tablet adds the account by its e-mail address and password ("use another account"), sees
// the balances the server holds, and every refusal on the way says why; the phone, signed in
// to the same account, then shows its login-error dialog (one device at a time).
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_process.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* kPhone = R"(wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser 300
type Canvas/AccountChooser/Card/Create/Email ana@example.com
type Canvas/AccountChooser/Card/Create/Name Ana
type Canvas/AccountChooser/Card/Create/Password correct horse
tap Canvas/AccountChooser/Card/Create/CreateButton
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-inactive Canvas/Dialogs/LoginErrorDialog
wait-active Canvas/Dialogs/LoginErrorDialog 3000
expect-text Canvas/Dialogs/LoginErrorDialog/Card/Title "Signed in elsewhere"
)";

const char* kTablet = R"(wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser/Card/Create 300
# The e-mail address has an account already.
type Canvas/AccountChooser/Card/Create/Email ana@example.com
type Canvas/AccountChooser/Card/Create/Name Ana
type Canvas/AccountChooser/Card/Create/Password another one
tap Canvas/AccountChooser/Card/Create/CreateButton
wait-text Canvas/AccountChooser/Card/Create/Error "An account with this e-mail address exists: choose \"I have an account\" to sign in to it." 300
expect-active Canvas/AccountChooser/Card/Create
# No account has this one.
tap Canvas/AccountChooser/Card/Create/UseExisting
type Canvas/AccountChooser/Card/Existing/Email bo@example.com
type Canvas/AccountChooser/Card/Existing/Password correct horse
tap Canvas/AccountChooser/Card/Existing/SignInButton
wait-text Canvas/AccountChooser/Card/Existing/Error "No account uses this e-mail address." 300
tap Canvas/AccountChooser/Card/CancelButton
wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser/Card/Create 300
tap Canvas/AccountChooser/Card/Create/UseExisting
# A wrong password, then the right one (the e-mail address stays in the form).
type Canvas/AccountChooser/Card/Existing/Email ana@example.com
type Canvas/AccountChooser/Card/Existing/Password wrong horse
tap Canvas/AccountChooser/Card/Existing/SignInButton
wait-text Canvas/AccountChooser/Card/Existing/Error "The password is wrong." 300
expect-text Canvas/AccountChooser/Card/Existing/Email/Text ana@example.com
type Canvas/AccountChooser/Card/Existing/Password correct horse
tap Canvas/AccountChooser/Card/Existing/SignInButton
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-text Canvas/Counters/Tokens/Value 10000
expect-text Canvas/Counters/Spins/Value 0
advance 2
expect-inactive Canvas/Dialogs/LoginErrorDialog
)";

TEST(AppTwoDevices, ANewDeviceAddsTheAccountByPasswordAndTheFirstDeviceShowsItsLoginError) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string phone = tmp / "phone";
    appe2e::Child a({"play", "--headless", "--server", serve.url(), "--profile", phone, "--script",
                     tmp.write("phone.txt", kPhone)},
                    {appe2e::kServeWebClient});
    // The phone is on its main screen once its start-up load is done.
    ASSERT_TRUE(a.readUntil("start-up load done").has_value()) << a.output();
    // The account's balances on the server, as an earlier device left them.
    auto signedIn = boost::json::parse(readFile(phone + "/services/signed-in-user.json"));
    const std::string uid(signedIn.at("uid").as_string());
    ASSERT_EQ(uid.size(), 28u);
    appe2e::Child update({"admin", "update", "--server", serve.url(), "--device",
                          phone + "/services", "--path", "Users/" + uid, "--json",
                          R"({"tokens":10000,"spins":0})"});
    ASSERT_TRUE(update.readUntil("ok").has_value()) << update.output();
    update.finish();

    // The player's new tablet knows no account.
    const std::string tablet = tmp / "tablet";
    appe2e::Child b({"play", "--headless", "--server", serve.url(), "--profile", tablet, "--script",
                     tmp.write("tablet.txt", kTablet)},
                    {appe2e::kServeWebClient});
    EXPECT_EQ(b.finish(), 0) << b.output();
    EXPECT_EQ(a.finish(), 0) << a.output();
    EXPECT_EQ(serve.stop(), 0);

    // The tablet keeps a secret of its own for the account, never the password.
    const std::string kept = readFile(tablet + "/services/google-accounts.json");
    EXPECT_NE(kept.find("ana@example.com"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("correct horse"), std::string::npos);
}

}  // namespace
