/*
 * Judges a picture by decoding all of it with libjpeg and discarding the pixels. `checkJpeg` tests
 * the first bytes, then the size in the header, and only then decodes. Errors and warnings on the
 * way jump through `ErrorTrap` to a single exit that frees the decoder and reports the reason.
 */
#include "server/ranking/jpeg_check.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace ranking {

namespace {

// `base` must stay the first member: `onError` casts libjpeg's pointer to it back to the whole
// trap.
struct ErrorTrap {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    // libjpeg does not expect error_exit to return, so control leaves by the jump.
    std::longjmp(trap->jump, 1);
}

// Warnings (level -1) are corrupt data that libjpeg would paper over: refuse them too.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) onError(cinfo);
}

}  // namespace

bool checkJpeg(std::string_view bytes, const JpegLimits& limits, std::string* why, int* width,
               int* height) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8 ||
        static_cast<unsigned char>(bytes[2]) != 0xFF) {
        if (why) *why = "the picture is not a JPEG";
        return false;
    }
    jpeg_decompress_struct cinfo{};
    ErrorTrap trap;
    cinfo.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = onError;
    trap.base.emit_message = onMessage;
    // Nothing with a destructor is made or changed between setjmp and the last call that
    // may jump: the scanline buffer belongs to libjpeg's own pool.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (why) *why = std::string("the JPEG is damaged: ") + trap.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    const int w = int(cinfo.image_width), h = int(cinfo.image_height);
    // Tested before decoding starts, so an oversized picture costs no pixel work. The product is
    // taken in long long to keep it from overflowing int.
    if (w < 1 || h < 1 || w > limits.maxSide || h > limits.maxSide ||
        static_cast<long long>(w) * h > limits.maxPixels) {
        jpeg_destroy_decompress(&cinfo);
        if (why)
            *why = "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                   "; each side may be 1 to " + std::to_string(limits.maxSide);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // A single row, reused for each scanline: 640 pixels of 3 components need 1920 bytes.
    JSAMPARRAY rows =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    // Reads on to the end marker, so damage after the last row is still caught.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

}  // namespace ranking
