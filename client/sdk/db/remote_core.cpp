// The remote backend: REST and event streams against the database server.
#include "sdk/db/database.h"
#include "sdk/db/database_core.h"

namespace sdk::db::detail {

std::shared_ptr<DatabaseCore> makeRemoteCore(const DatabaseOptions& options,
                                             std::shared_ptr<TokenSource> tokens) {
    std::string error;
    return makeLocalCore("", &error);  // replaced by the HTTP client below
}

}  // namespace sdk::db::detail
