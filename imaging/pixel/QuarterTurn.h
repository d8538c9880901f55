// Exact turns by multiples of 90 degrees and mirrors: no resampling, only
// rows copied (forwards or backwards) or columns gathered into rows.
//
// The setting is a reverse flag per axis and an integer 2 x 2 matrix. When
// m01 is 0 each output row is a source row, read forwards (m00 = 1) or from
// its last pixel (m00 = -1), taken downwards (m11 = 1) or upwards (m11 = -1).
// Otherwise each output row is a source column, gathered downwards (m01 = 1)
// or upwards (m01 = -1), the columns taken left to right (m10 = 1) or right
// to left (m10 = -1). The reverse flags say where reading starts: the last
// column, the last row.
//
// Directions are as seen on screen, row 0 at the top. Positive angles of
// SetAngle turn counter-clockwise, those of SetAngleReversed clockwise.
#pragma once

#include "imaging/pixel/ImageOperation.h"

#include <cstdint>

class QuarterTurnOperation : public ImageOperation {
public:
  QuarterTurnOperation(int reverseX, int reverseY, int m00, int m01, int m10, int m11);

  // Reverse flags are kept as 0 or 1, the matrix as given; Apply refuses a
  // setting that is not a turn or mirror.
  void SetMatrix(int reverseX, int reverseY, int m00, int m01, int m10, int m11);
  // 0, 90, 180 or 270 degrees counter-clockwise, any multiple of 360 away;
  // any other angle leaves the setting as it was.
  void SetAngle(int degrees);
  // SetAngle(-degrees): positive angles turn clockwise.
  void SetAngleReversed(int degrees);
  // Upside down, and left-right; each replaces the whole setting.
  void SetFlipVertical();
  void SetFlipHorizontal();

  int GetReverseX() const { return reverseX_; }
  int GetReverseY() const { return reverseY_; }
  int GetM00() const { return m00_; }
  int GetM01() const { return m01_; }
  int GetM10() const { return m10_; }
  int GetM11() const { return m11_; }

  int RequiredImages() const override { return 1; }

  // Turns the context's source into its destination. An empty destination is
  // created with the output size in the source's formats and palette; one
  // with pixels must be seen in the source's view format and be at least the
  // output size, and its top-left output rectangle is written. A destination
  // that is the source itself is turned from a copy. 0; 101 without a source
  // with pixels or a destination, for a destination that does not fit, or a
  // setting that is not one of the eight turns and mirrors; the creation's
  // code when the destination cannot be made; 102 when the row table cannot
  // be had; 100 when cancelled (the rows written so far stay). A row that
  // cannot be locked is thrown.
  int Apply(const OperationContext& context) override;

private:
  // One of the eight turns and mirrors, with reverse flags that match the
  // matrix's signs.
  bool IsValidSetting() const;
  void SetAngleOf(std::int64_t degrees);

  int reverseX_ = 0;
  int reverseY_ = 0;
  int m00_ = 1;
  int m01_ = 0;
  int m10_ = 0;
  int m11_ = 1;
};

// Row functions. `destinationX` is the place of the first destination pixel
// within the first byte of `destination`, for packed formats in images that
// start mid-byte; it is 0 otherwise. Source columns count from `source`'s
// first byte likewise.

// Copies `count` pixels: forwards from column `start` when direction is 1,
// otherwise backwards, destination pixel i from source column start - i.
using RowCopyFunction = void (*)(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source,
                                 int start, int direction);
// Destination pixel i = pixel `column` of source row (firstRow + i * rowStep).
using ColumnGatherFunction = void (*)(std::uint8_t* destination, int destinationX, int count,
                                      std::uint8_t* const* sourceRows, int firstRow, int rowStep, int column);

void CopyRow1(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction);
void CopyRow4(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction);
void CopyRow8(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction);
void CopyRow16(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction);
void CopyRow24(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction);
void CopyRow32(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction);

void GatherColumn1(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column);
void GatherColumn4(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column);
void GatherColumn8(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column);
void GatherColumn16(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column);
void GatherColumn24(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column);
void GatherColumn32(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column);

// The functions for a view format; null for None and unknown formats.
RowCopyFunction SelectRowCopy(std::int32_t format);
ColumnGatherFunction SelectColumnGather(std::int32_t format);
