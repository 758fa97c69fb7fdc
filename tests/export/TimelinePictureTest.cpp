#include "export/TimelinePicture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace vorlane {
namespace {

// The picture at its natural height, as 32-bit pixels.
struct Picture {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        nullptr, cairo_surface_destroy};
    int width = 0;
    int height = 0;

    std::uint32_t At(int x, int y) const {
        const auto* row =
            cairo_image_surface_get_data(surface.get()) +
            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
};

Picture Draw(const Timeline& timeline, int width) {
    Picture picture;
    picture.width = width;
    picture.height = TimelineNaturalHeight(timeline, width);
    picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, picture.height));
    cairo_t* cr = cairo_create(picture.surface.get());
    DrawTimeline(cr, timeline, {0, 1000}, width, picture.height);
    cairo_destroy(cr);
    cairo_surface_flush(picture.surface.get());
    return picture;
}

// However narrow the picture, the legend keeps within it: nothing is drawn in
// the margin at the right or along the bottom edge, where a cut entry would be.
TEST(TimelinePictureTest, TheLegendFitsAnyWidth) {
    const Timeline timeline;
    for (const int width : {260, 400, 800, 1000}) {
        const auto picture = Draw(timeline, width);
        constexpr std::uint32_t kWhite = 0xFFFFFF;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = width - 4; x < width; ++x) {
                ASSERT_EQ(picture.At(x, y) & kWhite, kWhite)
                    << width << " wide, at " << x << ',' << y;
            }
        }
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(picture.At(x, picture.height - 1) & kWhite, kWhite)
                << width << " wide, at " << x << " of the last row";
        }
    }
}

} // namespace
} // namespace vorlane
