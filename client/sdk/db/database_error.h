#pragma once
// Errors the database reports to listeners and in faulted tasks.
#include <optional>
#include <string>

namespace sdk::db {

enum class DatabaseErrorCode {
    PermissionDenied,  // the access rules refuse it
    Unauthenticated,   // no valid sign-in token
    InvalidRequest,    // a bad path, key or value
    Disconnected,      // the stream ended and will not resume
    NetworkError,
    WriteCanceled,
    Unknown,
};

struct DatabaseError {
    DatabaseErrorCode code = DatabaseErrorCode::Unknown;
    std::string message;
};

}  // namespace sdk::db
