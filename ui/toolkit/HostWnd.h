// Plain child windows that take the place of placeholder controls of a
// dialog template and paint one thing through Draw: a picture
// (PictureHostWnd.h) or help text in the program's markup (HtmlHostWnd.h).
// A host paints no background of its own: the parent's shows through, and a
// host asks the parent to repaint it under new content.
#pragma once

#include "platform/afx/Wnd.h"

class CHostWnd : public CWnd {
public:
  CHostWnd() = default;

  // Destroys the parent's child `id` and creates the host in its rectangle
  // with its id, with `style`, the placeholder's style and WS_CHILD; the host
  // comes last among the parent's children. False without such a child or
  // when the creation fails.
  bool CreateOverPlaceholder(UINT id, CWnd* parent, DWORD style, DWORD exStyle);

  // 2, the default, centres the content; see the hosts for 0 and 1. Nothing
  // is repainted.
  void SetAlignment(int alignment) { m_alignment = alignment; }
  int GetAlignment() const { return m_alignment; }

  virtual void Draw(CDC* dc) = 0;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnPaint();

  int m_alignment = 2;
};
