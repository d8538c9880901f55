// Images in markup: files, masks, effects, cells, and sources that must not
// be opened or cannot be read.
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/Gdi.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A bottom-up 24-bit BMP file of the given pixels, listed top row first.
void WriteBmp(const std::string& path, int w, int h, const std::vector<COLORREF>& pixels)
{
  const int stride = (w * 3 + 3) & ~3;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * h);
  std::vector<std::uint8_t> file(54 + imageSize, 0);
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  file[26] = 1;
  file[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = pixels[static_cast<size_t>((h - 1 - y) * w + x)];
      std::uint8_t* p = &file[54 + static_cast<size_t>(y * stride + x * 3)];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

struct Page {
  Page()
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 128, 64);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 128, 64};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Page()
  {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

class HtmlImage : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }
  test_support::TempFolder folder_{"html-image"};
};

TEST_F(HtmlImage, MaskedGreyBitmapFromAFileKeepsTheNameAsWritten)
{
  // Left pixel the mask colour, right one green; the file name has capitals.
  const std::string file = Path("Logo.BMP");
  WriteBmp(file, 2, 1, {RGB(255, 0, 0), RGB(0, 200, 0)});
  Page page;
  CHtmlDrawer drawer;
  const std::string text = "<bmp file=" + file + " mask=red style=g>";
  const SIZE size = drawer.Measure(page.dc, text.c_str());
  EXPECT_EQ(size.cx, 2 + 2);
  drawer.Draw(page.dc, text.c_str(), RECT{0, 0, 128, 64});
  // One line as high as the picture: the image's top is the line's.
  EXPECT_EQ(GetPixel(page.dc, 0, 0), RGB(10, 20, 30));
  const int grey = (587 * 200) / 1000;
  EXPECT_EQ(GetPixel(page.dc, 1, 0), RGB(grey, grey, grey));

  // Percentages of the natural size; a shadow widens the box.
  EXPECT_EQ(drawer.Measure(page.dc, ("<bmp file=" + file + " width=200% height=300%>").c_str()).cx, 4 + 2);
  EXPECT_EQ(drawer.Measure(page.dc, ("<bmp file=" + file + " hotstyle=s>").c_str()).cx, 2 + 4 + 2);
}

TEST_F(HtmlImage, UnreadableSourcesTakeNoRoom)
{
  const std::string strip = Path("strip.bmp");
  WriteBmp(strip, 4, 2, std::vector<COLORREF>(8, RGB(1, 2, 3)));
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Page page;
  CHtmlDrawer drawer;
  const SIZE empty = drawer.Measure(page.dc, "");
  const std::string cases[] = {
      "<bmp file=" + fifo + ">",
      "<bmp file=" + folder_.Path().string() + ">",
      "<png file=" + Path("missing.png") + ">",
      "<ilst file=" + strip + " cx=0 cy=2>",
      "<ilst file=" + strip + " cx=2 cy=0>",
      "<ilst file=" + strip + " cx=2 cy=2 index=2>",
      "<bmp iddll=1 srcdll=libc.so.6>",
      "<icon handle=12345>",
      "<bmp file=" + strip + " width=0>",
  };
  for (const std::string& text : cases) {
    const SIZE size = drawer.Measure(page.dc, text.c_str());
    drawer.Draw(page.dc, text.c_str(), RECT{0, 0, 128, 64});
    EXPECT_EQ(size.cx, empty.cx) << text;
  }
  // A cell that exists takes its room.
  EXPECT_EQ(drawer.Measure(page.dc, ("<ilst file=" + strip + " cx=2 cy=2 index=1>").c_str()).cx, 2 + 2);
  // A picture too large to paint keeps its room.
  EXPECT_EQ(drawer.Measure(page.dc, ("<bmp file=" + strip + " width=5000px>").c_str()).cx, 5000 + 2);
}

TEST_F(HtmlImage, PngGoesThroughTheLoaderAndFailuresDrawNothing)
{
  static int calls = 0;
  HtmlDrawerServices services;
  services.loadPng = [](unsigned id, const char* file) -> HBITMAP {
    ++calls;
    if (id != 7 && (file == nullptr || std::string(file).find("ok.png") == std::string::npos))
      return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    DeleteDC(dc);
    return bitmap;
  };
  SetHtmlDrawerServices(services);
  const std::string good = Path("ok.png");
  std::ofstream(good) << "x";
  Page page;
  CHtmlDrawer drawer;
  EXPECT_EQ(drawer.Measure(page.dc, "<png idres=7>").cx, 3 + 2);
  EXPECT_EQ(drawer.Measure(page.dc, ("<png file=" + good + ">").c_str()).cx, 3 + 2);
  // A file that is not there is never handed to the loader.
  const int before = calls;
  EXPECT_EQ(drawer.Measure(page.dc, ("<png file=" + Path("none.png") + ">").c_str()).cx, 2);
  EXPECT_EQ(calls, before);
  SetHtmlDrawerServices(HtmlDrawerServices{});
}

// The program's own loader: a PNG file laid over the button face, its
// transparent pixels showing the face; a file it cannot read gives nothing.
TEST_F(HtmlImage, TheProgramsLoaderLaysAPngOverTheButtonFace)
{
  EXPECT_EQ(HtmlDrawerServices{}.loadPng, &LoadPngOverButtonFace);
  // The blend tables the program builds at start.
  ASSERT_EQ(InitImagingLibrary(), 0);
  Image picture = imaging_test::MakeImage(PixelFormat::Bgra32, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 255;
    p[3] = x == 0 ? 255 : 0;
  });
  const std::string png = Path("two.png");
  ASSERT_EQ(SavePngFile(nullptr, png.c_str(), picture, false).GetCode(), 0u);
  HBITMAP bitmap = LoadPngOverButtonFace(0, png.c_str());
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), GetSysColor(COLOR_BTNFACE));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);

  std::ofstream(Path("bad.png")) << "not a picture";
  EXPECT_EQ(LoadPngOverButtonFace(0, Path("bad.png").c_str()), nullptr);
  EXPECT_EQ(LoadPngOverButtonFace(0, Path("none.png").c_str()), nullptr);

  // Through the drawer: the picture takes its room.
  Page page;
  CHtmlDrawer drawer;
  EXPECT_EQ(drawer.Measure(page.dc, ("<png file=" + png + ">").c_str()).cx, 2 + 2);
}

} // namespace
