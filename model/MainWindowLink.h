// What the model asks of the program's main window. The main dialog
// implements it and registers itself while it exists; tests register fakes.
// With none registered there is no main window and no preview picture.
// Registered, withdrawn and asked on the UI thread.
#pragma once

struct HWND__;
using HWND = HWND__*;
class Image;

class MainWindowLink {
public:
  virtual ~MainWindowLink() = default;
  // The main window's handle: the owner of what the model opens.
  virtual HWND GetWindow() = 0;
  // The picture the preview shows now, or null.
  virtual Image* GetPreviewImage() = 0;
  // The thumbnail view lays out its whole client area again after the list
  // was replaced.
  virtual void RecalcThumbnailLayout() {}
  // Selects an image when none is selected and the list has any.
  virtual void EnsureSelection() {}
  // Whether the thumbnail view has item `index` selected.
  virtual bool IsThumbnailSelected(int /*index*/) { return false; }
  // Adds item `index` to the thumbnail view's selection.
  virtual void SelectThumbnail(int /*index*/) {}
  // A batch is about to run its own chain: the preview lets go of the
  // results it keeps to redo a later preview quickly, which at full size
  // would hold several pictures beside the batch's. The picture shown stays.
  virtual void ReleasePreviewCache() {}
  // Empties the main image list through the thumbnail view (which selects
  // everything and removes the selection). False when the view left it to
  // the model, which then stops the list's loader and removes every item.
  virtual bool RemoveAllThumbnails() { return false; }
};

// Null withdraws the registration.
void SetMainWindowLink(MainWindowLink* link);
MainWindowLink* GetMainWindowLink();
// The registered main window's handle, or null.
HWND GetMainWindow();
