/*
 * Opens a database client for each test, with default options or against a server started just for
 * it. The remote path signs up a user whose uid replaces the default one. Teardown releases the
 * client before its server, and the main dispatcher is cleared at both ends.
 */
#include "db_client_fixture.h"

#include "test_support.h"

struct DbClient::Remote {
    testsupport::TempDir data;
    std::unique_ptr<server::Server> server;
};

void DbClient::SetUp() {
    engine::Dispatcher::main().clear();
    if (GetParam() == DbBackend::Local) {
        db_ = sdk::db::Database::open({});
        return;
    }
    remote_ = std::make_shared<Remote>();
    server::ServeOptions options;
    options.dataDir = remote_->data.str() + "/server";
    std::string error;
    remote_->server = server::Server::start(options, &error);
    ASSERT_TRUE(remote_->server) << error;
    auto user = testsupport::signUp(*remote_->server, "player@example.com");
    uid_ = user.uid;
    sdk::db::DatabaseOptions db;
    db.url = remote_->server->url();
    db.deviceDir = remote_->data.str() + "/device";
    db_ = sdk::db::Database::open(
        db, std::make_shared<testsupport::TestTokens>(*remote_->server, user));
}

void DbClient::TearDown() {
    db_.reset();
    if (remote_) remote_->server.reset();
    remote_.reset();
    engine::Dispatcher::main().clear();
}

void DbClient::settle() {
    if (GetParam() == DbBackend::Local) {
        for (int i = 0; i < 3; ++i) engine_.step();
        return;
    }
    // A read through the server comes back after every event the server sent before it.
    auto marker = db_->rootReference().child("Users").child(uid_).child("settle");
    // The marker is written inside the user's own record, so a listener on that whole record can
    // see it as a change.
    auto t = marker.setValueAsync(1);
    pumpUntil([&] { return t.isDone(); });
    for (int i = 0; i < 3; ++i) engine_.step();
}
