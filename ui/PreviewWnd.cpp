/*
 * Shows a picture in a scrolling view at any usable zoom, with a progress bar over it and, while
 * there is no picture, a two-part notice. The picture is borrowed, and its size times zoom_ is the
 * scrolling content, so a change of picture or zoom first resets the content size and then
 * repaints. Zoom changes meet in ApplyZoom, which scrolls, invalidates and tells the observer
 * last. Painting goes through one off-screen strip holding background, picture, notice and bar in
 * that order. The progress calls run as OnBegin, OnProgress, OnEnd and share one flag with
 * painting and panning. CPreviewWnd adds mouse input and creation in place of a dialog control.
 */
#include "ui/PreviewWnd.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/pixel/ImageBlit.h"
#include "platform/base/Clock.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/TextCut.h"
#include "platform/win/MessageQueue.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The checkerboard under transparent pixels.
constexpr int kCheckerCell = 10;
constexpr COLORREF kCheckerLight = 0xFFFFFF;
// A COLORREF holds blue in its high byte and red in its low one: this grey is red 0xD0, green
// 0xCD, blue 0xC3.
constexpr COLORREF kCheckerDark = 0xC3CDD0;

// The horizontal ranges of the progress skin.
constexpr int kSkinLeftEnd = 20;
// These are x positions in the skin bitmap: the left end takes 20 to 29, the fill tile 30 to 49,
// the fill's end 50 to 59 and the track tile 60 to 79.
constexpr int kSkinFill = 30;
constexpr int kSkinFillEnd = 50;
constexpr int kSkinTrack = 60;
constexpr int kSkinTile = 20;
constexpr int kSkinEndWidth = 10;
// The bar's height when the skin is missing.
constexpr int kDefaultBarHeight = 16;
// Narrower client areas leave no room for the bar's ends and margins.
constexpr int kMinBarClientWidth = 30;

// The notice keeps this far from the view's edges, and its two parts this
// far apart.
constexpr int kNoticeMargin = 12;
constexpr int kNoticeGap = 6;

// A job projected to take this long or more shows the bar.
constexpr std::int64_t kProjectedBarMilliseconds = 500;

// Converting a double outside int's range is undefined, so the limits are tested before the cast.
// NaN fails both comparisons and needs its own test; it becomes 0.
int HoldToInt(double value)
{
  if (std::isnan(value))
    return 0;
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

int HoldToInt(std::int64_t value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool SamePoint(POINT a, POINT b)
{
  return a.x == b.x && a.y == b.y;
}

bool IsUsableZoom(double zoom)
{
  return std::isfinite(zoom) && zoom >= CImageZoomView::kMinZoom && zoom <= CImageZoomView::kMaxZoom;
}

} // namespace

// ---------------------------------------------------------------------------
// CImageZoomView

CImageZoomView::CImageZoomView() : startTime_(ClockMilliseconds())
{
  // The notice text takes the stock interface font and the name its bold form. If the stock font
  // can't be read, both fonts stay without a handle and DrawNotice uses whatever font the DC has.
  LOGFONT logFont{};
  HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
  if (stock && GetObject(stock, sizeof logFont, &logFont) == sizeof logFont) {
    noticeFont_.CreateFontIndirect(&logFont);
    logFont.lfWeight = FW_BOLD;
    noticeNameFont_.CreateFontIndirect(&logFont);
  }
  // skinSize_ is set last, once the skin is really in its bitmap. A failure at any step leaves it
  // at zero, which the bar code reads as "no skin": default height and a plain frame.
  Image skin;
  ErrorResult loaded = LoadPngResource(skin, IDP_PROGRESS_SKIN);
  if (loaded.Is(0) && skin.HasPixels() && skinDC_.CreateCompatibleDC(nullptr)) {
    HDC screen = ::GetDC(nullptr);
    const bool made = skinBitmap_.CreateCompatibleBitmap(screen, skin.GetWidth(), skin.GetHeight());
    ::ReleaseDC(nullptr, screen);
    if (made) {
      skinOldBitmap_ = ::SelectObject(skinDC_.GetSafeHdc(), skinBitmap_.m_hObject);
      if (skin.Draw(skinDC_, 0, 0).Is(0))
        skinSize_ = CSize(skin.GetWidth(), skin.GetHeight());
    }
  }
}

CImageZoomView::~CImageZoomView()
{
  // The members are destroyed after this body, and GDI does not delete a bitmap still selected
  // into a DC, so the original bitmaps go back first.
  if (barDC_.GetSafeHdc() && barOldBitmap_)
    ::SelectObject(barDC_.GetSafeHdc(), barOldBitmap_);
  if (skinDC_.GetSafeHdc() && skinOldBitmap_)
    ::SelectObject(skinDC_.GetSafeHdc(), skinOldBitmap_);
}

CSize CImageZoomView::ZoomedSize(double zoom) const
{
  if (!Image::HasPixels(image_))
    return CSize(0, 0);
  return CSize(HoldToInt(std::round(image_->GetWidth() * zoom)), HoldToInt(std::round(image_->GetHeight() * zoom)));
}

// Keeps the pointer, not a copy: the owner must keep the picture alive until it sets another or
// null. The zoom stays as it was and the observer is not called.
void CImageZoomView::SetImage(Image* image)
{
  image_ = image;
  SetContentSize(MM_TEXT, ZoomedSize(zoom_));
  if (m_hWnd)
    Invalidate(TRUE);
}

// Setting the same notice again causes no repaint. The text shows only while the view has no
// picture with pixels.
void CImageZoomView::SetNotice(const std::string& name, const std::string& text)
{
  if (name == noticeName_ && text == noticeText_)
    return;
  noticeName_ = name;
  noticeText_ = text;
  if (m_hWnd)
    Invalidate(TRUE);
}

std::string CImageZoomView::CutInTheMiddle(CDC* dc, const std::string& text, int room)
{
  return gdi::CutTextToFit(text, gdi::TextCut::KeepEnds, [dc, room](const std::string& candidate) {
    return dc->GetTextExtent(candidate.c_str(), static_cast<int>(candidate.size())).cx < room;
  });
}

double CImageZoomView::ClampZoom(double zoom)
{
  return std::clamp(zoom, ZoomSteps.front(), ZoomSteps.back());
}

// The largest zoom at which the whole picture fits, or 0.0 when there is no window, no picture or
// an empty client area. The tighter side decides: a 1000 by 500 picture in a 400 by 300 client has
// ratio 2 against 1.33, so the width gives 0.4 and the picture shows as 400 by 200.
double CImageZoomView::GetFitZoom() const
{
  if (!Image::HasPixels(image_) || !m_hWnd)
    return 0.0;
  CRect client;
  GetClientRect(&client);
  const double iw = image_->GetWidth();
  const double ih = image_->GetHeight();
  const double cw = client.Width();
  const double ch = client.Height();
  if (iw <= 0 || ih <= 0 || cw <= 0 || ch <= 0)
    return 0.0;
  return cw / ch > iw / ih ? ch / ih : cw / iw;
}

// Rounds to whole percents: 0.666 becomes 66.6, plus 0.5 is 67.1, cut to "67%".
CString CImageZoomView::FormatZoom(double zoom)
{
  CString text;
  text.Format("%d%%", HoldToInt(std::trunc(zoom * 100 + 0.5)));
  return text;
}

// With the view scrolled by 100 at zoom 2, client x 50 is content x 150 and picture x 75. The sum
// is made in double so that it can't overflow.
CPoint CImageZoomView::ClientToImage(POINT point) const
{
  const CPoint scroll = GetScrollPosition();
  const double scale = 1.0 / zoom_;
  return CPoint(HoldToInt((static_cast<double>(point.x) + scroll.x) * scale),
                HoldToInt((static_cast<double>(point.y) + scroll.y) * scale));
}

CPoint CImageZoomView::ImageToClient(POINT point) const
{
  const CPoint scroll = GetScrollPosition();
  return CPoint(HoldToInt(std::trunc(point.x * zoom_) - scroll.x), HoldToInt(std::trunc(point.y * zoom_) - scroll.y));
}

// Ignored until the view is ready, and for a zoom out of range. Without a picture the zoom is kept
// for the next SetImage, but the observer hears nothing. An unchanged zoom is deliberately not
// skipped: CPreviewDlg sets the current zoom again when its zoom box loses the focus, and the
// observer call then rewrites the box's text.
void CImageZoomView::SetZoom(double zoom, POINT anchor)
{
  if (!ready_ || !IsUsableZoom(zoom))
    return;
  const double old = zoom_;
  zoom_ = zoom;
  if (!Image::HasPixels(image_))
    return;
  ApplyZoom(anchor, old);
}

void CImageZoomView::ZoomStep(bool out, POINT anchor)
{
  if (!image_ || !ready_)
    return;
  const double old = zoom_;
  // At the end of the steps the same zoom comes back, and neither a repaint nor an observer call
  // follows.
  const double next = NextZoomStep(old, out);
  if (next == old)
    return;
  zoom_ = next;
  ApplyZoom(anchor, old);
}

// Expects zoom_ to hold the new factor already; oldZoom serves to find the anchored point and to
// inform the observer. Without a window only the content size follows.
void CImageZoomView::ApplyZoom(POINT anchor, double oldZoom)
{
  if (!m_hWnd) {
    SetContentSize(MM_TEXT, ZoomedSize(zoom_));
  } else {
    CRect client;
    GetClientRect(&client);
    const CPoint center(client.Width() / 2, client.Height() / 2);
    if (SamePoint(anchor, kAnchorCenter))
      anchor = center;
    // The picture point under the anchor is taken before the new content
    // size can lower the scroll position.
    CPoint point;
    if (!SamePoint(anchor, kNoAnchor)) {
      // ClientToImage divides by zoom_, so the old factor is put back for this one call.
      const double newZoom = zoom_;
      zoom_ = oldZoom;
      point = ClientToImage(anchor);
      zoom_ = newZoom;
    }
    SetContentSize(MM_TEXT, ZoomedSize(zoom_));
    if (!SamePoint(anchor, kNoAnchor)) {
      const CSize content = GetContentSize();
      // The anchored point is brought to the middle of the view, not held under the mouse. From
      // zoom 1 to 2, unscrolled, in a 400 by 300 client, anchor (300, 200) is picture point (300,
      // 200), now at (600, 400); less the centre (200, 150) the scroll target is (400, 250).
      const CPoint shown(HoldToInt(std::trunc(point.x * zoom_)), HoldToInt(std::trunc(point.y * zoom_)));
      CPoint target(HoldToInt(std::int64_t{shown.x} - center.x), HoldToInt(std::int64_t{shown.y} - center.y));
      // A point near the picture's left or top edge would need a negative scroll position, and
      // content narrower than the view has nothing to scroll.
      if (target.x < 0 || content.cx < client.Width())
        target.x = 0;
      if (target.y < 0 || content.cy < client.Height())
        target.y = 0;
      ScrollToPosition(target);
    }
    Invalidate(TRUE);
  }
  // Told last, so that an observer reading the view back finds the new zoom, size and scroll
  // position.
  if (observer_)
    observer_->OnZoomChanged(zoom_, oldZoom);
}

void CImageZoomView::OnInitialUpdate()
{
  CSCView::OnInitialUpdate();
  // The picture's own size, whatever the zoom: what the owners expect before
  // their first zoom.
  if (Image::HasPixels(image_))
    SetContentSize(MM_TEXT, image_->GetSize());
  else
    SetContentSize(MM_TEXT, SIZE{0, 0});
  // Old and new zoom are equal here: the call lets the owner show the starting zoom.
  if (observer_)
    observer_->OnZoomChanged(zoom_, zoom_);
}

void CImageZoomView::OnDraw(CDC* dc)
{
  CRect client;
  GetClientRect(&client);
  CRect clip;
  dc->GetClipBox(&clip);
  const CPoint scroll = GetScrollPosition();
  // The part of the client area to paint: the buffer covers only that, so a
  // pan step fills and copies a strip, not the whole view.
  CRect area = clip;
  // The clip box comes in content coordinates: content x 130 with the view scrolled by 100 is
  // client x 30.
  area.OffsetRect(-scroll.x, -scroll.y);
  area.left = std::max(area.left, client.left);
  area.top = std::max(area.top, client.top);
  area.right = std::min(area.right, client.right);
  area.bottom = std::min(area.bottom, client.bottom);
  if (area.IsRectEmpty())
    return;
  CDC memory;
  CBitmap bitmap;
  if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(*dc, area.Width(), area.Height()))
    return;
  CBitmap* oldBitmap = memory.SelectObject(&bitmap);
  // Content coordinates, as OnPrepareDC sets them, moved to the buffer.
  memory.SetViewportOrg(-scroll.x - area.left, -scroll.y - area.top);
  // The moved origin puts the strip at the buffer's corner: content x 130, less scroll 100, less
  // area.left 30, is buffer x 0. Filling everything first matters because OnEraseBkgnd paints
  // nothing.
  memory.FillSolidRect(&clip, ::GetSysColor(COLOR_WINDOW));

  if (Image::HasPixels(image_)) {
    const int iw = image_->GetWidth();
    const int ih = image_->GetHeight();
    const int sw = HoldToInt(std::trunc(iw * zoom_));
    const int sh = HoldToInt(std::trunc(ih * zoom_));
    CPoint offset(0, 0);
    // Each axis is centred on its own, and only where the picture is smaller than the view: 300
    // pixels in a 400 pixel client start at 50.
    if (centerImage_) {
      if (sw < client.Width())
        offset.x = (client.Width() - sw) / 2;
      if (sh < client.Height())
        offset.y = (client.Height() - sh) / 2;
    }
    if (!clip.IsRectEmpty()) {
      CRect dest(offset.x, offset.y, HoldToInt(std::int64_t{offset.x} + sw), HoldToInt(std::int64_t{offset.y} + sh));
      dest.left = std::max(dest.left, clip.left);
      dest.top = std::max(dest.top, clip.top);
      dest.right = std::min(dest.right, clip.right);
      dest.bottom = std::min(dest.bottom, clip.bottom);
      if (!dest.IsRectEmpty()) {
        dest.OffsetRect(-offset.x, -offset.y);
        // Back to picture pixels, widened so that partly visible ones are included: at zoom 3,
        // columns 10 to 20 need source 3 to 7, which covers 9 to 21. The added 1 can step past the
        // picture's edge, hence the limits below.
        RECT source{HoldToInt(std::trunc(dest.left / zoom_)), HoldToInt(std::trunc(dest.top / zoom_)),
                    HoldToInt(std::trunc(dest.right / zoom_) + 1.0), HoldToInt(std::trunc(dest.bottom / zoom_) + 1.0)};
        source.left = std::max<LONG>(source.left, 0);
        source.top = std::max<LONG>(source.top, 0);
        source.right = std::min<LONG>(source.right, iw);
        source.bottom = std::min<LONG>(source.bottom, ih);
        CRect visible = client;
        visible.OffsetRect(scroll);
        Image result;
        POINT origin{0, 0};
        const bool blitted = PixelFormat::HasAlpha(image_->GetViewFormat())
                                 ? BlitImageOnChecker(*image_, source, visible, zoom_, result, &origin, kCheckerCell,
                                                      kCheckerLight, kCheckerDark)
                                 : BlitImageZoomed(*image_, source, visible, zoom_, result, &origin);
        // The offsets add up: the centring margin, then where the result's corner lies within the
        // zoomed picture.
        if (blitted && result.HasPixels()) {
          // A failed draw leaves the background: the paint goes on.
          ErrorResult drawn = result.Draw(memory, offset.x + origin.x, offset.y + origin.y);
          (void)drawn.Is(0);
        }
      }
    }
  }

  dc->SetViewportOrg(0, 0);
  // Client coordinates for the notice and the bar.
  memory.SetViewportOrg(-area.left, -area.top);
  // The bar is drawn after this, so it lies over the picture or the notice.
  if (!Image::HasPixels(image_) && (!noticeName_.empty() || !noticeText_.empty()))
    DrawNotice(&memory, client);
  if (progressShown_)
    DrawProgressBar(&memory);
  memory.SetViewportOrg(0, 0);
  dc->BitBlt(area.left, area.top, area.Width(), area.Height(), &memory, 0, 0, SRCCOPY);
  // bitmap is destroyed before memory, being declared after it, so it must be out of the DC by
  // then.
  memory.SelectObject(oldBitmap);
}

// Works in two passes, measuring both parts with DT_CALCRECT and then drawing them. Each part must
// be drawn in the font it was measured in, which is why the fonts are selected again.
void CImageZoomView::DrawNotice(CDC* dc, const CRect& client)
{
  CRect band = client;
  band.DeflateRect(kNoticeMargin, kNoticeMargin);
  if (band.IsRectEmpty())
    return;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  CFont* oldFont = noticeNameFont_.GetSafeHandle() ? dc->SelectObject(&noticeNameFont_) : nullptr;
  // A file name may hold ampersands and line breaks: shown as it is, on one
  // line.
  const std::string name = CutInTheMiddle(dc, noticeName_, band.Width());
  CRect nameRect(band.left, 0, band.right, 0);
  if (!name.empty())
    dc->DrawText(name.c_str(), static_cast<int>(name.size()), &nameRect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (noticeFont_.GetSafeHandle())
    dc->SelectObject(&noticeFont_);
  CRect textRect(band.left, 0, band.right, 0);
  if (!noticeText_.empty())
    dc->DrawText(noticeText_.c_str(), static_cast<int>(noticeText_.size()), &textRect,
                 DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The two together in the middle of the view; from its top when they are
  // taller than it.
  const int nameHeight = name.empty() ? 0 : nameRect.Height();
  const int textHeight = noticeText_.empty() ? 0 : textRect.Height();
  const int gap = nameHeight > 0 && textHeight > 0 ? kNoticeGap : 0;
  // With a band of 300 from 12, a name of 16, a text of 40 and the gap of 6, the free space is 238
  // and the top is 12 + 119 = 131.
  const int top = band.top + std::max(0, (band.Height() - nameHeight - gap - textHeight) / 2);
  if (nameHeight > 0) {
    if (noticeNameFont_.GetSafeHandle())
      dc->SelectObject(&noticeNameFont_);
    CRect line(band.left, top, band.right, top + nameHeight);
    dc->DrawText(name.c_str(), static_cast<int>(name.size()), &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (textHeight > 0) {
    if (noticeFont_.GetSafeHandle())
      dc->SelectObject(&noticeFont_);
    CRect lines(band.left, top + nameHeight + gap, band.right, std::max<LONG>(band.bottom, top + nameHeight + gap));
    dc->DrawText(noticeText_.c_str(), static_cast<int>(noticeText_.size()), &lines,
                 DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  if (oldFont)
    dc->SelectObject(oldFont);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}

// ---------------------------------------------------------------------------
// Progress

void CImageZoomView::OnBegin()
{
  // The projection in OnProgress counts from here, so each job must begin with this call.
  startTime_ = ClockMilliseconds();
}

void CImageZoomView::OnProgress(int percent)
{
  percent_ = percent;
  if (!progressShown_ && percent != 0) {
    const std::uint64_t now = ClockMilliseconds();
    const auto elapsed = static_cast<std::int64_t>(now > startTime_ ? now - startTime_ : 0);
    // Projects the whole duration from the share done: 60 ms at 10 % gives 600 and shows the bar,
    // 60 ms at 20 % gives 300 and doesn't. The first test holds back early guesses, since 10 ms at
    // 1 % would project a full second. Once shown, the bar stays until OnEnd.
    if ((elapsed > 50 || percent > 20) && elapsed * 100 / percent >= kProjectedBarMilliseconds)
      progressShown_ = true;
  }
  if (progressShown_)
    RepaintProgress();
}

bool CImageZoomView::IsCancelled()
{
  return false;
}

void CImageZoomView::OnEnd()
{
  // Cleared before the repaint, which then draws the picture where the bar was.
  progressShown_ = false;
  RepaintProgress();
}

// Must match the frame in DrawProgressBar, or parts of the bar would not be repainted. For a
// client height of 300 and a bar of 16, both run from 278 to 296.
CRect CImageZoomView::ProgressRect() const
{
  CRect client;
  GetClientRect(&client);
  const int h = skinSize_.cy > 0 ? skinSize_.cy : kDefaultBarHeight;
  CRect bar(5, client.Height() - h - 5, client.Width() - 5, client.Height() - 5);
  bar.InflateRect(1, 1);
  return bar;
}

void CImageZoomView::RepaintProgress()
{
  if (!m_hWnd)
    return;
  const CRect bar = ProgressRect();
  InvalidateRect(&bar, FALSE);
  // Paints at once instead of waiting for the message queue to run empty.
  UpdateWindow();
}

void CImageZoomView::DrawProgressBar(CDC* dc)
{
  CRect client;
  GetClientRect(&client);
  const int cw = client.Width();
  const int ch = client.Height();
  // The fill's length below is cw less this minimum and would turn negative.
  if (cw < kMinBarClientWidth)
    return;
  const int h = skinSize_.cy > 0 ? skinSize_.cy : kDefaultBarHeight;
  const int y = ch - h - 5;

  // Frame
  dc->Rectangle(4, y - 1, cw - 4, ch - 4);
  if (skinSize_.cy <= 0)
    return;

  const int width = cw - 10;
  // The buffer is rebuilt at each paint, as the width may have changed. The old bitmap goes back
  // into the DC first, so that barBitmap_ is free to be deleted.
  if (barDC_.GetSafeHdc()) {
    if (barOldBitmap_)
      ::SelectObject(barDC_.GetSafeHdc(), barOldBitmap_);
    barOldBitmap_ = nullptr;
    barDC_.DeleteDC();
  }
  barBitmap_.DeleteObject();
  HDC screen = ::GetDC(nullptr);
  const bool made = barDC_.CreateCompatibleDC(nullptr) && barBitmap_.CreateCompatibleBitmap(screen, width, h);
  ::ReleaseDC(nullptr, screen);
  if (!made)
    return;
  barOldBitmap_ = ::SelectObject(barDC_.GetSafeHdc(), barBitmap_.m_hObject);
  // Lets the drawing below use client coordinates: (5, y) is the buffer's corner.
  barDC_.SetViewportOrg(-5, -y);

  // Track
  const int tiles = width / kSkinTile;
  for (int i = 0; i < tiles; ++i)
    barDC_.BitBlt(5 + i * kSkinTile, y, kSkinTile, h, &skinDC_, kSkinTrack, 0, SRCCOPY);
  if (width % kSkinTile)
    barDC_.BitBlt(5 + tiles * kSkinTile, y, width % kSkinTile, h, &skinDC_, kSkinTrack, 0, SRCCOPY);

  // Left end
  barDC_.BitBlt(5, y, kSkinEndWidth, h, &skinDC_, kSkinLeftEnd, 0, SRCCOPY);

  // Filled part and its end
  const int percent = std::clamp(percent_, 0, 100);
  // The 30 left out are two margins of 5 and two ends of 10. For a client 230 wide at 50 % the
  // fill is 100, five tiles from x 15, and its end stands at 115; at 100 % the end closes at 225,
  // the bar's right edge.
  const int fill = static_cast<int>(std::int64_t{cw - kMinBarClientWidth} * percent / 100);
  const int fillTiles = fill / kSkinTile;
  for (int i = 0; i < fillTiles; ++i)
    barDC_.BitBlt(15 + i * kSkinTile, y, kSkinTile, h, &skinDC_, kSkinFill, 0, SRCCOPY);
  if (fill % kSkinTile)
    barDC_.BitBlt(15 + fillTiles * kSkinTile, y, fill % kSkinTile, h, &skinDC_, kSkinFill, 0, SRCCOPY);
  barDC_.BitBlt(15 + fill, y, kSkinEndWidth, h, &skinDC_, kSkinFillEnd, 0, SRCCOPY);

  dc->BitBlt(5, y, width, h, &barDC_, 5, y, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Panning

void CImageZoomView::TrackPan(CPoint point)
{
  // Runs its own message loop until the button is released, the capture is lost or the loop's
  // message call returns false; other messages are dispatched meanwhile, so painting goes on.
  // There is no panning while the bar shows.
  if (progressShown_)
    return;
  CRect client;
  GetClientRect(&client);
  const CSize content = ZoomedSize(zoom_);
  const int maxX = std::max(content.cx - client.Width(), 0);
  const int maxY = std::max(content.cy - client.Height(), 0);

  SetCapture();
  CPoint last = point;
  MSG msg;
  while (win::GetModalMessage(&msg)) {
    if (::GetCapture() != m_hWnd) {
      // Whoever took the capture gets what came with it.
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
      break;
    }
    if (msg.message == WM_LBUTTONUP)
      break;
    if (msg.message == WM_MOUSEMOVE) {
      // Under capture the mouse can be left of or above the client area; the cast to short keeps
      // such coordinates negative.
      const CPoint mouse(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
      const CPoint scroll = GetScrollPosition();
      // The picture follows the hand: scroll 100 with the mouse going from 50 to 40 gives 110.
      // last moves on even when the limit holds the view, so turning back pans at once.
      const CPoint to(HoldToInt(std::clamp<std::int64_t>(std::int64_t{scroll.x} + last.x - mouse.x, 0, maxX)),
                      HoldToInt(std::clamp<std::int64_t>(std::int64_t{scroll.y} + last.y - mouse.y, 0, maxY)));
      ScrollToPosition(to);
      last = mouse;
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  // Only our own capture: another window may have taken it meanwhile.
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
}

// ---------------------------------------------------------------------------
// CPreviewWnd

IMPLEMENT_DYNCREATE(CPreviewWnd, CSCView)

const MessageMap& CPreviewWnd::ClassMessageMap()
{
  static const MessageMap map{
      CSCView::ClassMessageMap(),
      {
          LButtonDownEntry(&CPreviewWnd::OnLButtonDown),
          RButtonDownEntry(&CPreviewWnd::OnRButtonDown),
          SetCursorEntry(&CPreviewWnd::OnSetCursor),
          MouseWheelEntry(&CPreviewWnd::OnMouseWheel),
          EraseBkgndEntry(&CPreviewWnd::OnEraseBkgnd),
          MessageEntry(PVM_REPAINT, &CPreviewWnd::OnRepaint),
      },
  };
  return map;
}

CPreviewWnd::CPreviewWnd() : cursor_(LoadCursor(nullptr, IDC_PAN)) {}

// Returns null when the parent has no window or no such control, or when the view can't be made.
// The placeholder is gone before the view is created, so that last failure leaves its place empty.
CPreviewWnd* CPreviewWnd::CreateOverPlaceholder(CWnd* parent, UINT id)
{
  if (!parent || !parent->GetSafeHwnd())
    return nullptr;
  HWND placeholder = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  if (!placeholder)
    return nullptr;
  CRect rect;
  ::GetWindowRect(placeholder, &rect);
  // A child window is placed in its parent's client coordinates, while GetWindowRect answers in
  // screen ones.
  parent->ScreenToClient(&rect);
  ::DestroyWindow(placeholder);

  auto* view = static_cast<CPreviewWnd*>(RUNTIME_CLASS(CPreviewWnd)->CreateObject());
  if (!view)
    return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CPreviewWnd);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, parent, id, &context)) {
    // No window was made, so nothing deletes the object but us.
    delete view;
    return nullptr;
  }
  return view;
}

void CPreviewWnd::OnLButtonDown(UINT, CPoint point)
{
  // Returns only when the pan is over; the default handling of the press comes after it.
  if (GetImage() && IsReady())
    TrackPan(point);
  Default();
}

void CPreviewWnd::OnRButtonDown(UINT, CPoint)
{
  Default();
}

BOOL CPreviewWnd::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
  // Only the client area gets the pan cursor; borders and scroll bars keep their default one.
  if (IsReady() && hitTest == HTCLIENT && GetImage() && cursor_) {
    ::SetCursor(cursor_);
    return TRUE;
  }
  return static_cast<BOOL>(Default());
}

BOOL CPreviewWnd::OnMouseWheel(UINT, short delta, CPoint point)
{
  if (IsReady()) {
    // Wheel messages carry screen coordinates, while the zoom anchor is a client point.
    ScreenToClient(&point);
    if (delta > 0)
      ZoomStep(false, point);
    else if (delta < 0)
      ZoomStep(true, point);
  }
  return static_cast<BOOL>(Default());
}

BOOL CPreviewWnd::OnEraseBkgnd(CDC*)
{
  // Claims the background as erased, since OnDraw fills it in its buffer; erasing here as well
  // would flicker.
  return TRUE;
}

LRESULT CPreviewWnd::OnRepaint(WPARAM, LPARAM)
{
  Invalidate(TRUE);
  return 0;
}
