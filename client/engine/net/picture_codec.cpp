#include "engine/net/picture_codec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine::net {

namespace {

bool isPng(std::string_view b) {
    return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJpeg(std::string_view b) {
    return b.size() >= 3 && (unsigned char)b[0] == 0xFF && (unsigned char)b[1] == 0xD8 &&
           (unsigned char)b[2] == 0xFF;
}

std::optional<Picture> decodePng(std::string_view bytes, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("PNG: ") + image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Picture out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

[[gnu::noinline]] void allocate(Picture* out, int width, int height) {
    out->width = width;
    out->height = height;
    out->rgba.resize(size_t(width) * height * 4);
}

// libjpeg reports errors by longjmp, so the functions that call it hold no
// C++ objects of their own: everything lives behind the pointers passed in.
[[gnu::noinline]] bool runDecompress(jpeg_decompress_struct* cinfo, JpegError* err,
                                     const unsigned char* data, unsigned long size, Picture* out) {
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    allocate(out, int(cinfo->output_width), int(cinfo->output_height));
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->rgba.data() + size_t(cinfo->output_scanline) * cinfo->output_width * 4;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

[[gnu::noinline]] bool runCompress(jpeg_compress_struct* cinfo, JpegError* err,
                                   const Picture* picture, int quality, unsigned char** buffer,
                                   unsigned long* size) {
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = JDIMENSION(picture->width);
    cinfo->image_height = JDIMENSION(picture->height);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture->rgba.data() +
                                            size_t(cinfo->next_scanline) * picture->width * 4);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

std::optional<Picture> decodeJpeg(std::string_view bytes, std::string& error) {
    auto cinfo = std::make_unique<jpeg_decompress_struct>();
    auto err = std::make_unique<JpegError>();
    Picture out;
    cinfo->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpegFail;
    err->mgr.emit_message = jpegQuiet;
    if (!runDecompress(cinfo.get(), err.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       (unsigned long)bytes.size(), &out)) {
        error = std::string("JPEG: ") + err->message;
        return std::nullopt;
    }
    return out;
}

bool wellFormed(const Picture& p) {
    return p.width > 0 && p.height > 0 && p.rgba.size() == size_t(p.width) * p.height * 4;
}

}  // namespace

std::optional<Picture> decodePicture(std::string_view bytes, std::string* error) {
    std::string why;
    std::optional<Picture> p;
    if (isPng(bytes))
        p = decodePng(bytes, why);
    else if (isJpeg(bytes))
        p = decodeJpeg(bytes, why);
    else
        why = bytes.empty() ? "no picture data" : "not a PNG or JPEG picture";
    if (!p && error) *error = why;
    return p;
}

std::vector<std::uint8_t> encodePng(const Picture& picture) {
    if (!wellFormed(picture)) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality) {
    if (!wellFormed(picture)) return {};
    auto cinfo = std::make_unique<jpeg_compress_struct>();
    auto err = std::make_unique<JpegError>();
    cinfo->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpegFail;
    err->mgr.emit_message = jpegQuiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok =
        runCompress(cinfo.get(), err.get(), &picture, std::clamp(quality, 1, 100), &buffer, &size);
    std::vector<std::uint8_t> out;
    if (ok) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace engine::net
