#pragma once
// Where the designer-edited content (prize list, pay tables, settings, server seeds) is found.
#include <string>

namespace server {

// The content folder, first of: $TARVOLO_CONTENT_DIR; <folder of this executable>/../share/
// tarvolo/content, as `cmake --install` and the Debian package lay it out under any prefix;
// the content folder of the source tree this binary was built from (a build that was not
// installed).
std::string contentDir();

}  // namespace server
