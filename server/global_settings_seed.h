#pragma once
// The game's global settings on a new server: on start, every top-level node
// of the seed file ("Controller", "FraudIps") that the database lacks, and
// every key of such a node that it lacks, is written from the file. Values an
// operator has set are never overwritten.
#include <string>

namespace treedb {
class TreeDb;
}

namespace server {

// The seed file shipped with the game: $TARVOLO_CONTENT_DIR/server/controller_seed.json,
// else the source tree's content/server/controller_seed.json.
std::string defaultSettingsSeedFile();

// Writes what the database lacks, in one write once the whole file is checked; false with
// *error (naming the file and the node or key) when the file is unreadable, not a JSON object
// of objects, or the write is refused, and then nothing was written.
bool seedGlobalSettings(treedb::TreeDb& db, const std::string& seedFile, std::string* error);

}  // namespace server
