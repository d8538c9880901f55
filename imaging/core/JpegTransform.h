// Turning and mirroring a JPEG file without decoding it to pixels: the
// quantised DCT coefficients are read, rearranged block by block and written
// again, so the picture loses nothing. The web gallery uses it for the
// lossless copies of photographs it turns.
//
// The result is a sequential file with the library's standard Huffman tables,
// whatever the source's coding; its quantisation tables are the source's,
// transposed where the turn exchanges the axes. A turn that would move a
// partial MCU at the right or bottom edge drops it, so the output may lose up
// to one MCU less one pixel there. The result carries the source's EXIF block
// and first comment byte for byte, but for the orientation: a result that was
// turned or mirrored says it is upright, or viewers that honour the tag would
// turn it a second time. The pixel dimensions and the thumbnail in the block
// still describe the source as it was.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <string>

class ImageStream;
class ProgressContext;

// The transform codes of the callers; any other value copies the picture
// unchanged.
enum JpegTransformCode : int {
  kJpegTransformNone = 0,
  kJpegFlipHorizontal = 1, // mirror left-right; width trimmed to whole MCUs
  kJpegFlipVertical = 2,   // upside down; height trimmed
  kJpegTranspose = 3,      // across the top-left to bottom-right diagonal; nothing trimmed
  kJpegTransverse = 4,     // across the other diagonal; both trimmed
  kJpegRotate90 = 5,       // clockwise; the new width trimmed
  kJpegRotate180 = 6,      // both trimmed
  kJpegRotate270 = 7,      // clockwise; the new height trimmed
};

// Transforms the JPEG in `source` into `destination`; both are closed and
// opened here. The source is read and transformed completely before the
// destination is opened, and the destination is written once, so a failure
// leaves it as it was and the two may name the same file. Returns 0; 101
// when the trimmed picture would be empty (less than one MCU across a moving
// edge). Library failures are thrown as 512, stream failures with the
// stream's code. `progress` is not used: nothing is reported while it runs.
ErrorResult TransformJpegLossless(ProgressContext* progress, ImageStream& source, ImageStream& destination, int code);

// TransformJpegLossless between two files; thrown failures come back as the
// result (201 for a missing source, 200 for a destination that cannot be
// created, 512 for a library error).
ErrorResult TransformJpegFile(ProgressContext* progress, const std::string& sourcePath,
                              const std::string& destinationPath, int code);
