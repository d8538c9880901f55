// The doors through which the rest of the program gets pictures: whole image
// files and fitted thumbnails of any readable format, PNG files, and pictures
// from the program's own resources. The two file dispatchers choose the reader
// by the file's content, never by its name, and can flatten an alpha channel
// onto a background colour so that callers get opaque images.
//
// Saving has no dispatcher; callers call the writer of the format they want:
// SaveBmpFile (BmpFile.h), SaveJpegFile (JpegFile.h), SavePngFile (PngFile.h),
// SaveTiffFile (TiffFile.h).
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/WinTypes.h"

#include <string>

class Image;
class ProgressContext;
struct ImageFileInfo;

// Why a reader refused a file of a layout it does not read, beyond its result
// code (which stays the reader's own): left with the thread, as the system's
// reason of a failed open is, for whoever tells the user. Readers only set
// it; whoever asks clears it before the read.
enum ImageRefusal : int {
  kRefusalNone = 0,
  // A PNG file of 16 bits per sample.
  kRefusalPng16Bit = 1,
  // A PNG file of another sample depth without a pixel format (2 bits).
  kRefusalPngDepth = 2,
};
int GetLastImageRefusal();
void SetLastImageRefusal(int refusal);

// How a picture a reader delivered falls short of its file: the reader
// keeps what it could decode (a damaged photo still shows what it holds) and
// says so here, with the thread, as it leaves the refusal. The dispatchers
// below clear it before they read and copy it into ImageFileInfo::damage;
// it stays until the next read on the thread. Ordered: a later note never
// lowers it.
enum ImageDamage : int {
  kDamageNone = 0,
  // The data is damaged part way; what the reader made of the rest is not
  // the file's picture.
  kDamageCorrupt = 1,
  // The file ends before the picture does: the rows past its end are blank.
  kDamageTruncated = 2,
};
int GetLastImageDamage();
void ClearImageDamage();
// For the readers: raises the thread's note to `damage`.
void NoteImageDamage(int damage);

// Loads the image file at `path` into `target` with the reader of the format
// its content shows (BMP, GIF, JPEG, PNG, TIFF). Returns 0, 101 when the
// format has no reader (unknown formats included), or the reader's own code.
//
// `info` (may be null): after any reader ran, its format code is set, even
// when the reader failed; only on success are the size, the pixel format as
// loaded, the reader's damage note and the file's attributes filled in.
// A picture read in part (see ImageDamage) is a success. A format without a reader
// leaves the record untouched.
//
// With `flatten`, a GreyAlpha16 or Bgra32 result is composited onto
// `background` (0x00BBGGRR) and delivered as Grey8 or Bgr24; premultiplied
// and indexed-alpha images keep their alpha.
//
// Thrown, not returned, as CBException (callers on their own threads must
// catch): an empty path or one over 512 characters (101), a file that cannot
// be opened (201) or holds fewer than 16 bytes (202), a failure of the
// flattening (102, 101), and whatever a reader lets out.
int LoadImageFile(ProgressContext* progress, std::string path, Image& target, ImageFileInfo* info, bool flatten,
                  COLORREF background);

// As LoadImageFile, but delivers the picture shrunk to fit a box of
// boxWidth x boxHeight with its aspect kept; it is never enlarged, and no
// side becomes smaller than one pixel. JPEG files are read through
// LoadJpegThumbnail, which may decode a smaller picture (the EXIF thumbnail or
// a scaled decode). Indexed images are delivered as Bgr24; with `flatten`,
// alpha images as in LoadImageFile.
//
// `info` (may be null) as in LoadImageFile, except that for a JPEG file the
// size is the main image's, not that of the picture decoded, and the record
// takes the file's JPEG sections. The pixel format is the one decoded.
//
// Thrown as CBException: the sniffing failures of LoadImageFile, the JPEG
// library's errors while decoding the main image (512), a failure of the
// shrinking or the flattening, and whatever a reader lets out.
int LoadImageThumbnail(std::string path, Image& target, int boxWidth, int boxHeight, ImageFileInfo* info, bool flatten,
                       COLORREF background);

// Reads a PNG file into `target` (see ReadPngStream for the formats). Stream
// and decoder failures come back as the result, never thrown.
ErrorResult LoadPngFile(ProgressContext* progress, const char* path, Image& target);

// Reads the "PNGImage" resource `id` (low 16 bits) into `target`. 101 when
// there is no such resource; decoder failures come back as the result.
ErrorResult LoadPngResource(Image& target, unsigned id);

// Attaches a copy of the bitmap resource `id` (a packed DIB) to `target`.
// 101 when there is no such resource, 102 when the copy cannot be allocated;
// a bitmap the image cannot take is thrown as CBException.
ErrorResult LoadBitmapResource(Image& target, unsigned id);
