// The main window's zoom controls: the buttons, the zoom box's list with its
// "Fit" entry, and zooms typed into the box, which never leave 10% to 1000%.
#include "MainDlgTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace main_dlg_test;

class MainDlgZoomTest : public MainDlgTest {
protected:
  // A picture in the preview, owned by the dialog as the preview's pictures
  // are.
  static void ShowPicture(MainDialog& dialog, int width, int height)
  {
    auto* image = new Image();
    ASSERT_EQ(image->CreateBgr24(width, height, nullptr).GetCode(), 0u);
    CPreviewWnd* preview = dialog->GetPreview();
    ASSERT_NE(preview, nullptr);
    preview->SetImage(image);
    preview->SetReady(true);
    preview->SetZoom(1.0, CImageZoomView::kAnchorCenter);
  }
  static void Notify(MainDialog& dialog, WORD code)
  {
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, code),
                        reinterpret_cast<LPARAM>(dialog.Control(IDC_ZOOM_BOX)));
  }
  static void Type(MainDialog& dialog, const char* text)
  {
    ::SetWindowText(dialog.Control(IDC_ZOOM_BOX), text);
    Notify(dialog, CBN_EDITCHANGE);
  }
  static void Choose(MainDialog& dialog, int entry)
  {
    ::SendMessage(dialog.Control(IDC_ZOOM_BOX), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    Notify(dialog, CBN_SELCHANGE);
  }
  static std::string Entry(MainDialog& dialog, int entry)
  {
    char text[32] = {};
    ::SendMessage(dialog.Control(IDC_ZOOM_BOX), CB_GETLBTEXT, static_cast<WPARAM>(entry),
                  reinterpret_cast<LPARAM>(text));
    return text;
  }
  static std::string BoxText(MainDialog& dialog) { return option_pages_test::TextOf(dialog.Control(IDC_ZOOM_BOX)); }
};

TEST_F(MainDlgZoomTest, TypedZooms)
{
  MainDialog dialog;
  ShowPicture(dialog, 400, 300);
  CPreviewWnd* preview = dialog->GetPreview();
  struct Case {
    const char* typed;
    double zoom;  // 0: the zoom before stays
    const char* shown;  // what the box holds afterwards
  } cases[] = {
      {"50", 0.5, "50"},       // applied at once, the text left as typed
      {"5", 0, "5"},           // on the way to 50 or 500: nothing yet
      {"5000", 10.0, "5000"},  // held to the largest zoom
      {"50%", 0.5, "50%"},     {"200", 2.0, "200"},   {"", 0, ""},       {"abc", 0, "abc"},
      {"-5", 0, "-5"},         {"nan", 0, "nan"},     {"inf", 10.0, "inf"}, {"1e999", 10.0, "1e999"},
      {"10", 0.1, "10"},       {"9.99", 0, "9.99"},   {"1000", 10.0, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    preview->SetZoom(1.0, CImageZoomView::kAnchorCenter);
    Type(dialog, c.typed);
    const double zoom = preview->GetZoom();
    EXPECT_DOUBLE_EQ(zoom, c.zoom == 0 ? 1.0 : c.zoom);
    EXPECT_GE(zoom, 0.1);
    EXPECT_LE(zoom, 10.0);
    EXPECT_EQ(BoxText(dialog), c.shown);
    // Leaving the box shows the zoom that holds.
    Notify(dialog, CBN_KILLFOCUS);
    EXPECT_EQ(BoxText(dialog), std::string(CImageZoomView::FormatZoom(preview->GetZoom())));
  }
}

TEST_F(MainDlgZoomTest, FitShowsItsPercentageAndTheListOffersFitAgain)
{
  MainDialog dialog;
  ShowPicture(dialog, 4000, 3000);
  CPreviewWnd* preview = dialog->GetPreview();
  const double fit = preview->GetFitZoom();
  ASSERT_GT(fit, 0.0);
  ASSERT_LT(fit, 1.0);

  Choose(dialog, 0);
  EXPECT_DOUBLE_EQ(preview->GetZoom(), fit);
  const std::string percentage(CImageZoomView::FormatZoom(fit));
  EXPECT_EQ(Entry(dialog, 0), percentage);
  EXPECT_EQ(BoxText(dialog), percentage);

  Notify(dialog, CBN_DROPDOWN);
  EXPECT_EQ(Entry(dialog, 0), "Fit");
  EXPECT_EQ(::SendMessage(dialog.Control(IDC_ZOOM_BOX), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(::SendMessage(dialog.Control(IDC_ZOOM_BOX), CB_GETCOUNT, 0, 0), 10);

  // A preset entry sets its zoom.
  Choose(dialog, 7);
  EXPECT_DOUBLE_EQ(preview->GetZoom(), 2.0);
  EXPECT_EQ(BoxText(dialog), "200%");
}

TEST_F(MainDlgZoomTest, FitBeforeTheFirstPreviewDoesNothing)
{
  MainDialog dialog;
  CPreviewWnd* preview = dialog->GetPreview();
  ASSERT_NE(preview, nullptr);
  const double before = preview->GetZoom();
  Choose(dialog, 0);
  EXPECT_DOUBLE_EQ(preview->GetZoom(), before);
  EXPECT_EQ(Entry(dialog, 0), "Fit");
  // The buttons do nothing without a picture either.
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAIN_ZOOM_IN, BN_CLICKED),
                      reinterpret_cast<LPARAM>(dialog.Control(IDC_MAIN_ZOOM_IN)));
  EXPECT_DOUBLE_EQ(preview->GetZoom(), before);
}

TEST_F(MainDlgZoomTest, ButtonsStepAndTheBoxFollows)
{
  MainDialog dialog;
  ShowPicture(dialog, 400, 300);
  CPreviewWnd* preview = dialog->GetPreview();
  auto click = [&](int id) {
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.Control(id)));
  };
  click(IDC_MAIN_ZOOM_IN);
  const double in = preview->GetZoom();
  EXPECT_GT(in, 1.0);
  EXPECT_EQ(BoxText(dialog), std::string(CImageZoomView::FormatZoom(in)));
  click(IDC_MAIN_ZOOM_OUT);
  click(IDC_MAIN_ZOOM_OUT);
  const double out = preview->GetZoom();
  EXPECT_LT(out, 1.0);
  EXPECT_EQ(BoxText(dialog), std::string(CImageZoomView::FormatZoom(out)));
  // At the last step nothing changes.
  for (int i = 0; i < 40; ++i)
    click(IDC_MAIN_ZOOM_OUT);
  EXPECT_DOUBLE_EQ(preview->GetZoom(), 0.1);
  EXPECT_EQ(BoxText(dialog), "10%");
}

} // namespace
