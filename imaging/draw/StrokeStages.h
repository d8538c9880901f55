// The stages that shape a path for stroking and transformation, and the
// assembly of the stroke chain: flatten, dash, then the outline of every
// piece (or, for thin strokes, the flattened lines for one-pixel rendering).
#pragma once

#include "imaging/draw/PathSource.h"

#include <cstdint>

class PenState;

// A curve that text and paths can be bent along: the point at a distance
// along it and the unit normal there.
class PathGuide {
public:
  virtual ~PathGuide() = default;
  virtual void PointAndNormal(double distance, DPoint* point, DPoint* normal) const = 0;
};

// Strokes that take the hairline path: no dashes, width at most 1, no
// transformation of a user-unit pen, and one sample a pixel (an oversampling
// below 1 counts as 1).
bool IsThinStroke(const PenState& pen, const Matrix3* matrix, std::int32_t oversampling);

// The stroke chain over source: flattened with the tolerance through the
// matrix, then for render modes 2 and 3 handed on for one-pixel rendering,
// otherwise dashed when the pen has dashes and outlined. adopt as for every
// stage: true hands the caller's reference to the chain (released when the
// chain cannot be made), false keeps it the caller's. Null when memory is
// short.
PathSource* CreateStrokeSource(PathSource* source, std::int32_t renderMode, const PenState& pen, const Matrix3* matrix,
                               double tolerance, std::int32_t oversampling, bool adopt);

// The outline stage alone, over a flattened (and possibly dashed) source. It
// runs its source once at construction to count each figure's pieces, so
// that only a figure's first and last pieces get its own caps.
PathSource* CreateStrokeOutlineStage(PathSource* source, const PenState& pen, const Matrix3* matrix,
                                     std::int32_t oversampling, bool adopt);
// Every item through the 3 x 3 matrix (with the perspective divide); arcs
// become cubic curves of at most a quarter turn.
PathSource* CreateTransformStage(PathSource* source, const Matrix3* matrix, bool adopt);
// A new reference to source, or, when check is set and some figure of the
// source is marked to be skipped, a stage that passes over those figures.
PathSource* CreateFigureFilterStage(PathSource* source, bool check);
// The flattened source unchanged, for one-pixel rendering.
PathSource* CreateHairlineStage(PathSource* source, bool adopt);
// Every item bent along the guide (x the distance along it, y the distance
// along its normal) after the matrix (null: identity), refitted as cubics.
PathSource* CreateCurveFitStage(PathSource* source, const PathGuide& guide, const Matrix3* matrix, bool adopt);
