// The zoom vocabulary shared by the previews and the zoom boxes that drive
// them: who is told of a zoom change, the steps the wheel and the zoom
// buttons walk, and the entries of a zoom box.
#pragma once

#include <array>

// Told by a preview after its zoom changed, with the zoom it had before.
class ZoomObserver {
public:
  virtual ~ZoomObserver() = default;
  virtual void OnZoomChanged(double zoom, double oldZoom) = 0;
};

// The zooms the wheel and the zoom buttons step through, increasing, from
// 10% to 1000%.
inline constexpr std::size_t kZoomStepCount = 21;
extern const std::array<double, kZoomStepCount> ZoomSteps;

// A zoom box's entries: entry 0 is the fit (its value here is only a
// placeholder, the fit depends on the picture and the window), entries 1 to 9
// are shown as percentages.
inline constexpr std::size_t kZoomPresetCount = 10;
extern const std::array<double, kZoomPresetCount> ZoomPresets;
// The text of entry 0 until a fit replaced it.
inline constexpr const char kZoomFitText[] = "Fit";

// The next step above `zoom` (or below it when `out`), searching from the
// smallest (or the largest); `zoom` itself when there is none.
double NextZoomStep(double zoom, bool out);
