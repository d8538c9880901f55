// GIF files (87a and 89a), read only. The first image of a file becomes an
// indexed image: Indexed1 for up to 2 colours, Indexed4 for up to 16, else
// Indexed8, with the file's colour table as its palette. Transparency,
// animation and the other extensions are read past and not applied.
//
// Damage inside the image data is not an error once a row has come through:
// the image keeps the rows decoded before it and the rest stay palette index
// 0, and the read notes it (NoteImageDamage: cut short when the file ends
// first, damaged otherwise). Data that yields not one row is refused like a
// file without an image.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstddef>
#include <cstdint>

class Image;
class ImageStream;
class ProgressContext;

// Reads the file into `target`, replacing whatever it held. 304 for a file
// without the "GIF8" signature, without an image that fits its logical
// screen, or whose image data gives not one row; the stream's codes (201 when the file cannot be opened, 101 for a
// path over 512 bytes); 101 or 102 when the image cannot be created. Reports
// no progress and cannot be cancelled.
ErrorResult LoadGifFile(ProgressContext* progress, const char* path, Image& target);

// The working record of one read: the read-ahead buffer and the LZW tables
// live here, so decoding allocates only one line. About 33 KB; one per read.
class GifDecoder {
public:
  GifDecoder();
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  // Opens the stream (which must be closed), reads the first image that fits
  // the logical screen into `target`, and closes the stream. True when an
  // image was made and at least one of its rows decoded; without a row the
  // target is left empty. Stream failures and a failed image creation are
  // thrown as CBException.
  bool Decode(ProgressContext* progress, ImageStream& stream, Image& target);

  // After the 0x21 introducer: reads one extension. False when scanning must
  // stop (no label, short own data, a malformed application block).
  bool ReadExtension(ImageStream& stream);

  // Decodes the image data into the target's rows, `lineWidth` pixels a row.
  // 0, also for truncated or damaged data; -1 when the code-size byte cannot
  // be read, -10 when the line buffer cannot be had, -20 for a minimum code
  // size outside 2..9, or PutRow's negative result. `invalidCodes` counts
  // codes beyond the table.
  int DecodeLzw(ImageStream& stream, Image& target, int lineWidth, int* invalidCodes);

  // Stores one decoded line (a palette index per byte; packed in place for 1-
  // and 4-bit images) in the next row, in interlaced order when the image is
  // interlaced. Lines beyond the last row are dropped. 0, or -1 when the
  // image has no pixels.
  int PutRow(Image& target, std::uint8_t* line);

  // The next byte of image data through the read-ahead buffer, -1 at the end.
  int NextByte(ImageStream& stream);
  void InitCodes(int minimumCodeSize);
  // The next code of the current size, or NextByte's negative result.
  int NextCode(ImageStream& stream);

  // What the extensions said, for those who want to know; the image ignores it.
  int GetDisposalMethod() const { return disposalMethod_; }
  int GetLoopCount() const { return loopCount_; }
  const char* GetComment() const { return comment_; }
  const std::uint8_t* GetGraphicControl() const { return graphicControl_; }

  static constexpr std::size_t kReadAheadBytes = 16383;
  static constexpr int kTableSize = 4096;
  static constexpr int kMaxCodeSize = 12;

private:
  // Reads the size byte and the bytes of the next data sub-block through the
  // read-ahead buffer: its size, or -1 when the data ends first.
  int ReadSubBlock(ImageStream& stream);
  // True once every row of the image has been stored.
  bool RowsComplete(const Image& target) const;
  // Skips data sub-blocks up to the terminator or the end of the stream.
  void SkipSubBlocks(ImageStream& stream);

  // Read-ahead buffer.
  std::uint8_t readAhead_[kReadAheadBytes];
  std::size_t readPosition_ = 0;
  std::size_t readCount_ = 0;

  // LZW state.
  int codeSize_ = 0;
  int clearCode_ = 0;
  int endCode_ = 0;
  int firstFreeCode_ = 0;
  int nextFreeSlot_ = 0;
  int slotLimit_ = 0;
  int bytesLeftInBlock_ = 0;
  int bitsLeft_ = 0;
  std::uint32_t currentByte_ = 0;
  std::uint8_t subBlock_[255];
  const std::uint8_t* subBlockPosition_ = subBlock_;

  std::uint8_t stack_[kTableSize];
  std::uint8_t suffix_[kTableSize];
  std::uint16_t prefix_[kTableSize];

  // Interlace state.
  bool interlaced_ = false;
  int nextRow_ = 0;
  int rowStep_ = 8;
  int pass_ = 0;
  int imageHeight_ = 0;
  int rowsStored_ = 0;
  // The image data ended (the file did) before its end code.
  bool dataRanOut_ = false;
  // The data went on past the last row with more than its end code.
  bool surplusData_ = false;

  // Extension fields.
  std::uint8_t graphicControl_[4] = {};
  char comment_[256] = {};
  int loopCount_ = 0;
  int disposalMethod_ = 0;
};
