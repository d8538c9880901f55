// The floor under the batch chain: what libjpeg-turbo alone takes to decode
// each photograph and encode a picture of the chain's output size, with
// buffers reused from picture to picture and no image work in between. The
// chain can only approach this; bench/compare prints ours as a multiple of it.
//
//   jpeg_floor_cli OUTPUT_FOLDER WIDTH HEIGHT INPUT.jpg...
//       decodes every input whole (the library's default settings, as our
//       loader) and writes the top-left WIDTH x HEIGHT of it (clamped to the
//       picture) as OUTPUT_FOLDER/<input name>.jpg at quality 85 with
//       standard Huffman tables, as our save command does. Prints the
//       seconds the loop took to standard output.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Failure {
  jpeg_error_mgr library;
  std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr object)
{
  (*object->err->output_message)(object);
  std::longjmp(reinterpret_cast<Failure*>(object->err)->jump, 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Decodes into `pixels` (grown when needed) as B, G, R rows; false on failure.
[[gnu::noinline]] bool Decode(std::FILE* file, std::vector<JSAMPLE>& pixels, int& width, int& height)
{
  jpeg_decompress_struct d{};
  Failure failure;
  d.err = jpeg_std_error(&failure.library);
  failure.library.error_exit = Fail;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, file);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  width = static_cast<int>(d.output_width);
  height = static_cast<int>(d.output_height);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  if (pixels.size() < stride * static_cast<std::size_t>(height))
    pixels.resize(stride * static_cast<std::size_t>(height));
  JSAMPROW rows[16];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION first = d.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, d.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = pixels.data() + (first + i) * stride;
    jpeg_read_scanlines(&d, rows, count);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

[[gnu::noinline]] bool Encode(std::FILE* file, const std::vector<JSAMPLE>& pixels, int stride, int width, int height)
{
  jpeg_compress_struct c{};
  Failure failure;
  c.err = jpeg_std_error(&failure.library);
  failure.library.error_exit = Fail;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  JSAMPROW rows[16];
  while (c.next_scanline < c.image_height) {
    const JDIMENSION first = c.next_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, c.image_height - first);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(pixels.data()) + (first + i) * static_cast<std::size_t>(stride);
    jpeg_write_scanlines(&c, rows, count);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 5) {
    std::fprintf(stderr, "usage: jpeg_floor_cli OUTPUT_FOLDER WIDTH HEIGHT INPUT.jpg...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int wantWidth = std::atoi(argv[2]);
  const int wantHeight = std::atoi(argv[3]);
  std::vector<JSAMPLE> pixels;
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 4; i < argc; ++i) {
    int width = 0;
    int height = 0;
    const File in(std::fopen(argv[i], "rb"));
    if (!in || !Decode(in.get(), pixels, width, height)) {
      std::fprintf(stderr, "jpeg_floor_cli: cannot decode %s\n", argv[i]);
      ++failed;
      continue;
    }
    const std::string target = (folder / std::filesystem::path(argv[i]).filename()).replace_extension(".jpg");
    const File out(std::fopen(target.c_str(), "wb"));
    if (!out || !Encode(out.get(), pixels, width * 3, std::min(width, wantWidth), std::min(height, wantHeight))) {
      std::fprintf(stderr, "jpeg_floor_cli: cannot write %s\n", target.c_str());
      ++failed;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.4f\n", took.count());
  return failed ? 1 : 0;
}
