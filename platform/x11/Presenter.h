// Shows the window layer's top-level windows on an X server. One presenter
// thread owns the connection: window threads leave it what changed (see
// win::DisplayBackEnd) and it routes the server's input back through the
// layer's injection calls, which queue it for the thread of the window
// concerned.
#pragma once

namespace x11 {

// Shows the windows on $DISPLAY from now on. False, with the reason on
// standard error, when no display is named, it cannot be opened, or it has
// no TrueColor visual of 24 or 32 bits.
bool StartPresenter();
// Waits until what was drawn and asked for so far has gone out and the
// server has it.
void WaitPresented();
// Closes the connection; the windows stay, headless. For the end of the
// program (or of a test): no window thread may be drawing meanwhile.
void StopPresenter();

} // namespace x11
