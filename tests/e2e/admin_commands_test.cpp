// `tarvolo admin` operator commands against `tarvolo serve`: a switch reaches a running
// client's listener, the blocked-range list stays numbered, a request is paid once, and
// the audit log says the command line did it.
#include <gtest/gtest.h>

#include <fstream>

#include "server_process.h"

namespace {
using e2e::Process;
using e2e::run;

// The test drives the program from outside: one server, a long-lived listener, and short commands
// whose printed lines are compared whole. A player, known by its device folder, writes the data,
// and the operator bo, known from the server's config, acts on it. The steps build on each other,
// and the audit check at the end expects precisely the operator changes made before it, in that
// order.
TEST(AdminCommands, SwitchesRangesAndPaymentsFromTheCommandLine) {
    e2e::TempDir dir;
    // No command line here carries the password, so it has to be in the environment before the
    // first command runs: hash-password turns it into the hash the config stores, and the operator
    // commands need it later.
    setenv("TARVOLO_ADMIN_PASSWORD", "operator-password-1", 1);
    auto hash = run({"admin", "hash-password", "--iterations", "1000"});
    ASSERT_EQ(hash.size(), 1u);
    {
        // The inner block closes the stream, and so flushes the file, before the server starts and
        // reads it.
        std::ofstream config(dir / "config.json");
        config << R"({"admin": {"operators": [{"name": "bo", "passwordHash": ")" << hash[0]
               << R"("}]}})";
    }
    // Port 0 lets the system pick a free port, so the address is known only from the line the
    // server prints.
    Process serve({"serve", "--data", dir / "data", "--port", "0", "--config", dir / "config.json",
                   "--log-level", "warn"});
    auto listening = serve.readUntil("listening on 127.0.0.1:");
    ASSERT_TRUE(listening);
    const std::string url =
        "http://127.0.0.1:" + listening->substr(std::string("listening on 127.0.0.1:").size());
    // Takes its own copy of the arguments and edits it: {"audit", "--csv"} becomes admin audit
    // --server <url> --operator bo --csv.
    auto op = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "admin");
        args.insert(args.begin() + 2, {"--server", url, "--operator", "bo"});
        return run(args);
    };

    auto signup = run({"admin", "signup", "--server", url, "--device", dir / "device", "--email",
                       "kim@example.com"});
    ASSERT_EQ(signup.size(), 1u);
    // Drops the four characters of "uid " before the id.
    const std::string uid = signup[0].substr(4);

    // A running client's listener hears the new value.
    Process listener({"admin", "listen", "--server", url, "--device", dir / "device", "--path",
                      "Controller/avgCpm", "--count", "2"});
    // Waiting for the first value proves the listener is connected before the switch changes;
    // otherwise 3.5 could be the first value it sees, and its count of two would not be reached.
    EXPECT_EQ(listener.readUntil("value "), "value 2.5");
    EXPECT_EQ(op({"switch-set", "--key", "avgCpm", "--value", "two"}),
              std::vector<std::string>{"error avgCpm takes a decimal number such as 2.5"});
    EXPECT_EQ(op({"switch-set", "--key", "avgCpm", "--value", "3.5"}),
              std::vector<std::string>{"ok avgCpm is now 3.5"});
    // The next value is 3.5, so the refused "two" never reached the listener. This is its second
    // value, which ends it.
    EXPECT_EQ(listener.readUntil("value "), "value 3.5");
    EXPECT_EQ(listener.wait(), 0);

    for (const char* range : {"203.0", "198.51.100.7", "10.4"})
        ASSERT_EQ(op({"fraud-ip-add", "--address", range}).at(0).rfind("ok ", 0), 0u) << range;
    EXPECT_EQ(op({"fraud-ip-remove", "--key", "ip_2"}),
              std::vector<std::string>{"ok 198.51.100.7 removed; 2 left"});
    // Removing the middle of three entries closes the gap: 10.4 was added third and is now ip_2.
    EXPECT_EQ(op({"fraud-ips"}),
              (std::vector<std::string>{"fraudip ip_1 203.0 read", "fraudip ip_2 10.4 read"}));

    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto asPlayer = [&](const std::string& path, const std::string& json) {
        ASSERT_EQ(run({"admin", "set", "--server", url, "--device", dir / "device", "--path", path,
                       "--json", json}),
                  std::vector<std::string>{"ok"});
    };
    asPlayer("Users/" + uid + "/email", R"("kim@example.com")");
    asPlayer("Settings/" + uid + "/paypalEmail", R"("kim.pay@example.com")");
    asPlayer("History/" + uid + "/02 Feb 2024", R"({"paymentAmount":"$10","status":"Pending"})");
    // One line draws on all three writes: day and amount from History, then the address from Users
    // and the PayPal one from Settings.
    EXPECT_EQ(op({"cashouts"}),
              std::vector<std::string>{"pending " + uid +
                                       " 02 Feb 2024 $10 kim@example.com kim.pay@example.com"});
    EXPECT_EQ(op({"pay", "--uid", uid, "--day", "02 Feb 2024", "--note", "batch 7"}),
              std::vector<std::string>{"ok Marked Paid: $10 for kim@example.com"});
    auto again = op({"reject", "--uid", uid, "--day", "02 Feb 2024"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], "error This request was already settled: Paid by bo");
    EXPECT_TRUE(op({"cashouts"}).empty());

    auto audit = op({"audit", "--csv"});
    std::vector<std::string> actions;
    // Row 0 holds the column names. With no rows at all, actions stays empty and the last
    // comparison fails.
    for (size_t i = 1; i < audit.size(); ++i) {
        // id,at,operator,channel,action,...
        std::vector<std::string> cells;
        std::string cell;
        for (char c : audit[i]) {
            // Splits at every comma, quoted or not, so the first five columns must hold none; a
            // comma further right only adds cells, which the size check allows.
            if (c == ',') {
                cells.push_back(cell);
                cell.clear();
            } else if (c != '\r') {
                cell += c;
            }
        }
        cells.push_back(cell);
        ASSERT_GE(cells.size(), 7u) << audit[i];
        EXPECT_EQ(cells[2], "bo");
        EXPECT_EQ(cells[3], "cli");
        actions.push_back(cells[4]);
    }
    // Refused commands and plain listings leave no row, while the export lists itself last.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"switch.set", "fraudip.add", "fraudip.add", "fraudip.add",
                                        "fraudip.remove", "cashout.paid", "audit.export"}));
    serve.signal(SIGTERM);
    EXPECT_EQ(serve.wait(), 0);
}

}  // namespace
