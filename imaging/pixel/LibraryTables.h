// The lookup tables that let the pixel engine do its byte arithmetic without
// dividing, and the start and stop of the imaging library. This is the
// library side: it builds the product, quotient, square-root and noise tables
// and hands them out by number; the pixel engine (PixelEngine.h) takes its
// own copies of the pointers through the provider.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstddef>
#include <cstdint>

// Table numbers of GetLibraryTable.
constexpr int kProductTableId = 0;
constexpr int kQuotientTableId = 1;
constexpr int kSquareRootTableId = 2;
constexpr int kNoiseTableId = 3;

// Product table: bytes, entry p = (p + 128) / 255 for p = 0..65025, so
// entry a * b is a * b / 255 rounded for any two bytes. Sized to the largest
// product, not to 65536.
constexpr std::size_t kProductTableSize = 255 * 255 + 1;
// Quotient table: 256 rows of 256 int32, row a column j = a / j in 16.16
// fixed point rounded half up; column 0 is 0.
constexpr std::size_t kQuotientTableSide = 256;
// Square-root table: 256 bytes, entry i = floor(sqrt(i / 255) * 255).
constexpr std::size_t kSquareRootTableSize = 256;
// Noise table: 128 rows of 128 bytes of values 0..253, the same in every run
// and on every machine.
constexpr std::size_t kNoiseTableSide = 128;
constexpr std::size_t kNoiseTableSize = kNoiseTableSide * kNoiseTableSide;
constexpr std::uint8_t kNoiseMaximum = 253;

// Starts the library before any image is touched: builds the tables and
// starts the pixel engine with them. 0, or the first failure: 102 when the
// product table cannot be allocated, 101 when the engine is handed a missing
// table. Safe to call again and from several threads; a started library is
// left as it is.
int InitImagingLibrary();
// Stops the pixel engine and frees the product table. No table may be read
// after it; InitImagingLibrary may start the library again.
void ShutdownImagingLibrary();

// Builds the tables that are not built yet; tables already built are kept, so
// pointers handed out earlier stay valid. Error 102 when the product table's
// block cannot be allocated.
ErrorResult BuildLibraryTables();
// Frees the product table; GetLibraryTable(kProductTableId) is null after it.
void ReleaseProductTable();

// The first byte of a table by number: the product table only while it is
// built (null otherwise); the other three always, built on first request.
// Any other number gives null.
const void* GetLibraryTable(int which);

using LibraryTableProvider = const void* (*)(int which);
// GetLibraryTable: the only link from the library side to the pixel side.
LibraryTableProvider GetLibraryTableProvider();
