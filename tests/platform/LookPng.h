// The look pictures the tests render and the goldens they are compared with:
// 32-bit BGRX pixels, top row first, stored as an opaque PNG through a
// temporary file, so a reader never sees half a picture.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline bool WriteLookPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> opaque(pixels);
  for (auto& p : opaque)
    p |= 0xFF000000;
  const std::string temporary = path + ".tmp";
  if (!png_image_write_to_file(&image, temporary.c_str(), 0, opaque.data(), 0, nullptr))
    return false;
  std::filesystem::rename(temporary, path);
  return true;
}

// Reads a PNG into BGRX words with the unused byte cleared; false when the
// file is missing or not a PNG.
inline bool ReadLookPng(const std::string& path, int* width, int* height, std::vector<std::uint32_t>* pixels)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_BGRA;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->assign(static_cast<std::size_t>(image.width) * image.height, 0);
  const bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
  for (auto& p : *pixels)
    p &= 0x00FFFFFF;
  return ok;
}
