// What the text tests draw with: the pinned face, the image drawing context,
// and guides along a straight line and a circle measured by arc length.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/draw/TextCharIterator.h"
#include "imaging/draw/TextOutlineSource.h"

#include "FreeTypeFontFace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace draw_test {

inline std::shared_ptr<FreeTypeFontFace> OpenDejaVuSans(double size)
{
  std::shared_ptr<FreeTypeFontFace> face = FreeTypeFontFace::Open(kDejaVuSansPath, size);
  EXPECT_TRUE(face) << kDejaVuSansPath;
  if (face) {
    // Another version of the face would draw other pictures than the goldens.
    EXPECT_EQ(face->GetVersionString(), kDejaVuSansVersion);
  }
  return face;
}

// The line y = baseline, measured from x = 0, its normal pointing down.
class StraightGuide final : public PathGuide {
public:
  explicit StraightGuide(double baseline) : baseline_(baseline) {}
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    *point = DPoint{distance, baseline_};
    *normal = DPoint{0, 1};
  }

private:
  double baseline_;
};

// A circle run clockwise on screen from its top, its normal pointing to the
// centre, so that text stands on its outside.
class CircleGuide final : public PathGuide {
public:
  CircleGuide(double cx, double cy, double radius) : cx_(cx), cy_(cy), radius_(radius) {}
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    const double angle = -M_PI / 2 + distance / radius_;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    *point = DPoint{cx_ + radius_ * c, cy_ + radius_ * s};
    *normal = DPoint{-c, -s};
  }

private:
  double cx_;
  double cy_;
  double radius_;
};

} // namespace draw_test
