// What the drawer tells a host window (hovered links and message links) and
// the `string` tag's texts from the string table.
#include "TooltipSupport.h"

#include "platform/afx/Wnd.h"
#include "platform/base/Resources.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT kHoverMessage = WM_USER + 101;
constexpr UINT kLinkMessage = WM_USER + 102;

// A host that keeps what reaches it through its message map.
class CNotifiedWnd : public CWnd {
public:
  std::vector<std::pair<std::intptr_t, LPARAM>> hovers;
  std::vector<std::pair<std::string, LPARAM>> links;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            MessageEntry(kHoverMessage, &CNotifiedWnd::OnHover),
            MessageEntry(kLinkMessage, &CNotifiedWnd::OnLink),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  LRESULT OnHover(WPARAM wParam, LPARAM lParam)
  {
    hovers.emplace_back(static_cast<std::intptr_t>(wParam), lParam);
    return 0;
  }
  LRESULT OnLink(WPARAM wParam, LPARAM lParam)
  {
    // The target text lives only while the message is handled.
    links.emplace_back(reinterpret_cast<const char*>(wParam), lParam);
    return 0;
  }
};

POINT Centre(const RECT& r)
{
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(HtmlNotify, HoveredLinksAndMessageLinksReachTheHostWindow)
{
  CNotifiedWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  tooltip_test::Canvas page(300, 60, RGB(255, 255, 255));
  CHtmlDrawer drawer;
  const CString text = "<a href=http://x.org>one</a> <a msg=Show-Page>two</a> <a>three</a>";
  drawer.Measure(page.dc, text);
  drawer.Draw(page.dc, text, RECT{0, 0, 300, 60});
  const std::vector<HtmlHotSpot> spots = drawer.HotSpots();
  ASSERT_EQ(spots.size(), 3u);

  // Nothing is told before a window is set.
  drawer.OnSetCursor(Centre(spots[0].rect));
  drawer.OnSetCursor(POINT{290, 50});
  drawer.OnLButtonDown(Centre(spots[1].rect));

  drawer.SetHoverNotify(host.m_hWnd, kHoverMessage, 77);
  drawer.SetMessageLinkNotify(host.m_hWnd, kLinkMessage, 88);
  HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(drawer.OnSetCursor(Centre(spots[0].rect)), 1);
  EXPECT_EQ(GetCursor(), hand);
  // Moving within the link tells nothing new.
  EXPECT_EQ(drawer.OnSetCursor(POINT{spots[0].rect.left + 1, Centre(spots[0].rect).y}), 1);
  SetCursor(arrow);
  EXPECT_EQ(drawer.OnSetCursor(Centre(spots[2].rect)), 0);
  EXPECT_EQ(GetCursor(), arrow) << "no link cursor over a link without a target";
  EXPECT_EQ(drawer.OnSetCursor(Centre(spots[1].rect)), 1);
  EXPECT_EQ(drawer.OnSetCursor(POINT{290, 50}), 0);
  EXPECT_EQ(drawer.OnSetCursor(POINT{290, 55}), 0);
  EXPECT_EQ(host.hovers, (std::vector<std::pair<std::intptr_t, LPARAM>>{{0, 77}, {2, 77}, {1, 77}, {-2, 77}}));

  // Message links hand their target to the host; a link without one and
  // places beside the links send nothing.
  drawer.OnLButtonDown(Centre(spots[1].rect));
  drawer.OnLButtonDown(Centre(spots[2].rect));
  drawer.OnLButtonDown(POINT{290, 50});
  EXPECT_EQ(host.links, (std::vector<std::pair<std::string, LPARAM>>{{"show-page", 88}}));
  host.DestroyWindow();
}

TEST(HtmlStringTag, DrawsTheStringTableText)
{
  const ResourceString strings[] = {
      {6001, "Hello"},
      {6002, "Second"},
      {6003, ""},
  };
  SetResourceStringTable(strings, std::size(strings));
  tooltip_test::Canvas page(200, 40, RGB(255, 255, 255));
  CHtmlDrawer drawer;
  const SIZE plain = drawer.Measure(page.dc, "Hello");
  const SIZE second = drawer.Measure(page.dc, "Second");
  // A line with nothing on it.
  const SIZE empty = drawer.Measure(page.dc, "<x>");
  struct Case {
    const char* markup;
    SIZE expected;
  };
  const Case cases[] = {
      {"<string idres=6001>", plain},
      {"<STRING IDDLL=6001 srcdll=other.dll>", plain},
      // The last id wins.
      {"<string idres=6001 iddll=6002>", second},
      {"<string idres=6003>", empty},
      {"<string idres=6999>", empty},
      {"<string>", empty},
      // Numbers in tags carry no sign.
      {"<string idres=-6001>", plain},
      {"<string idres=71537>", empty},
  };
  for (const Case& c : cases) {
    const SIZE size = drawer.Measure(page.dc, c.markup);
    EXPECT_EQ(size.cx, c.expected.cx) << c.markup;
    EXPECT_EQ(size.cy, c.expected.cy) << c.markup;
  }

  // Placed as a run, without the text transform or the overline of its
  // style.
  drawer.SetStyleSheet("body {font-size: 8pt; color:black; font-family:Microsoft Sans Serif; text-transform: uppercase}");
  const SIZE upper = drawer.Measure(page.dc, "Hello");
  const SIZE fromTable = drawer.Measure(page.dc, "<font style=o><string idres=6001></font>");
  EXPECT_NE(upper.cx, plain.cx);
  EXPECT_EQ(fromTable.cx, plain.cx);
  tooltip_test::Canvas drawn(200, 40, RGB(255, 255, 255));
  drawer.Draw(drawn.dc, "<font style=o><string idres=6001></font>", RECT{0, 0, 200, 40});
  tooltip_test::Canvas reference(200, 40, RGB(255, 255, 255));
  drawer.SetStyleSheet(nullptr);
  drawer.Measure(reference.dc, "Hello");
  drawer.Draw(reference.dc, "Hello", RECT{0, 0, 200, 40});
  EXPECT_EQ(drawn.Pixels(), reference.Pixels());
  SetResourceStringTable(nullptr, 0);
}

} // namespace
