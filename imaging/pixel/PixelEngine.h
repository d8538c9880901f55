// The pixel side of the library tables: its copies of the four table
// pointers, installed from the library side's provider when the engine
// starts, and the unpremultiply table, which the pixel side owns.
#pragma once

#include "imaging/pixel/LibraryTables.h"

#include <cstdint>

// Asks the provider for the noise, quotient, square-root and product tables,
// in that order, and installs them when all four are there (true); when one is
// missing nothing is installed (false). A null provider changes nothing and
// answers true.
bool InstallLibraryTables(LibraryTableProvider provider);

// 0 at once when already started, without asking the provider; 101 when the
// tables cannot be installed (the engine stays stopped); otherwise builds the
// unpremultiply table, marks the engine started and returns 0.
int InitPixelEngine(LibraryTableProvider provider);
// 0 at once when not started; otherwise lets the drawing engine release its
// edge-table pool, uninstalls the tables and returns that release's result.
int ShutdownPixelEngine();
bool IsPixelEngineStarted();

// The installed tables, null while none are installed. Rows that index them
// fetch the pointer when they are bound, not once per process: a restarted
// library has a new product table.
const std::uint8_t* GetProductTable();
// Row a, column j at [a * kQuotientTableSide + j].
const std::int32_t* GetQuotientTable();
const std::uint8_t* GetSquareRootTable();
// Row y, column x at [y * kNoiseTableSide + x].
const std::uint8_t* GetNoiseTable();

// 256 x 256 bytes, row = alpha, column = premultiplied value: the straight
// value truncated, v * 255 / a clamped to 255; row 0 is all 0 and row 255 the
// identity. Built once, safely, on the first call; kept for the life of the
// process. (The image views use the rounded table of RowConverters.h.)
const std::uint8_t* GetUnpremultiplyTable();
