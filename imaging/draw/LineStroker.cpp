/*
 * Computes the outline of a thick polyline as a stream of path items. MakeJoin and MakeCap are
 * plain geometry: each fills a StrokeShape through ShapeWriter, and EmitShape replays it into a
 * visitor, linked to the previous shape by a line. LineStroker walks the points with index_ and
 * direction_ and keeps its place between calls, so NextBatch makes new shapes only while the
 * buffer has nothing to hand out. Reset has to run before the first NextBatch and again after
 * SetPiece, because it sets up the buffer and rewinds the walk.
 */
#include "imaging/draw/LineStroker.h"

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/PathGeometry.h"

#include <cmath>

namespace {

constexpr int kOutputCapacity = 20;

DPoint Sub(const DPoint& a, const DPoint& b)
{
  return DPoint{a.x - b.x, a.y - b.y};
}

double Length(const DPoint& d)
{
  return std::sqrt(d.x * d.x + d.y * d.y);
}

// A zero vector comes back unchanged instead of being divided by zero, so points built from it
// fall onto their base point.
DPoint Unit(const DPoint& d)
{
  const double length = Length(d);
  return length > 0 ? DPoint{d.x / length, d.y / length} : d;
}

DPoint Perpendicular(const DPoint& d)
{
  return Unit(DPoint{-d.y, d.x});
}

// A cap's local frame: (u, v) stands for E + h (u û + v P(û)).
struct CapFrame {
  DPoint e;
  DPoint u;
  DPoint v;
  double h;
  DPoint operator()(double a, double b) const
  {
    return DPoint{e.x + h * (a * u.x + b * v.x), e.y + h * (a * u.y + b * v.y)};
  }
};

class ShapeWriter {
public:
  explicit ShapeWriter(StrokeShape& shape) : shape_(shape) {}
  void Start(const DPoint& p)
  {
    shape_.first = p;
    shape_.any = true;
  }
  void Line(const DPoint& p) { Add(StrokeShape::kLine, p, p, p, false); }
  void Cubic(const DPoint& c1, const DPoint& c2, const DPoint& end) { Add(StrokeShape::kCubic, c1, c2, end, false); }
  void Arc(double radius, bool largeArc, const DPoint& end)
  {
    Add(StrokeShape::kArc, DPoint{radius, radius}, DPoint{0, 0}, end, largeArc);
  }

private:
  void Add(StrokeShape::StepKind kind, const DPoint& c1, const DPoint& c2, const DPoint& end, bool large)
  {
    // Steps beyond kMaxSteps are dropped to stay inside the array; the longest cap, kind 10, needs
    // 10 of the 16.
    if (shape_.count < StrokeShape::kMaxSteps)
      shape_.steps[shape_.count++] = StrokeShape::Step{kind, c1, c2, end, large};
  }
  StrokeShape& shape_;
};

// The handle at q on the side of its neighbour toward, for the curved barbs:
// along prev - next, at an eighth of the two neighbour distances.
DPoint BarbHandle(const DPoint& q, const DPoint& prev, const DPoint& next, bool towardPrev)
{
  const DPoint quarterPrev{q.x + 0.25 * (prev.x - q.x), q.y + 0.25 * (prev.y - q.y)};
  const DPoint quarterNext{q.x + 0.25 * (next.x - q.x), q.y + 0.25 * (next.y - q.y)};
  DPoint direction = Sub(quarterPrev, quarterNext);
  if (Length(direction) >= 0.00001)
    direction = Unit(direction);
  const double quarter = Length(Sub(towardPrev ? quarterPrev : quarterNext, q));
  if (quarter < 0.00001)
    return q;
  const double g = (Length(Sub(prev, q)) + Length(Sub(next, q))) / 8;
  // The two handles of q lie opposite each other at the same distance, which keeps the curve
  // smooth through q. For q (2.5, 0) between (1, -0.5) and (1, 0.5), g is 2 * 1.58 / 8 = 0.395 and
  // the handles are (2.5, -0.395) and (2.5, 0.395).
  const double sign = towardPrev ? 1 : -1;
  return DPoint{q.x + sign * g * direction.x, q.y + sign * g * direction.y};
}

// Expects the shape to be started at local (0, -1), one edge of the stroke. Kinds 0 to 13 each
// finish at (0, 1), the other edge, so the outline can go on from there. a scales the cap along
// the line and b across it, in units of h.
void MakeCapPoints(ShapeWriter& w, const CapFrame& f, int kind, double a, double b)
{
  const bool unit = std::fabs(a - 1) < 1e-6 && std::fabs(b - 1) < 1e-6;
  auto lines = [&](std::initializer_list<DPoint> local) {
    for (const DPoint& p : local)
      w.Line(f(p.x, p.y));
  };
  auto cubic = [&](DPoint c1, DPoint c2, DPoint end) { w.Cubic(f(c1.x, c1.y), f(c2.x, c2.y), f(end.x, end.y)); };
  switch (kind) {
  case 0:
    lines({{0, 1}});
    break;
  case 1:
    if (unit)
      lines({{1, -1}, {1, 1}, {0, 1}});
    else
      lines({{0, -b}, {a, -b}, {a, b}, {0, b}, {0, 1}});
    break;
  case 2:
    if (unit) {
      w.Arc(f.h, false, f(0, 1));
    } else {
      lines({{0, -b}});
      w.Arc(b * f.h, true, f(0, b));
      lines({{0, 1}});
    }
    break;
  case 3:
    lines({{0, -2 * b}, {2 * a, 0}, {0, 2 * b}, {0, 1}});
    break;
  case 4:
    lines({{-0.5 * a, -1.5 * b}, {-0.5 * a, -2 * b}, {2 * a, 0}, {-0.5 * a, 2 * b}, {-0.5 * a, 1.5 * b}, {0, 1}});
    break;
  case 5:
    lines({{0, -1.5 * b}});
    cubic({0, -1.5 * b}, {a, 0}, {2 * a, 0});
    cubic({2 * a, 0}, {a, 0}, {0, 1.5 * b});
    lines({{0, 1}});
    break;
  case 6:
    lines({{0, -1.5 * b},
           {0.5 * a, -1.5 * b},
           {0.5 * a, -1.5 * b},
           {2 * a, 0},
           {0.5 * a, 1.5 * b},
           {0.5 * a, 1.5 * b},
           {0, 1.5 * b},
           {0, 1}});
    break;
  case 7:
    lines({{0, -1}, {0, -0.5 * b}});
    cubic({2 * a, -1.5 * b}, {1.5 * a, -2.5 * b}, {0.5 * a, -3 * b});
    cubic({2.5 * a, -3 * b}, {3 * a, -1.5 * b}, {1.5 * a, -0.5 * b});
    cubic({3 * a, -1.5 * b}, {5.5 * a, 0}, {5.5 * a, 0});
    cubic({5.5 * a, 0}, {3 * a, 1.5 * b}, {1.5 * a, 0.5 * b});
    cubic({3 * a, 1.5 * b}, {2.5 * a, 3 * b}, {0.5 * a, 3 * b});
    cubic({1.5 * a, 2.5 * b}, {2 * a, 1.5 * b}, {0, 0.5 * b});
    lines({{0, 1}});
    break;
  case 8:
    lines({{0, -0.5 * b}});
    cubic({0.5 * a, -b}, {1.5 * a, -b}, {2 * a, 0});
    cubic({1.5 * a, b}, {0.5 * a, b}, {0, 0.5 * b});
    lines({{0, 1}});
    break;
  case 9:
    lines({{0, -0.75 * b}, {2 * a, 0}, {0, 0.75 * b}, {0, 1}});
    break;
  case 10:
    lines({{0, -2 * b}});
    cubic({0.5 * a, -2 * b}, {0.5 * a, -0.5 * b}, {0.5 * a, -0.5 * b});
    lines(
        {{2 * a, -1.5 * b}, {1.5 * a, -0.5 * b}, {3 * a, 0}, {1.5 * a, 0.5 * b}, {2 * a, 1.5 * b}, {0.5 * a, 0.5 * b}});
    cubic({0.5 * a, 0.5 * b}, {0.5 * a, 2 * b}, {0, 2 * b});
    lines({{0, 1}});
    break;
  case 11:
    lines({{0, -0.5 * b},
           {1.5 * a, -1.5 * b},
           {a, -0.5 * b},
           {2.5 * a, 0},
           {a, 0.5 * b},
           {1.5 * a, 1.5 * b},
           {0, 0.5 * b},
           {0, 1}});
    break;
  case 12:
    // The chord is the stroke width 2h, so with a = 2 the radius is 2h and the large arc covers
    // 300 of the 360 degrees.
    w.Arc(a * f.h, true, f(0, 1));
    break;
  case 13: {
    const DPoint q[8] = {{0, 0},       {0, -0.5 * b}, {1.5 * a, -1.5 * b}, {a, -0.5 * b},
                         {2.5 * a, 0}, {a, 0.5 * b},  {1.5 * a, 1.5 * b},  {0, 0.5 * b}};
    auto handle = [&](int at, int toward) {
      const DPoint h = BarbHandle(q[at], q[at - 1], q[at + 1], toward < at);
      return h;
    };
    lines({q[1]});
    // The even points get handles and the odd ones act as their own control points, so the curve
    // is smooth at the tips and has corners at the notches.
    for (int at : {2, 4, 6}) {
      cubic(q[at - 1], handle(at, at - 1), q[at]);
      cubic(handle(at, at + 1), q[at + 1], q[at + 1]);
    }
    lines({{0, 1}});
    break;
  }
  default:
    break;
  }
}

} // namespace

// Works from the unit directions into and out of the vertex, u1 and u2. The shape stays empty for
// a bad index, a neighbour that coincides with the vertex or an unknown joinKind, and EmitShape
// then skips it.
StrokeShape MakeJoin(int side, double h, const PenState& pen, const DPoint* points, int vertex, int count)
{
  StrokeShape shape;
  if (count < 2 || vertex < 0 || vertex >= count)
    return shape;
  const DPoint& v = points[vertex];
  DPoint prev = points[vertex == 0 ? count - 1 : vertex - 1];
  DPoint next = points[vertex == count - 1 ? 0 : vertex + 1];
  // Swapping the neighbours reverses the direction of travel, so the same formulas serve the other
  // side, in the order of the walk back.
  if (side < 0)
    std::swap(prev, next);
  if (PointsEqual(prev, v) || PointsEqual(next, v))
    return shape;
  const DPoint u1 = Unit(Sub(v, prev));
  const DPoint u2 = Unit(Sub(next, v));
  const DPoint p1 = Perpendicular(u1);
  const DPoint p2 = Perpendicular(u2);
  const DPoint bevelStart{v.x - h * p1.x, v.y - h * p1.y};
  const DPoint bevelEnd{v.x - h * p2.x, v.y - h * p2.y};
  ShapeWriter w(shape);
  switch (pen.joinKind) {
  case 0: {
    // b is the cosine of half the turning angle, so h / b is the distance from the vertex to the
    // mitre tip. For a turn from (1, 0) to (0, 1), b is 0.707, the distance 1.414 h and the tip v
    // + (h, -h).
    const double b = Length(DPoint{u1.x + u2.x, u1.y + u2.y}) / 2;
    const double cross = u1.x * u2.y - u1.y * u2.x;
    const double s = cross < 0 ? 1 : cross > 0 ? -1 : 0;
    // s is 1 on the inner side of a turn. The limit there is 0.01 h while the distance is at least
    // h, so with a positive width the inner side gets a bevel.
    const double threshold = s > 0 ? 0.01 * h : pen.miterLimit * h;
    // On a near reversal h / b would explode; twice a positive threshold fails the test below and
    // picks the bevel.
    const double miter = b < 1e-6 ? 2 * threshold : h / b;
    // NaN limits never mitre.
    if (!(threshold >= miter)) {
      w.Start(bevelStart);
      w.Line(bevelEnd);
    } else {
      const DPoint d = Unit(Sub(u1, u2));
      w.Start(DPoint{v.x - s * miter * d.x, v.y - s * miter * d.y});
    }
    break;
  }
  case 1:
    w.Start(bevelStart);
    w.Arc(h, false, bevelEnd);
    break;
  case 2:
    w.Start(bevelStart);
    w.Line(bevelEnd);
    break;
  default:
    break;
  }
  return shape;
}

// The frame's u points out of the line, away from the neighbouring point. The cap therefore runs
// from -v to v at either end, which leads from the first side to the second at the last point and
// back to the first side at point 0.
StrokeShape MakeCap(double h, const PenState& pen, int entry, const DPoint* points, int end, int count)
{
  StrokeShape shape;
  if (count < 2 || entry < 0 || entry >= PenState::kCapEntries || (end != 0 && end != count - 1))
    return shape;
  const CapEntry& cap = pen.caps[entry];
  if (cap.kind < 0 || cap.kind > 13)
    return shape;
  const DPoint& e = points[end];
  const DPoint& neighbour = points[end == 0 ? 1 : end - 1];
  CapFrame frame{e, Unit(Sub(e, neighbour)), DPoint{}, h};
  frame.v = Perpendicular(frame.u);
  ShapeWriter w(shape);
  w.Start(frame(0, -1));
  MakeCapPoints(w, frame, cap.kind, cap.scaleX, cap.scaleY);
  return shape;
}

bool EmitShape(PathVisitor& output, const StrokeShape& shape, bool lineFirst, const Matrix3* matrix)
{
  if (!shape.any)
    return true;
  bool ok = lineFirst ? output.LineTo(shape.first, matrix) : output.MoveTo(shape.first, matrix);
  for (int i = 0; ok && i < shape.count; ++i) {
    const StrokeShape::Step& s = shape.steps[i];
    switch (s.kind) {
    case StrokeShape::kLine:
      ok = output.LineTo(s.end, matrix);
      break;
    case StrokeShape::kCubic:
      ok = output.CubicTo(s.control1, s.control2, s.end, matrix);
      break;
    case StrokeShape::kArc:
      ok = output.ArcTo(s.control1, 0, s.largeArc, true, s.end, matrix);
      break;
    }
  }
  return ok;
}

// The pen is held by reference and has to outlive the stroker, while the matrix is copied.
LineStroker::LineStroker(const DPoint* points, int count, std::int32_t figure, bool closed, const PenState& pen,
                         int startEntry, int endEntry, const Matrix3* matrix)
    : figure_(figure), closed_(closed), pen_(pen), points_(points), count_(count), startEntry_(startEntry),
      endEntry_(endEntry)
{
  if (matrix && !MatrixIsIdentity(matrix))
    matrix_ = *matrix;
}

void LineStroker::SetPiece(const DPoint* points, int count, std::int32_t figure, bool closed, int startEntry,
                           int endEntry)
{
  points_ = points;
  count_ = count;
  figure_ = figure;
  closed_ = closed;
  startEntry_ = startEntry;
  endEntry_ = endEntry;
}

bool LineStroker::Reset()
{
  // The buffer is allocated once and kept for later pieces; failing to get it is the only way
  // Reset returns false.
  if (output_.GetCapacity() == 0 && !output_.SetCapacity(kOutputCapacity))
    return false;
  output_.Reset();
  output_.SetFigure(figure_);
  output_.closed = closed_;
  index_ = 0;
  direction_ = 1;
  ringStarted_ = false;
  return true;
}

bool LineStroker::NextBatch(const PathItem** items, int* count)
{
  // A step may add nothing, as when a join comes out empty, so the buffer is asked again after
  // each one.
  while (!output_.NextBatch(items, count))
    if (!Step())
      return false;
  return true;
}

bool LineStroker::Step()
{
  return closed_ ? StepClosed() : StepOpen();
}

// Three points take five steps: start cap at 0, join at 1, end cap at 2, join at 1 on the second
// side, then Close. An index_ of -1 marks the end.
bool LineStroker::StepOpen()
{
  const int n = count_;
  if (n < 2 || index_ < 0)
    return false;
  const double h = pen_.width / 2;
  const Matrix3* matrix = matrix_ ? &*matrix_ : nullptr;
  if (direction_ > 0) {
    if (index_ == 0) {
      EmitShape(output_, MakeCap(h, pen_, startEntry_, points_, 0, n), false, matrix);
      index_ = 1;
    } else if (index_ < n - 1) {
      EmitShape(output_, MakeJoin(1, h, pen_, points_, index_, n), true, matrix);
      ++index_;
    } else {
      EmitShape(output_, MakeCap(h, pen_, endEntry_, points_, n - 1, n), true, matrix);
      direction_ = -1;
      index_ = n - 2;
    }
    return true;
  }
  if (index_ > 0) {
    EmitShape(output_, MakeJoin(-1, h, pen_, points_, index_, n), true, matrix);
    --index_;
  } else {
    output_.Close(matrix);
    index_ = -1;
  }
  return true;
}

// The two rings run in opposite directions, so their windings cancel in the middle and the band
// between them is filled. A piece of n points takes 2n + 1 steps; four points need 4 joins, a
// linking step and 4 joins back.
bool LineStroker::StepClosed()
{
  const int n = count_;
  if (n < 3 || index_ < 0)
    return false;
  const double h = pen_.width / 2;
  const Matrix3* matrix = matrix_ ? &*matrix_ : nullptr;
  auto emit = [&](const StrokeShape& shape) {
    EmitShape(output_, shape, ringStarted_, matrix);
    ringStarted_ |= shape.any;
  };
  if (direction_ > 0) {
    // Kept in a member because its first point is needed again n steps later, to bring this ring
    // back to its start.
    if (index_ == 0)
      firstJoin_ = MakeJoin(1, h, pen_, points_, 0, n);
    if (index_ < n) {
      emit(index_ == 0 ? firstJoin_ : MakeJoin(1, h, pen_, points_, index_, n));
      ++index_;
    } else {
      if (firstJoin_.any && ringStarted_)
        output_.LineTo(firstJoin_.first, matrix);
      direction_ = -1;
      index_ = n - 1;
      // Makes the second ring open with MoveTo instead of a line across from the first.
      ringStarted_ = false;
    }
    return true;
  }
  emit(MakeJoin(-1, h, pen_, points_, index_, n));
  if (--index_ < 0 && ringStarted_)
    output_.Close(matrix);
  return true;
}

LineStroker* CreateLineStroker(const DPoint* points, int count, std::int32_t figure, bool closed, const PenState& pen,
                               int startEntry, int endEntry, const Matrix3* matrix)
{
  return TryNew<LineStroker>(points, count, figure, closed, pen, startEntry, endEntry, matrix);
}
