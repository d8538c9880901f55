/*
 * Lets the user pick a colour, or asks an installed handler for one instead. ChooseColor keeps a
 * Chooser on its stack for the length of the modal loop, and the dialog finds it through a window
 * property. Mouse input goes through OnButtonDown and Track, typing through OnEdit; both end in
 * ChooseRgb or ChooseHsl, which set the RGB and HSL forms together and call ShowColour to refresh
 * the edits and invalidate the window. Paint then draws everything from the Chooser. The handler
 * is shared between threads and guarded by a mutex.
 */
#include "platform/win/ColorDialog.h"

#include "platform/base/DibHeaders.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/DialogControls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalOwner.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace win {

// Splits the hue circle into six sectors of 60 degrees: one channel gets the full chroma, a
// neighbour gets `second`, the third gets 0, and `m` then lifts all three to the wanted lightness.
// Hue 30, saturation 240, lightness 120 gives h 0.5, chroma 1, second 0.5 and m 0, so RGB 255,
// 128, 0.
COLORREF HslToRgb(const Hsl& hsl)
{
  // The double remainder brings negative hues into range as well: -30 becomes 330, which is 5.5
  // sectors.
  const double h = ((hsl.hue % 360) + 360) % 360 / 60.0;
  const double s = std::clamp(hsl.saturation, 0, kHslTop) / double(kHslTop);
  const double l = std::clamp(hsl.lightness, 0, kHslTop) / double(kHslTop);
  const double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
  const double second = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
  case 0:
    r = chroma;
    g = second;
    break;
  case 1:
    r = second;
    g = chroma;
    break;
  case 2:
    g = chroma;
    b = second;
    break;
  case 3:
    g = second;
    b = chroma;
    break;
  case 4:
    r = second;
    b = chroma;
    break;
  default:
    r = chroma;
    b = second;
    break;
  }
  const double m = l - chroma / 2.0;
  auto channel = [m](double v) { return static_cast<BYTE>(std::clamp(std::lround((v + m) * 255.0), 0L, 255L)); };
  return RGB(channel(r), channel(g), channel(b));
}

// The reverse of HslToRgb, rounded to whole steps, so a round trip may differ slightly. RGB 255,
// 128, 0 has high 255 and low 0, which gives lightness 120, saturation 240 and hue 30.
Hsl RgbToHsl(COLORREF colour, int hueIfGrey)
{
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int high = std::max({r, g, b});
  const int low = std::min({r, g, b});
  const double l = (high + low) / 510.0;
  Hsl hsl{hueIfGrey, 0, static_cast<int>(std::lround(l * kHslTop))};
  // Leaving here also keeps the divisions below from dividing by zero: with two different
  // channels, delta is above 0 and l lies strictly between 0 and 1.
  if (high == low)
    return hsl;
  const double delta = (high - low) / 255.0;
  hsl.saturation = static_cast<int>(std::lround(delta / (1.0 - std::fabs(2.0 * l - 1.0)) * kHslTop));
  hsl.saturation = std::clamp(hsl.saturation, 0, kHslTop);
  double h;
  if (high == r)
    h = std::fmod((g - b) / 255.0 / delta, 6.0);
  else if (high == g)
    h = (b - r) / 255.0 / delta + 2.0;
  else
    h = (r - g) / 255.0 / delta + 4.0;
  // With red highest and blue above green, h is negative: RGB 255, 0, 128 gives -30, wrapped to
  // 330.
  hsl.hue = (static_cast<int>(std::lround(h * 60.0)) % 360 + 360) % 360;
  return hsl;
}

std::optional<COLORREF> ParseHtmlColour(const char* text)
{
  if (!text)
    return std::nullopt;
  if (*text == '#')
    ++text;
  int digits[6];
  // The terminator is no hexadecimal digit, so a text that is too short returns from inside the
  // loop and is not read past its end.
  for (int i = 0; i < 6; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      digits[i] = c - '0';
    else if (c >= 'a' && c <= 'f')
      digits[i] = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digits[i] = c - 'A' + 10;
    else
      return std::nullopt;
  }
  // Anything after the sixth digit rejects the whole text, trailing spaces included.
  if (text[6] != '\0')
    return std::nullopt;
  return RGB(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
}

} // namespace win

namespace {

constexpr const char kCaption[] = "Choose Color";

// Control ids.
constexpr int kRedId = 701;
// No edit may have id 0: ShowColour and ChooseRgb take 0 to mean that the user is typing in none
// of them.
constexpr int kGreenId = 702;
constexpr int kBlueId = 703;
constexpr int kHtmlId = 704;
constexpr int kLabelId = 0xFFFF;

// The layout, in client pixels.
constexpr int kMargin = 12;
constexpr int kColumns = 8;
constexpr int kRows = 6;
constexpr int kSwatchWidth = 22;
constexpr int kSwatchHeight = 18;
constexpr int kSwatchPitchX = 26;
constexpr int kSwatchPitchY = 22;
// The last column has no gap after it, so the 4 pixels between swatches come off: 8 * 26 - 4 =
// 204. The height works the same way.
constexpr int kGridWidth = kColumns * kSwatchPitchX - 4;
constexpr int kGridHeight = kRows * kSwatchPitchY - 4;
constexpr RECT kGrid{kMargin, 32, kMargin + kGridWidth, 32 + kGridHeight};
constexpr RECT kNewSwatch{kMargin, 194, kMargin + 94, 244};
constexpr RECT kOldSwatch{kMargin + 106, 194, kMargin + 200, 244};
constexpr RECT kField{236, 32, 236 + 192, 32 + 160};
// As tall as the field, both running from 32 to 192, so the two line up side by side.
constexpr RECT kBar{440, 32, 454, 192};
constexpr int kClientWidth = 476;
constexpr int kEditTop = 204;
constexpr int kEditHeight = 21;
constexpr int kEditPitch = 26;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Two pitches and one edit height reach the bottom of the third edit row: 204 + 52 + 21, and 16
// more for the gap, puts the buttons at 293.
constexpr int kButtonsTop = kEditTop + 2 * kEditPitch + kEditHeight + 16;
constexpr int kClientHeight = kButtonsTop + kButtonHeight + kMargin;

std::mutex& HandlerLock()
{
  static std::mutex lock;
  return lock;
}
// Call it only with HandlerLock held: the reference is to the one handler that all threads share.
ColorDialogHandler& Handler()
{
  static ColorDialogHandler handler;
  return handler;
}

// Six rows of eight: five rows of hues from light to dark, then greys.
const std::vector<COLORREF>& BasicColours()
{
  // Built once, on first use. The order is row by row, which SwatchRect relies on to turn an index
  // into a place.
  static const std::vector<COLORREF> colours = [] {
    // One hue for each column; the hue of 0 in kShades is a placeholder that the loop replaces.
    constexpr int kHues[kColumns] = {0, 30, 60, 120, 180, 210, 240, 300};
    constexpr win::Hsl kShades[kRows - 1] = {{0, 240, 196}, {0, 240, 150}, {0, 240, 120}, {0, 240, 83}, {0, 240, 49}};
    std::vector<COLORREF> out;
    for (const win::Hsl& shade : kShades)
      for (int hue : kHues)
        out.push_back(win::HslToRgb({hue, shade.saturation, shade.lightness}));
    for (int i = 0; i < kColumns; ++i) {
      // Dividing by 7 makes the eight greys run from 0 to exactly 255: 0, 36, 72 and so on.
      const BYTE grey = static_cast<BYTE>(i * 255 / (kColumns - 1));
      out.push_back(RGB(grey, grey, grey));
    }
    return out;
  }();
  return colours;
}

// Index 10 is column 2 of row 1, so its left is 12 + 2 * 26 = 64 and its top 32 + 22 = 54.
RECT SwatchRect(int index)
{
  const int column = index % kColumns;
  const int row = index / kColumns;
  const LONG left = kGrid.left + column * kSwatchPitchX;
  const LONG top = kGrid.top + row * kSwatchPitchY;
  return {left, top, left + kSwatchWidth, top + kSwatchHeight};
}

// Right and bottom are outside, so rectangles that touch never both claim a point.
bool Inside(const RECT& r, POINT p)
{
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

enum class Drag { None, Field, Bar };

// The state of one open dialog. `colour` is what OK returns; `hsl` is kept beside it because RGB
// cannot hold the hue of a grey or the saturation of black and white. `updating` is set while the
// dialog writes its own edits, and `drag` names the part that the held mouse button is moving.
struct Chooser {
  COLORREF initial = 0;
  COLORREF colour = 0;
  win::Hsl hsl{0, 0, 0};
  bool updating = false;
  Drag drag = Drag::None;
  std::vector<std::uint32_t> fieldPixels;
};

constexpr const char kChooserProperty[] = "QuillixColorDialog";

// Null before WM_INITDIALOG has set the property and after WM_DESTROY has removed it.
Chooser* ChooserOf(HWND dialog)
{
  return static_cast<Chooser*>(GetProp(dialog, kChooserProperty));
}

// Through a memory bitmap, so that the pixels land where the window's DC
// puts its client area.
void PaintPixels(HDC dc, const RECT& r, const std::vector<std::uint32_t>& pixels)
{
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  BITMAPINFO info = TopDown32BitInfo(width, height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits)
    return;
  // The smaller of the two sizes is copied, so neither the vector nor the bitmap is overrun if
  // they differ.
  std::memcpy(bits, pixels.data(), std::min(pixels.size(), static_cast<std::size_t>(width) * height) * 4);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
  // The bitmap must be out of the memory DC before it can be deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

// A COLORREF has red in its low byte, a 32-bit DIB pixel has blue there, so the two change places:
// RGB 255, 128, 0 becomes 0xFF8000.
std::uint32_t Pixel(COLORREF c)
{
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Every hue across, full saturation at the top to grey at the bottom, at
// middle lightness: made once a dialog.
void MakeField(Chooser& chooser)
{
  const int width = kField.right - kField.left;
  const int height = kField.bottom - kField.top;
  chooser.fieldPixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Dividing by height - 1 lets the last row reach exactly 0: row 159 gives 240 - 159 * 240 /
    // 159.
    const int saturation = win::kHslTop - y * win::kHslTop / (height - 1);
    for (int x = 0; x < width; ++x)
      chooser.fieldPixels[static_cast<std::size_t>(y) * width + x] =
          Pixel(win::HslToRgb({x * 360 / width, saturation, win::kHslTop / 2}));
  }
}

// Where the cross goes, the reverse of the mapping in MakeField and Track. Hue 30 at saturation
// 240 lands at x 236 + 30 * 192 / 360 = 252 and y 32. Hues up to 359 stay inside the field's right
// edge.
POINT FieldPoint(const win::Hsl& hsl)
{
  const int width = kField.right - kField.left;
  const int height = kField.bottom - kField.top;
  return {kField.left + hsl.hue * width / 360,
          kField.top + (win::kHslTop - hsl.saturation) * (height - 1) / win::kHslTop};
}

// Lightness 240 is the bar's first row, 32, and 0 its last, 191; the middle, 120, falls on 32 + 79
// = 111.
int BarY(int lightness)
{
  return kBar.top + (win::kHslTop - lightness) * (kBar.bottom - kBar.top - 1) / win::kHslTop;
}

void FillColour(HDC dc, const RECT& r, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Outline(HDC dc, const RECT& r, COLORREF colour)
{
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

RECT Grown(const RECT& r, int by)
{
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

void Paint(HWND dialog, Chooser& chooser)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  if (!dc)
    return;
  // Nothing is erased before painting: every mark that may move (a swatch's
  // frame, the bar's pointer) has its whole place painted over, ground
  // included, so the mark of an earlier colour goes.
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  const auto& basics = BasicColours();
  for (int i = 0; i < static_cast<int>(basics.size()); ++i) {
    const RECT swatch = SwatchRect(i);
    FillColour(dc, swatch, basics[static_cast<std::size_t>(i)]);
    Outline(dc, swatch, shadow);
    // The basic colour that is the current one is framed.
    const bool current = basics[static_cast<std::size_t>(i)] == chooser.colour;
    // Two pixels on each side make the frame exactly as large as the pitch, 26 by 22, so clearing
    // one swatch's frame never touches its neighbour's.
    Outline(dc, Grown(swatch, 2), current ? GetSysColor(COLOR_WINDOWTEXT) : ground);
  }

  // Field and its cross.
  PaintPixels(dc, kField, chooser.fieldPixels);
  Outline(dc, Grown(kField, 1), shadow);
  const POINT at = FieldPoint(chooser.hsl);
  // Four arms around an open centre, which leaves the chosen pixel visible.
  const RECT cross[] = {{at.x - 6, at.y - 1, at.x - 2, at.y + 1},
                        {at.x + 3, at.y - 1, at.x + 7, at.y + 1},
                        {at.x - 1, at.y - 6, at.x + 1, at.y - 2},
                        {at.x - 1, at.y + 3, at.x + 1, at.y + 7}};
  // An arm that reached past the field would leave marks there, since painting the field again
  // covers only its own pixels and the one-pixel outline.
  RECT fieldClip = kField;
  for (RECT part : cross) {
    if (IntersectRect(&part, &part, &fieldClip))
      FillColour(dc, part, RGB(0, 0, 0));
  }

  // Lightness bar for the hue and saturation, with its pointer.
  const int barHeight = kBar.bottom - kBar.top;
  // Made anew at each paint, unlike the field, because it depends on the current hue and
  // saturation.
  std::vector<std::uint32_t> bar(static_cast<std::size_t>(barHeight) * (kBar.right - kBar.left));
  for (int y = 0; y < barHeight; ++y) {
    const std::uint32_t pixel = Pixel(
        win::HslToRgb({chooser.hsl.hue, chooser.hsl.saturation, win::kHslTop - y * win::kHslTop / (barHeight - 1)}));
    std::fill_n(bar.begin() + static_cast<std::ptrdiff_t>(y) * (kBar.right - kBar.left), kBar.right - kBar.left, pixel);
  }
  PaintPixels(dc, kBar, bar);
  Outline(dc, Grown(kBar, 1), shadow);
  const int pointer = BarY(chooser.hsl.lightness);
  // Clears the pointer's whole range: at the ends it covers rows 28 to 195, because it reaches 4
  // pixels above and below its centre.
  FillColour(dc, RECT{kBar.right + 2, kBar.top - 4, kBar.right + 9, kBar.bottom + 5}, ground);
  for (int i = 0; i < 5; ++i) {
    const RECT step{kBar.right + 3 + i, pointer - (4 - i), kBar.right + 4 + i, pointer + (5 - i)};
    FillColour(dc, step, GetSysColor(COLOR_WINDOWTEXT));
  }

  // New and current swatches.
  FillColour(dc, kNewSwatch, chooser.colour);
  Outline(dc, Grown(kNewSwatch, 1), shadow);
  FillColour(dc, kOldSwatch, chooser.initial);
  Outline(dc, Grown(kOldSwatch, 1), shadow);
  EndPaint(dialog, &paint);
}

void SetNumber(HWND dialog, int id, int value)
{
  SetDlgItemText(dialog, id, std::to_string(value).c_str());
}

// Shows the colour everywhere but in the edit the user is typing in.
void ShowColour(HWND dialog, Chooser& chooser, int typingIn)
{
  // Setting an edit's text sends EN_CHANGE back to the dialog before the call returns. Without
  // this flag OnEdit would run for it, call back into here and replace the exact HSL with one
  // worked out from rounded RGB.
  chooser.updating = true;
  if (typingIn != kRedId)
    SetNumber(dialog, kRedId, GetRValue(chooser.colour));
  if (typingIn != kGreenId)
    SetNumber(dialog, kGreenId, GetGValue(chooser.colour));
  if (typingIn != kBlueId)
    SetNumber(dialog, kBlueId, GetBValue(chooser.colour));
  if (typingIn != kHtmlId) {
    // Room for the hash, six digits and the terminator.
    char html[8];
    std::snprintf(html, sizeof html, "#%02X%02X%02X", GetRValue(chooser.colour), GetGValue(chooser.colour),
                  GetBValue(chooser.colour));
    SetDlgItemText(dialog, kHtmlId, html);
  }
  chooser.updating = false;
  // Without erasing, which Paint allows for.
  InvalidateRect(dialog, nullptr, FALSE);
}

// For a colour that comes as RGB: a swatch, an edit or the starting colour. `typingIn` is the edit
// to leave alone, or 0 to rewrite all of them.
void ChooseRgb(HWND dialog, Chooser& chooser, COLORREF colour, int typingIn)
{
  chooser.colour = colour & 0xFFFFFF;
  // The present hue goes in as the fallback, so choosing a grey moves the cross down to saturation
  // 0 but leaves it in its column.
  chooser.hsl = win::RgbToHsl(chooser.colour, chooser.hsl.hue);
  ShowColour(dialog, chooser, typingIn);
}

// For a colour picked with the mouse. The HSL is stored as given and not derived back from the
// RGB, so dragging the bar to black and up again returns to the same hue and saturation.
void ChooseHsl(HWND dialog, Chooser& chooser, const win::Hsl& hsl)
{
  chooser.hsl = hsl;
  chooser.colour = win::HslToRgb(hsl);
  ShowColour(dialog, chooser, 0);
}

void Track(HWND dialog, Chooser& chooser, POINT p)
{
  if (chooser.drag == Drag::Field) {
    // The clamp holds a drag that has left the field at its nearest edge. With p.x 300, x is 64
    // and the hue 64 * 360 / 192 = 120.
    const int x = std::clamp<int>(p.x, kField.left, kField.right - 1) - kField.left;
    const int y = std::clamp<int>(p.y, kField.top, kField.bottom - 1) - kField.top;
    win::Hsl hsl{x * 360 / (kField.right - kField.left),
                 win::kHslTop - y * win::kHslTop / (kField.bottom - kField.top - 1), chooser.hsl.lightness};
    // Black and white show no hue: picking one brings the colour back.
    if (hsl.lightness == 0 || hsl.lightness == win::kHslTop)
      hsl.lightness = win::kHslTop / 2;
    ChooseHsl(dialog, chooser, hsl);
  } else if (chooser.drag == Drag::Bar) {
    const int y = std::clamp<int>(p.y, kBar.top, kBar.bottom - 1) - kBar.top;
    ChooseHsl(
        dialog, chooser,
        {chooser.hsl.hue, chooser.hsl.saturation, win::kHslTop - y * win::kHslTop / (kBar.bottom - kBar.top - 1)});
  }
}

// A swatch or the old colour is taken at once and starts no drag. The field and the bar start one,
// and the bar also accepts presses on the pointer beside it.
void OnButtonDown(HWND dialog, Chooser& chooser, POINT p)
{
  const auto& basics = BasicColours();
  for (int i = 0; i < static_cast<int>(basics.size()); ++i) {
    if (Inside(SwatchRect(i), p)) {
      ChooseRgb(dialog, chooser, basics[static_cast<std::size_t>(i)], 0);
      return;
    }
  }
  if (Inside(kField, p))
    chooser.drag = Drag::Field;
  else if (Inside(RECT{kBar.left, kBar.top - 4, kBar.right + 9, kBar.bottom + 4}, p))
    chooser.drag = Drag::Bar;
  else if (Inside(kOldSwatch, p))
    ChooseRgb(dialog, chooser, chooser.initial, 0);
  if (chooser.drag != Drag::None) {
    // The capture keeps mouse moves and the release coming while the pointer is outside the
    // dialog.
    SetCapture(dialog);
    // Takes the pressed point straight away, so a click without any movement also chooses.
    Track(dialog, chooser, p);
  }
}

// Text beyond 31 characters is cut, which changes no outcome in OnEdit: such a text is still too
// long for an HTML colour or a three-digit number.
std::string ItemText(HWND dialog, int id)
{
  char text[32] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Runs at each change the user makes to an edit. Text that is not yet a colour or a number, such
// as an empty edit or half an HTML value, leaves the current colour as it is.
void OnEdit(HWND dialog, Chooser& chooser, int id)
{
  if (id == kHtmlId) {
    if (std::optional<COLORREF> colour = win::ParseHtmlColour(ItemText(dialog, kHtmlId).c_str()))
      ChooseRgb(dialog, chooser, *colour, kHtmlId);
    return;
  }
  const std::string text = ItemText(dialog, id);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return;
  // More than three digits count as 256 without being converted, so atoi never sees a number too
  // large for an int.
  int value = text.size() > 3 ? 256 : std::atoi(text.c_str());
  // The two channels not being edited keep their values from the current colour.
  BYTE r = GetRValue(chooser.colour), g = GetGValue(chooser.colour), b = GetBValue(chooser.colour);
  const BYTE channel = static_cast<BYTE>(std::min(value, 255));
  (id == kRedId ? r : id == kGreenId ? g : b) = channel;
  // A number past 255 is shown as 255 at once.
  ChooseRgb(dialog, chooser, RGB(r, g, b), value > 255 ? 0 : id);
}

void OnInit(HWND dialog, Chooser& chooser)
{
  // Comes first so that messages arriving while the controls are made already find the Chooser.
  SetProp(dialog, kChooserProperty, &chooser);
  MakeField(chooser);
  win::MakeDialogControl(dialog, "Static", "Basic colors:", SS_LEFT, 0, kLabelId, {kMargin, 12, kGrid.right, 28});
  win::MakeDialogControl(dialog, "Static", "New", SS_LEFT, 0, kLabelId, {kNewSwatch.left, 176, kNewSwatch.right, 192});
  win::MakeDialogControl(dialog, "Static", "Current", SS_LEFT, 0, kLabelId,
                         {kOldSwatch.left, 176, kOldSwatch.right, 192});
  win::MakeDialogControl(dialog, "Static", "Any color:", SS_LEFT, 0, kLabelId, {kField.left, 12, kBar.right + 10, 28});
  const struct {
    const char* label;
    int id;
    int row;
  } channels[] = {{"Red:", kRedId, 0}, {"Green:", kGreenId, 1}, {"Blue:", kBlueId, 2}};
  for (const auto& channel : channels) {
    const int top = kEditTop + channel.row * kEditPitch;
    win::MakeDialogControl(dialog, "Static", channel.label, SS_LEFT, 0, kLabelId,
                           {kField.left, top + 3, kField.left + 40, top + 19});
    win::MakeDialogControl(dialog, "Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, channel.id,
                           {kField.left + 42, top, kField.left + 92, top + kEditHeight});
  }
  win::MakeDialogControl(dialog, "Static", "HTML:", SS_LEFT, 0, kLabelId, {346, kEditTop + 3, 388, kEditTop + 19});
  win::MakeDialogControl(dialog, "Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kHtmlId,
                         {390, kEditTop, kClientWidth - kMargin, kEditTop + kEditHeight});
  // The buttons are laid out from the right margin: Cancel starts at 476 - 12 - 75 = 389, and OK
  // ends 6 pixels before it.
  const int cancelLeft = kClientWidth - kMargin - kButtonWidth;
  win::MakeDialogControl(dialog, "Button", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, IDOK,
                         {cancelLeft - 6 - kButtonWidth, kButtonsTop, cancelLeft - 6, kButtonsTop + kButtonHeight});
  win::MakeDialogControl(dialog, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL,
                         {cancelLeft, kButtonsTop, cancelLeft + kButtonWidth, kButtonsTop + kButtonHeight});
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  // Only now do all four edits exist to be filled; this also sets the HSL that the first paint
  // needs.
  ChooseRgb(dialog, chooser, chooser.initial, 0);

  // The layout is in client pixels, so the frame and caption are added around 476 by 328 to get
  // the window's outer size.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  win::PlaceOverOwner(dialog, GetWindow(dialog, GW_OWNER), width, height);
}

INT_PTR ChooserProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Handled before the lookup below, since the property is only set in OnInit.
  if (message == WM_INITDIALOG) {
    OnInit(dialog, *reinterpret_cast<Chooser*>(lParam));
    SetFocus(GetDlgItem(dialog, kHtmlId));
    SendDlgItemMessage(dialog, kHtmlId, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus has been set here and must stay where it is.
    return FALSE;
  }
  Chooser* chooser = ChooserOf(dialog);
  if (!chooser)
    return FALSE;
  // Signed, because during a captured drag the pointer can be left of or above the client area:
  // 0xFFFB must read as -5, not 65531. Only the mouse messages use it.
  const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (message) {
  case WM_PAINT:
    Paint(dialog, *chooser);
    return TRUE;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    OnButtonDown(dialog, *chooser, point);
    return TRUE;
  case WM_MOUSEMOVE:
    if (chooser->drag != Drag::None)
      Track(dialog, *chooser, point);
    return TRUE;
  case WM_LBUTTONUP:
    if (chooser->drag != Drag::None) {
      // Cleared before the release, which itself sends WM_CAPTURECHANGED to this procedure.
      chooser->drag = Drag::None;
      ReleaseCapture();
    }
    return TRUE;
  // If another window takes the capture, the button's release may never arrive here, so the drag
  // ends now.
  case WM_CAPTURECHANGED:
    chooser->drag = Drag::None;
    return TRUE;
  case WM_COMMAND: {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE) {
      if (!chooser->updating && (id == kRedId || id == kGreenId || id == kBlueId || id == kHtmlId))
        OnEdit(dialog, *chooser, id);
      return TRUE;
    }
    // Enter and Esc arrive here too, sent by the dialog manager as IDOK and IDCANCEL.
    if (id == IDOK || id == IDCANCEL) {
      EndDialog(dialog, id);
      return TRUE;
    }
    return FALSE;
  }
  case WM_DESTROY:
    // The property points into ChooseColor's stack frame and must not outlast the window.
    RemoveProp(dialog, kChooserProperty);
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

BOOL ChooseColor(LPCHOOSECOLOR choose)
{
  if (!choose)
    return FALSE;
  // The high byte carries no colour (the picker's pick-from-screen value
  // has it set).
  const COLORREF initial = (choose->Flags & CC_RGBINIT) ? (choose->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
  // The handler is copied under the lock and called after it is released, so it may itself call
  // SetColorDialogHandler without waiting on a lock its own thread holds.
  ColorDialogHandler handler;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    const std::optional<COLORREF> answer = handler({choose->hwndOwner, initial, choose->Flags});
    if (!answer)
      return FALSE;
    choose->rgbResult = *answer;
    return TRUE;
  }
  // Lives here while the modal loop runs, which is why its address can be handed to the dialog and
  // its colour read afterwards.
  Chooser chooser;
  chooser.initial = initial;
  chooser.colour = initial;
  DialogTemplate layout{};
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  layout.caption = kCaption;
  layout.faceName = "";
  win::ModalOwner disabled(choose->hwndOwner);
  const HWND owner = disabled.Owner();
  const INT_PTR result =
      DialogBoxIndirectParam(nullptr, &layout, owner, ChooserProcedure, reinterpret_cast<LPARAM>(&chooser));
  // The owner has to be enabled again before SetActiveWindow, since a disabled window should not
  // take the activation.
  disabled.Release();
  // The modal loop dispatches other windows' messages too, so the owner may have been destroyed
  // meanwhile.
  if (owner && IsWindow(owner))
    SetActiveWindow(owner);
  // A dialog that could not be made ends here as well, with rgbResult unchanged.
  if (result != IDOK)
    return FALSE;
  choose->rgbResult = chooser.colour;
  return TRUE;
}

ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler)
{
  std::lock_guard<std::mutex> guard(HandlerLock());
  // Swapped in one step under the lock, so no handler set by another thread in between is lost;
  // the caller can put the returned one back later.
  return std::exchange(Handler(), std::move(handler));
}
