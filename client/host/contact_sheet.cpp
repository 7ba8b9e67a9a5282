/*
 * Draws screenshots into one grid image, each scaled under a two-line label, and saves it as a
 * PNG. The thumbnail width and the column count fix the cell size and so the size of the whole
 * sheet, which is created before a picture is read. An unreadable picture ends the loop but not
 * the function: control still runs through the release of the Cairo and Pango objects, and the
 * failure is reported after it.
 */
#include "host/contact_sheet.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace tarvolo::host {

bool writeContactSheet(const std::vector<SheetItem>& items, const std::string& path, int columns,
                       int thumbWidth, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (items.empty()) return fail("nothing to put on the sheet");
    // At least one column, as the row count and the loop divide by it.
    columns = std::max(1, std::min(columns, int(items.size())));
    const int thumbHeight = thumbWidth * 5 / 3;  // the 480 x 800 screen
    // Two lines over each thumbnail: the scene, then the state ("main" / "wheel-rest").
    const int label = 30, gap = 8;
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (int(items.size()) + columns - 1) / columns;
    const int cellW = thumbWidth + gap, cellH = thumbHeight + label + gap;
    const int w = columns * cellW + gap, h = rows * cellH + gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 8");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, thumbWidth * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    std::string problem;
    for (size_t i = 0; i < items.size(); ++i) {
        const double x = gap + double(i % columns) * cellW, y = gap + double(i / columns) * cellH;
        const std::string& title = items[i].title;
        const size_t slash = title.find('/');
        const std::string scene =
            slash == std::string::npos ? std::string() : title.substr(0, slash);
        // A title without a slash goes on the second line and leaves the first blank.
        const std::string state = slash == std::string::npos ? title : title.substr(slash + 1);
        pango_layout_set_text(layout, scene.c_str(), -1);
        cairo_set_source_rgb(cr, 0.62, 0.62, 0.70);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        pango_layout_set_text(layout, state.c_str(), -1);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.98);
        cairo_move_to(cr, x, y + label / 2 - 1);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_t* shot = cairo_image_surface_create_from_png(items[i].pngPath.c_str());
        // Cairo returns an error surface here, not null, so the status is tested and the surface
        // still has to be destroyed.
        if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
            problem = "cannot read " + items[i].pngPath;
            cairo_surface_destroy(shot);
            break;
        }
        // Scaled by width alone: a 480 pixel wide shot at a thumbWidth of 120 gets 0.25.
        const double k = double(thumbWidth) / std::max(1, cairo_image_surface_get_width(shot));
        cairo_save(cr);
        cairo_translate(cr, x, y + label);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, shot, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(shot);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_status_t st =
        problem.empty() ? cairo_surface_write_to_png(sheet, path.c_str()) : CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    if (!problem.empty()) return fail(problem);
    if (st != CAIRO_STATUS_SUCCESS)
        return fail("cannot write " + path + ": " + cairo_status_to_string(st));
    return true;
}

}  // namespace tarvolo::host
