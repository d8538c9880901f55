// SaveDC, RestoreDC and IntersectClipRect: a DC's state kept on its own stack
// and the clip narrowed to rectangles, as a page drawn in nested boxes uses
// them.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gdi_test;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// One call on the DC together with what must hold after it. The helpers below fill in the members
// that their operation uses.
struct Step {
  enum Op { Save, Restore, Intersect, Origin } op;
  // Save: the level it answers; Restore: the level asked for and whether it
  // succeeds; Intersect: the rectangle and the region kind it answers;
  // Origin: the new viewport origin in left and top.
  int level;
  RECT rect;
  int answer;
  // The clip box and kind afterwards, in logical coordinates.
  RECT box;
  int kind;
};

// The whole surface, equal to the 20 by 10 canvas that each case gets.
constexpr RECT kAll{0, 0, 20, 10};
constexpr RECT kNone{0, 0, 0, 0};

// The level doubles as the expected answer, since SaveDC returns the level it has just stored.
Step SaveStep(int level, RECT box, int kind = SIMPLEREGION)
{
  return Step{Step::Save, level, {}, level, box, kind};
}
Step RestoreStep(int level, BOOL answer, RECT box, int kind = SIMPLEREGION)
{
  return Step{Step::Restore, level, {}, answer, box, kind};
}
// One kind serves twice: IntersectClipRect and the GetClipBox call after it both report the
// complexity of the same clip.
Step IntersectStep(RECT rect, RECT box, int kind = SIMPLEREGION)
{
  return Step{Step::Intersect, 0, rect, kind, box, kind};
}
Step OriginStep(int x, int y, RECT box)
{
  return Step{Step::Origin, 0, RECT{x, y, 0, 0}, 0, box, SIMPLEREGION};
}

struct ClipCase {
  const char* name;
  std::vector<Step> steps;
};

// RECT has no comparison operator of its own; as text, two of them can be compared and a failure
// shows the coordinates.
std::string Text(const RECT& r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

} // namespace

TEST(GdiClipStack, SavesRestoresAndIntersectionsKeepTheClipTheyShould)
{
  // Failed restores repeat the box of the step before them, because a refused call must leave the
  // clip as it was.
  const std::vector<ClipCase> cases = {
      {"nested saves come back one at a time",
       {SaveStep(1, kAll), IntersectStep({2, 2, 18, 8}, {2, 2, 18, 8}), SaveStep(2, {2, 2, 18, 8}),
        IntersectStep({10, 0, 20, 10}, {10, 2, 18, 8}), RestoreStep(-1, TRUE, {2, 2, 18, 8}),
        RestoreStep(-1, TRUE, kAll), RestoreStep(-1, FALSE, kAll)}},
      {"a restore to an older level drops the later saves",
       {SaveStep(1, kAll), IntersectStep({0, 0, 10, 10}, {0, 0, 10, 10}), SaveStep(2, {0, 0, 10, 10}),
        IntersectStep({0, 0, 5, 5}, {0, 0, 5, 5}), SaveStep(3, {0, 0, 5, 5}),
        IntersectStep({1, 1, 2, 2}, {1, 1, 2, 2}), RestoreStep(2, TRUE, {0, 0, 10, 10}),
        RestoreStep(3, FALSE, {0, 0, 10, 10}), RestoreStep(2, FALSE, {0, 0, 10, 10}), RestoreStep(1, TRUE, kAll),
        RestoreStep(-1, FALSE, kAll)}},
      {"a negative level counts back from the newest save",
       {SaveStep(1, kAll), IntersectStep({0, 0, 10, 10}, {0, 0, 10, 10}), SaveStep(2, {0, 0, 10, 10}),
        SaveStep(3, {0, 0, 10, 10}), RestoreStep(-3, TRUE, kAll), SaveStep(1, kAll)}},
      {"a restore without a save changes nothing",
       {IntersectStep({3, 3, 6, 6}, {3, 3, 6, 6}), RestoreStep(-1, FALSE, {3, 3, 6, 6}),
        RestoreStep(1, FALSE, {3, 3, 6, 6}), RestoreStep(0, FALSE, {3, 3, 6, 6})}},
      {"level 0 is no save, and one past the newest is none either",
       {SaveStep(1, kAll), RestoreStep(0, FALSE, kAll), RestoreStep(2, FALSE, kAll), RestoreStep(-2, FALSE, kAll),
        RestoreStep(1, TRUE, kAll)}},
      {"rectangles without a common pixel leave nothing, until the restore",
       {SaveStep(1, kAll), IntersectStep({0, 0, 5, 5}, {0, 0, 5, 5}),
        IntersectStep({10, 0, 20, 10}, kNone, NULLREGION), RestoreStep(-1, TRUE, kAll)}},
      {"an inverted or empty rectangle",
       {SaveStep(1, kAll), IntersectStep({12, 8, 4, 2}, {4, 2, 12, 8}), IntersectStep({6, 6, 6, 9}, kNone, NULLREGION),
        RestoreStep(1, TRUE, kAll)}},
      {"a rectangle beyond the surface keeps the surface",
       {IntersectStep({-100, -100, 100, 100}, kAll)}},
      {"the clip is kept in device pixels and the origin comes back with it",
       {SaveStep(1, kAll), OriginStep(5, 5, {-5, -5, 15, 5}), IntersectStep({0, 0, 5, 5}, {0, 0, 5, 5}),
        OriginStep(0, 0, {5, 5, 10, 10}), RestoreStep(-1, TRUE, kAll)}},
  };

  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh canvas per case starts with an empty stack and a full clip, so the first save
    // answers 1.
    MemoryCanvas canvas(20, 10);
    HDC dc = canvas.Dc();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.op) {
      case Step::Save:
        EXPECT_EQ(SaveDC(dc), s.answer);
        break;
      // A positive level names a save, a negative one counts from the newest. With three saves, -3
      // is level 3 + 1 - 3 = 1; it drops all three, so the next save answers 1 again. With one
      // save, -2 would be level 0, which is refused.
      case Step::Restore:
        EXPECT_EQ(RestoreDC(dc, s.level), s.answer);
        break;
      // An inverted rectangle is put in order first: 12,8,4,2 cuts the clip to 4,2,12,8. One
      // without width, such as 6,6,6,9, leaves an empty clip, for which the box is all zeros.
      case Step::Intersect:
        EXPECT_EQ(IntersectClipRect(dc, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom), s.answer);
        break;
      // Moving the origin renames coordinates without moving the clip. At origin 5,5 the full
      // surface reads -5,-5,15,5; the rectangle 0,0,5,5 cut there covers device pixels 5 to 10 and
      // reads 5,5,10,10 once the origin is back at 0,0.
      case Step::Origin:
        SetViewportOrgEx(dc, s.rect.left, s.rect.top, nullptr);
        break;
      }
      // Checked after each step, so a mismatch points to the call that caused it. The checks don't
      // abort, and the remaining steps still run.
      RECT box{};
      EXPECT_EQ(GetClipBox(dc, &box), s.kind);
      EXPECT_EQ(Text(box), Text(s.box));
    }
  }
}

TEST(GdiClipStack, DrawingStaysInsideTheIntersectionAndCoversAllAgainAfterTheRestore)
{
  MemoryCanvas canvas(8, 4);
  HDC dc = canvas.Dc();
  FillWith(dc, 8, 4, kWhite);
  const int level = SaveDC(dc);
  IntersectClipRect(dc, 2, 1, 6, 3);
  // The fill asks for the whole canvas, but only columns 2 to 5 of rows 1 and 2 may change.
  FillWith(dc, 8, 4, kRed);
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID) << "outside the clip";
  // The clip limits reading as well, so it has to be lifted before the full picture can be
  // compared.
  ASSERT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(PixelArt(dc, RECT{0, 0, 8, 4}, {{kWhite, '.'}, {kRed, '#'}}),
            (std::vector<std::string>{"........", "..####..", "..####..", "........"}));
  FillWith(dc, 8, 4, kBlue);
  EXPECT_EQ(PixelArt(dc, RECT{0, 0, 8, 4}, {{kBlue, 'b'}}), (std::vector<std::string>(4, "bbbbbbbb")));
}

// Two saves hold different states: level 1 the pen, red text, transparent mode and position 3,2;
// level 2 the brush, blue text, opaque mode and position 0,0.
TEST(GdiClipStack, ARestorePutsBackObjectsColoursAndModesButNoObjectDeletedMeanwhile)
{
  MemoryCanvas canvas(4, 4);
  HDC dc = canvas.Dc();
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  // Kept because the DC must get another pen back before the test's own can be deleted.
  HGDIOBJ stockPen = SelectObject(dc, pen);
  SetTextColor(dc, kRed);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 3, 2, nullptr);
  ASSERT_EQ(SaveDC(dc), 1);

  SelectObject(dc, stockPen);
  HGDIOBJ stockBrush = SelectObject(dc, brush);
  SetTextColor(dc, kBlue);
  SetBkMode(dc, OPAQUE);
  MoveToEx(dc, 0, 0, nullptr);
  ASSERT_EQ(SaveDC(dc), 2);
  // Taking the brush out of the DC lets it be deleted, even though the state saved at level 2
  // still refers to it.
  SelectObject(dc, stockBrush);
  // The brush saved at level 2 goes away before the restore.
  EXPECT_TRUE(DeleteObject(brush));

  // The saved brush no longer exists, so the stock brush selected now stays; the restore itself
  // still succeeds.
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), stockBrush) << "a deleted brush is not put back";
  EXPECT_EQ(GetTextColor(dc), kBlue);

  // Unlike the brush, the pen is still alive, so it replaces the stock pen selected since the
  // save.
  ASSERT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), stockBrush);
  EXPECT_EQ(GetTextColor(dc), kRed);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  POINT at{};
  GetCurrentPositionEx(dc, &at);
  EXPECT_EQ(at.x, 3);
  EXPECT_EQ(at.y, 2);
  EXPECT_FALSE(DeleteObject(pen)) << "the pen is in the DC again";
  // Once the stock pen takes its place, the delete that was just refused succeeds.
  SelectObject(dc, stockPen);
  EXPECT_TRUE(DeleteObject(pen));
}

// Without a DC each call reports failure in its own way: level 0, FALSE and REGION_ERROR.
TEST(GdiClipStack, AnInvalidDcHasNoStack)
{
  EXPECT_EQ(SaveDC(nullptr), 0);
  EXPECT_FALSE(RestoreDC(nullptr, -1));
  EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), REGION_ERROR);
}
