// PNG files of GS pictures through the host's PNG library (host builds only).
#include "platform/sim/gs_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Each PSMCT32 pixel becomes three bytes in the order red, green, blue, and libpng's simplified
// API writes them to a file this function opens. The top byte of each pixel is dropped. On failure
// it returns false and, when `error` is given, stores a reason.
bool Sim_WritePng(const char* path, const std::uint32_t* pixels, int width, int height, std::string* error) {
  auto fail = [error](const char* reason) {
    if (error) *error = reason;
    return false;
  };
  if (width <= 0 || height <= 0) return fail("the picture is empty");
  // Three bytes per pixel, with the size computed in size_t: a 640 by 448 picture needs 860160
  // bytes.
  std::vector<png_byte> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; i++) {
    // Red is the low byte. For 0x80112233 this gives R 0x33, G 0x22 and B 0x11, and the 0x80 is
    // lost.
    rgb[3 * i] = static_cast<png_byte>(pixels[i]);
    rgb[3 * i + 1] = static_cast<png_byte>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<png_byte>(pixels[i] >> 16);
  }
  png_image image;
  // The simplified API needs the structure zeroed and `version` set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The file is opened here, so that a failure to open it gives the system's reason.
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return fail(std::strerror(errno));
  // errno is cleared so that a nonzero value afterwards can only come from this write.
  errno = 0;
  // A row stride of 0 tells libpng to derive each row's length from the width and PNG_FORMAT_RGB.
  int ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
  // A failed write leaves the system's reason, which says more than the library's.
  std::string reason = !ok && errno ? std::strerror(errno) : image.message;
  png_image_free(&image);
  // A failure to close counts only when the write succeeded; otherwise the write's own reason is
  // the one reported.
  if (std::fclose(file) != 0 && ok) return fail(std::strerror(errno));
  if (!ok) return fail(reason.c_str());
  return true;
}

// The file's contents are always requested as 8-bit RGBA, so libpng converts whatever the file
// holds. `pixels`, `width` and `height` are assigned only after the read succeeds.
bool Sim_ReadPng(const char* path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  // The buffer is sized after `format` is set, so it holds four bytes per pixel.
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); i++) {
    // The file's alpha byte is ignored and the top byte is forced to 0xFF. A picture written by
    // Sim_WritePng therefore reads back equal in its low 24 bits.
    pixels[i] = static_cast<std::uint32_t>(rgba[4 * i]) | static_cast<std::uint32_t>(rgba[4 * i + 1]) << 8 |
                static_cast<std::uint32_t>(rgba[4 * i + 2]) << 16 | 0xFF000000u;
  }
  return true;
}
