// Anti-aliased rendering of edge tables: a coverage byte per pixel from the
// sub-sample crossings, by counting covered sub-samples (the box filter),
// by a 16-bit weight matrix per pixel (box, cone and Gaussian kernels), or by
// the fixed cone table that spreads each of 4 x 4 sub-samples over 2 x 2
// pixels. Every renderer keeps its state in buffers of its own call, so any
// number of threads may render at once.
#pragma once

#include <cstdint>

struct EdgeTable;
class SpanSink;

// Filter types of the raster parameters.
constexpr std::int32_t kFilterBoxCount = 0;
constexpr std::int32_t kFilterTableCone = 1;
constexpr std::int32_t kFilterGaussian = 4;
constexpr std::int32_t kFilterCone = 5;

// The largest weight matrix: the table's oversampling, at most 16.
constexpr int kMaxKernelSize = 16;

// Renders by the table's render mode (aliased, hairline) or, for filled
// shapes, by the filter type; a requested oversampling of 1 or less renders
// aliased. The table cone filter reads 4 x 4 sub-samples a pixel: a table of
// another oversampling renders through the weighted cone instead, at its own
// size. A null table renders nothing. False when a renderer's buffers cannot
// be had (nothing, or the rows before, went out).
bool RenderEdgeTable(const EdgeTable* table, SpanSink& sink, std::int32_t filterType);

// The renderers RenderEdgeTable chooses from.
bool RenderTableBoxCount(const EdgeTable& table, SpanSink& sink);
// weights: n x n of them (n the table's oversampling), summing to 65535.
bool RenderTableWeighted(const EdgeTable& table, SpanSink& sink, const std::uint16_t* weights);
bool RenderTableConeFilter(const EdgeTable& table, SpanSink& sink);
bool RenderTableCone(const EdgeTable& table, SpanSink& sink);
bool RenderTableGaussian(const EdgeTable& table, SpanSink& sink);

// A kernel fills rows x columns doubles, row by row, from its parameter.
using KernelFunction = void (*)(double* weights, int columns, int rows, double parameter);
void BoxWeights(double* weights, int columns, int rows, double parameter);
// parameter: the radius of the cone.
void ConeWeights(double* weights, int columns, int rows, double parameter);
// parameter: the sigma.
void GaussianWeights(double* weights, int columns, int rows, double parameter);

// Each output is total x weight truncated; what is left of total goes to the
// element at (rows x columns) / 2. Weights that are negative or not finite
// count as 0.
void QuantizeWeights(std::uint16_t* out, int total, const double* weights, int rows, int columns);

// An n x n matrix of the kernel (none: the box) with the table's
// oversampling n as its parameter, quantised and rendered.
bool RenderTableWithKernel(const EdgeTable& table, SpanSink& sink, KernelFunction kernel, double parameter);
bool RenderTableWithWeights(const EdgeTable& table, SpanSink& sink, const double* weights);

// The fixed 5 x 5 cone table, and the sum a sub-sample spreads over the four
// pixels it reaches (row, column 0..3 within its pixel).
std::uint16_t GetConeTableWeight(int i, int j);
int GetConeFilterSpread(int row, int column);
