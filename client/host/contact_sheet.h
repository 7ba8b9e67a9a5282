#pragma once
// A contact sheet: many screenshots side by side, each scaled down under its name.
#include <string>
#include <vector>

namespace tarvolo::host {

struct SheetItem {
    std::string title;
    std::string pngPath;
};

// Writes the items as a grid of `columns` thumbnails `thumbWidth` pixels wide, in their order;
// false with *error when a picture cannot be read or the sheet cannot be written.
bool writeContactSheet(const std::vector<SheetItem>& items, const std::string& path, int columns,
                       int thumbWidth, std::string* error);

}  // namespace tarvolo::host
