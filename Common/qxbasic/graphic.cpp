// Graphics window and printing: the shared graphics settings and the release
// of the drawing objects when a run ends.
#include "Common/qxbasic/graphic.h"

GraphicsState qxGraphics;

void ResetGraphicsDefaults()
{
  qxGraphics = GraphicsState{};
}

void ReleaseGraphicsResources()
{
  qxGraphics.screenFont.reset();
  qxGraphics.printerFont.reset();
  qxGraphics.printerContext.reset();
  qxGraphics.printing = false;
}

bool IsGraphicsPrinting()
{
  return qxGraphics.printing;
}
