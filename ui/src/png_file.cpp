#include "tg/ui/png_file.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tg::ui {

bool SavePng(const Canvas& canvas, const std::string& path) {
  if (canvas.Width() <= 0 || canvas.Height() <= 0) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(canvas.Width()), png_uint_32(canvas.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t(canvas.Width()) * 3;
  for (int y = 0; y < canvas.Height(); ++y) {
    png_write_row(png, canvas.data() + size_t(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

bool DecodePngRgba(std::span<const uint8_t> png, int& width, int& height, std::vector<uint8_t>& rgba) {
  width = height = 0;
  rgba.clear();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  if (image.width == 0 || image.height == 0 || image.width > png_uint_32(kMaxPngSide) ||
      image.height > png_uint_32(kMaxPngSide)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = int(image.width);
  height = int(image.height);
  rgba = std::move(pixels);
  return true;
}

bool EncodePngRgba(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& png) {
  png.clear();
  if (!rgba || width <= 0 || height <= 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgba, 0, nullptr)) return false;
  png.resize(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr)) {
    png.clear();
    return false;
  }
  png.resize(size);
  return true;
}

}  // namespace tg::ui
