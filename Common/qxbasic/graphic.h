// Graphics window and printing: the settings the graphics statements share
// (window size, font, text alignment, coordinate origin), the drawing objects
// a run may have made (the screen and printer fonts, the printer context),
// and the graphics statements. The host has no display for a graphics
// window: opening one reports an Error, so every drawing statement finds no
// window, after its arguments have been checked. Graphics printing writes its
// document to a file. Every run starts from the default settings and ends
// with the drawing objects released.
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

// Two letters, "l", "c" or "r" and then "t", "b" or "c", any case; otherwise
// an Error "invalid text-alignement" or "invalid window origin".
bool SetTextAlignment(const char* text);
bool SetWindowOrigin(const char* text);
// Sets winwidth or winheight; below 1 the value is kept and an Error reported.
void SetWindowSize(bool width, double value);
// The bitmap text of a window rectangle (getbit$).
std::string WindowBitmapText(double x1, double y1, double x2, double y2);
// The font text of a screen font: its family and height ("swiss" and 13 when
// the text names none; an unknown family warns and becomes "swiss").
void ParseFontText(const std::string& text, std::string& family, int& height);

struct ScriptCommand;
// Commands.
void OpenWindow(ScriptCommand* command);
void CloseWindow();
void ClearWindow();
void DrawDot(ScriptCommand* command);
void DrawLine(ScriptCommand* command);
void DrawCircle(ScriptCommand* command);
void DrawRectangle(ScriptCommand* command);
void DrawText(ScriptCommand* command);
void PutBitmap(ScriptCommand* command);
void OpenPrinter(ScriptCommand* command);
void ClosePrinter();
void MoveOrigin();
