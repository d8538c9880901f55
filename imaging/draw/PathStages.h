// The two stages every fill and stroke may pass through: FlattenStage turns
// curves and arcs into lines, DashStage cuts lines into dashes.
#pragma once

#include "imaging/draw/PathSource.h"

class PenState;

// A stage over upstream: adopt true takes over the caller's reference, false
// adds one of its own; either way the stage releases it when destroyed. Null
// when memory is short (an adopted upstream is then released).
//
// The tolerance is in squared device units, measured through the matrix
// (null: identity); the lines handed out keep the untransformed points.
PathSource* NewFlattenStage(PathSource* upstream, double tolerance, const Matrix3* matrix, bool adopt);
// Dashes by the pen's pattern, restarted at every figure; the stage keeps its
// own copy of the pattern. A pen without dashes passes lines through.
PathSource* NewDashStage(PathSource* upstream, const PenState& pen, bool adopt);
