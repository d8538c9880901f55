/*
 * Holds the zoom tables and steps from any zoom, even one between entries, to its nearest
 * neighbour.
 */
#include "ui/Zoom.h"

// Must stay increasing: NextZoomStep returns the first match it meets.
const std::array<double, kZoomStepCount> ZoomSteps = {
    1.0 / 10, 1.0 / 9, 1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0,
    1.5,      2.0,     3.0,     4.0,     5.0,     6.0,     7.0,     8.0,     9.0,     10.0,
};

const std::array<double, kZoomPresetCount> ZoomPresets = {0.0, 0.1, 0.25, 0.33, 0.5, 0.66, 1.0, 2.0, 5.0, 10.0};

double NextZoomStep(double zoom, bool out)
{
  if (out) {
    for (auto step = ZoomSteps.rbegin(); step != ZoomSteps.rend(); ++step) {
      // Strict, so 1.0 moves on to 2/3 instead of sticking.
      if (*step < zoom)
        return *step;
    }
  } else {
    for (double step : ZoomSteps) {
      if (step > zoom)
        return step;
    }
  }
  return zoom;
}
