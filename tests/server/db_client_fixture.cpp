#include "db_client_fixture.h"

void DbClient::SetUp() {
    engine::Dispatcher::main().clear();
    db_ = sdk::db::Database::open({});
}

void DbClient::TearDown() {
    db_.reset();
    engine::Dispatcher::main().clear();
}

void DbClient::settle() {
    for (int i = 0; i < 3; ++i) engine_.step();
}
