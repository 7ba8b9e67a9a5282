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

// Ends the error of a write task that answered its caller while the server was away: the
// write itself is kept and sent when the server is back, so it is not refused.
inline constexpr const char* kWriteKeptSuffix = " (the change is kept and sent when it is back)";
// True for such an error (the write may still land; the caller must not undo it).
inline bool isWriteKeptForLater(const std::string& error) {
    const std::string suffix = kWriteKeptSuffix;
    return error.size() >= suffix.size() &&
           error.compare(error.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace sdk::db
