#pragma once
// A strict reader of multipart/form-data bodies: every part must be whole, the closing
// delimiter must be there, and a part's headers must name it. A body that is cut short
// or otherwise malformed is refused as a whole.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ranking {

struct FormPart {
    std::string name;
    std::string fileName;  // "" for a plain field
    bool isFile = false;
    std::string contentType;
    std::string_view body;  // points into the request body
};

// The parts of `body` sent with the Content-Type `contentType`; nullopt with *error when
// the type is not multipart/form-data with a boundary or the body is malformed.
std::optional<std::vector<FormPart>> parseMultipartForm(std::string_view contentType,
                                                        std::string_view body, std::string* error);

}  // namespace ranking
