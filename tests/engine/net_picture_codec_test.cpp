// PNG and JPEG codecs: round trips and damaged data reported, not crashed on.
#include <gtest/gtest.h>

#include "engine/net/picture_codec.h"

using namespace engine::net;

namespace {

TEST(PictureCodec, RoundTripsAndRejectsDamagedData) {
    // Six pixels of four bytes each, with several alpha values, so a PNG that lost or altered
    // transparency would not compare equal.
    Picture p{3, 2, {255, 0, 0, 255, 0,   255, 0,  128, 0, 0, 255, 0,
                     9,   9, 9, 9,   200, 100, 50, 255, 1, 2, 3,   4}};
    auto png = encodePng(p);
    auto back = decodePicture(std::string(png.begin(), png.end()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);

    // JPEG is lossy, so only the size is compared.
    auto jpeg = encodeJpeg(p, 90);
    auto fromJpeg = decodePicture(std::string(jpeg.begin(), jpeg.end()));
    ASSERT_TRUE(fromJpeg.has_value());
    EXPECT_EQ(fromJpeg->width, 3);
    EXPECT_EQ(fromJpeg->height, 2);

    // The leading bytes choose the decoder, so the last two cases get past detection and fail
    // inside it. The prefix of the error tells which one refused them.
    struct Case {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"", "no picture data"},
        {"GIF89a....", "not a PNG or JPEG picture"},
        {std::string("\xFF\xD8\xFF\x01 not really", 15), "JPEG: "},
        {std::string(png.begin(), png.begin() + 40), "PNG: "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decodePicture(c.bytes, &error).has_value());
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    EXPECT_TRUE(encodePng(Picture{}).empty());
    // A 2 by 2 picture needs 16 bytes, and this one has 3.
    EXPECT_TRUE(encodeJpeg(Picture{2, 2, {1, 2, 3}}).empty()) << "a size mismatch is refused";
}

}  // namespace
