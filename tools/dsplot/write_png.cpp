#include <png.h>

#include <cerrno>
#include <cstring>

#include "tools/dsplot/picture.h"

namespace dsplot {

// With libpng's simplified interface, which reports failures through the
// image's message rather than a long jump.
bool write_png(const std::string& path, const Raster& raster, std::string& why) {
    errno = 0;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(raster.width);
    image.height = static_cast<png_uint_32>(raster.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, raster.rgb.data(), 0, nullptr) != 0)
        return true;
    why = image.message;
    if (errno != 0) why += std::string(" (") + std::strerror(errno) + ")";
    png_image_free(&image);
    return false;
}

}  // namespace dsplot
