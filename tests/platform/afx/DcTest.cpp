// The DC wrapper over a memory DC: objects selected and answered back as
// their wrappers, solid fills and 3-D frames, text calls that a derived DC
// takes over, and temporary wrappers freed when their handler is done.
#include "platform/afx/Dc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class MemoryDcTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CDC screen;
    ASSERT_TRUE(screen.Attach(::GetDC(nullptr)));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 8, 6));
    ::ReleaseDC(nullptr, screen.Detach());
    oldBitmap = dc.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    dc.FillSolidRect(0, 0, 8, 6, kWhite);
  }
  void TearDown() override { dc.SelectObject(oldBitmap); }

  CBitmap bitmap;
  CDC dc;
  CBitmap* oldBitmap = nullptr;
};

TEST_F(MemoryDcTest, SelectAnswersTheOwnerOrATemporaryWrapper)
{
  CPen red(PS_SOLID, 1, kRed);
  CPen blue(PS_SOLID, 1, kBlue);
  CPen* stock = dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->m_hObject, ::GetStockObject(BLACK_PEN));
  // The same handle gives the same temporary while it is kept.
  EXPECT_EQ(CPen::FromHandle(static_cast<HPEN>(::GetStockObject(BLACK_PEN))), stock);
  EXPECT_EQ(dc.SelectObject(&blue), &red);
  dc.MoveTo(0, 2);
  dc.LineTo(8, 2);
  EXPECT_EQ(dc.GetPixel(3, 2), kBlue);
  EXPECT_EQ(dc.SelectObject(stock), &blue);
  // Selecting nothing changes nothing and answers null.
  EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_PEN), ::GetStockObject(BLACK_PEN));
}

TEST_F(MemoryDcTest, AWrapperDeletesWhatItOwnsOnly)
{
  HBRUSH kept;
  {
    CBrush stock;
    ASSERT_TRUE(stock.CreateStockObject(WHITE_BRUSH));
    CBrush system;
    ASSERT_TRUE(system.CreateSysColorBrush(COLOR_BTNFACE));
    CBrush own(kRed);
    kept = own;
    CBrush other;
    ASSERT_TRUE(other.Attach(::CreateSolidBrush(kBlue)));
    HGDIOBJ let = other.Detach();
    EXPECT_TRUE(::DeleteObject(let));
    EXPECT_EQ(CGdiObject::FromHandle(kept), &own);
  }
  LOGBRUSH described;
  EXPECT_EQ(::GetObject(kept, sizeof described, &described), 0); // deleted with its wrapper
  EXPECT_NE(::GetObject(::GetStockObject(WHITE_BRUSH), sizeof described, &described), 0);
  EXPECT_NE(::GetSysColorBrush(COLOR_BTNFACE), nullptr);
}

TEST_F(MemoryDcTest, SolidFillsAndFramesLeaveTheBackgroundColour)
{
  dc.SetBkColor(kBlue);
  dc.Draw3dRect(CRect(1, 1, 7, 5), kRed, kBlue);
  EXPECT_EQ(dc.GetBkColor(), kBlue);
  const char* rows[] = {
      "........", ".rrrrrb.", ".r....b.", ".r....b.", ".bbbbbb.", "........",
  };
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      COLORREF expected = rows[y][x] == 'r' ? kRed : rows[y][x] == 'b' ? kBlue : kWhite;
      EXPECT_EQ(dc.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

// A DC that records the text it is asked for instead of drawing it.
class RecordingDc : public CDC {
public:
  BOOL TextOut(int, int, LPCSTR text, int count) override
  {
    said.append(text, static_cast<std::size_t>(count));
    return TRUE;
  }
  int DrawText(LPCSTR text, int count, RECT*, UINT) override
  {
    said.append(text, static_cast<std::size_t>(count));
    return 1;
  }
  std::string said;
};

TEST(CDC, TextCallsReachADerivedDc)
{
  RecordingDc recording;
  CDC& dc = recording;
  CRect rect(0, 0, 10, 10);
  dc.TextOut(0, 0, CString("Grüße"));
  dc.DrawText(CString("|x"), &rect, 0);
  EXPECT_EQ(recording.said, "Grüße|x");
}

TEST(CDC, FromHandleAnswersOneWrapperPerHandle)
{
  HDC screen = ::GetDC(nullptr);
  CDC* first = CDC::FromHandle(screen);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_hDC, screen);
  EXPECT_EQ(CDC::FromHandle(screen), first);
  EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
  ::ReleaseDC(nullptr, screen);
}

// Temporaries made inside a handler outlive nested loops' idle time and go
// at the first idle after the handler returned; those made outside any
// handler stay until the thread ends.
TEST(Temporaries, FreedAtTheFirstIdleAfterTheirHandler)
{
  static const char kind = 0;
  std::vector<int> released;
  auto keep = [&](int handle) {
    afx::KeepTemporary(&kind, reinterpret_cast<const void*>(static_cast<std::intptr_t>(handle)), nullptr,
                       [&released, handle](void*) { released.push_back(handle); });
  };
  keep(1);
  {
    afx::HandlerScope handler;
    keep(2);
    {
      afx::HandlerScope nested;
      keep(3);
      afx::FreeTemporaries(); // a loop inside the nested handler
      EXPECT_TRUE(released.empty());
    }
    afx::FreeTemporaries(); // the nested handler's loop is idle
    EXPECT_EQ(released, std::vector<int>{3});
  }
  afx::FreeTemporaries();
  EXPECT_EQ(released, (std::vector<int>{3, 2}));
  afx::ForgetTemporary(&kind, reinterpret_cast<const void*>(1));
  EXPECT_EQ(released, (std::vector<int>{3, 2, 1}));
}

TEST(Temporaries, FreedWhenTheirThreadEnds)
{
  static const char kind = 0;
  std::atomic<int> released{0};
  std::thread worker([&] {
    afx::KeepTemporary(&kind, &kind, nullptr, [&](void*) { ++released; });
    afx::FreeTemporaries();
  });
  worker.join();
  EXPECT_EQ(released, 1);
}

} // namespace
