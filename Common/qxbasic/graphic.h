// Graphics window and printing: the settings the graphics statements share
// (window size, font, text alignment, coordinate origin) and the drawing
// objects a run may have made (the screen and printer fonts, the printer
// context). Every run starts from the default settings and ends with the
// drawing objects released.
#pragma once

#include <memory>
#include <string>

// A font or device context made for the graphics statements; deleting it
// releases what it holds.
class GraphicsObject {
public:
  virtual ~GraphicsObject() = default;
};

struct GraphicsState {
  int winWidth = 100;
  int winHeight = 100;
  int fontHeight = 10;
  std::string fontName;
  std::string textAlign = "lb";
  std::string windowOrigin = "lt";
  bool windowOpen = false;
  bool printing = false;
  std::unique_ptr<GraphicsObject> screenFont;
  std::unique_ptr<GraphicsObject> printerFont;
  std::unique_ptr<GraphicsObject> printerContext;
};
extern GraphicsState qxGraphics;

// The settings every run starts from; drawing objects of an earlier run go.
void ResetGraphicsDefaults();
// The end of a run: the fonts and the printer context are released, and
// graphics printing, which needs the context, stops.
void ReleaseGraphicsResources();
bool IsGraphicsPrinting();
