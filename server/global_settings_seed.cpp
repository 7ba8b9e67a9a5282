#include "server/global_settings_seed.h"

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/content_dir.h"
#include "server/treedb/tree_db.h"

namespace server {

std::string defaultSettingsSeedFile() { return contentDir() + "/server/controller_seed.json"; }

bool seedGlobalSettings(treedb::TreeDb& db, const std::string& seedFile, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = seedFile + ": " + why;
        return false;
    };
    std::ifstream in(seedFile);
    if (!in) return fail("cannot read the settings seed");
    std::stringstream text;
    text << in.rdbuf();
    boost::system::error_code ec;
    auto seed = boost::json::parse(text.str(), ec);
    if (ec || !seed.is_object()) return fail("not a JSON object");
    // The whole file is checked before anything is written, and what is missing goes in as
    // one write: a file refused at its last key has written nothing.
    boost::json::object missing;  // "node/key" -> value
    for (const auto& [node, values] : seed.as_object()) {
        if (!values.is_object()) return fail("\"" + std::string(node) + "\" is not an object");
        auto path = treedb::Path::parse(std::string(node));
        if (!path) return fail("\"" + std::string(node) + "\" is not a valid key");
        const auto stored = db.read(*path).value;
        for (const auto& [key, value] : values.as_object()) {
            // A key with a slash would be written as another path and never found here again,
            // so it would be written anew, over the operator's value, at every start.
            auto single = treedb::Path::parse(std::string(key));
            if (!single || single->depth() != 1 || single->key() != key)
                return fail("\"" + std::string(node) + "\" has \"" + std::string(key) +
                            "\", which is not a single key");
            const bool present = stored.is_object() && stored.as_object().contains(key);
            if (!present) missing[path->child(*single).storageKey()] = value;
        }
    }
    if (missing.empty()) return true;
    auto outcome =
        db.writeAndWait(treedb::WriteRequest::update(treedb::Path(), std::move(missing)));
    if (!outcome.ok())
        return fail("writing the settings failed (nothing was written): " + outcome.message);
    return true;
}

}  // namespace server
