// The marker sections of a JPEG file held in memory: read from a stream up to
// the start of scan (and, when asked, the image data after it), the EXIF block
// of an APP1 section and the first comment parsed into an ExifInfo record, all
// but the EXIF block and the comment dropped on request, and a whole file
// written back. ImageFileInfo is what the loaders report about a file, the
// sections of a JPEG file with EXIF data included.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class ImageStream;

// What the EXIF block and the frame header tell about a photograph. Zero-filled
// when a store makes its own; the texts always stay terminated.
struct ExifInfo {
  char version[5];
  char cameraMake[32];
  char cameraModel[40];
  char dateTime[20];
  std::int32_t height; // from the main image's frame header
  std::int32_t width;
  std::int32_t orientation; // 1..8, or 0 when absent or undefined
  std::int32_t isColor;     // 1 when the frame has three components
  std::int32_t process;     // the frame header's marker (0xC0 baseline, 0xC2 progressive ...)
  std::int32_t flashUsed;
  float focalLength;
  float exposureTime;
  float apertureFNumber;
  float distance;
  float ccdWidth;
  float exposureBias;
  std::int32_t whiteBalance;
  std::int32_t meteringMode;
  std::int32_t exposureProgram;
  std::int32_t isoEquivalent;
  std::int32_t compressionLevel;
  float focalPlaneXResolution;
  float focalPlaneYResolution;
  float focalPlaneUnits; // as a factor to inches
  float xResolution;
  float yResolution;
  float resolutionUnit; // as a factor to inches
  float brightness;
  char comments[1000];
  // The embedded JPEG thumbnail inside the stored APP1 section: valid only
  // while the store holds that section (Purge clears it when the section goes).
  const std::uint8_t* thumbnail;
  std::uint32_t thumbnailSize;
  bool isExif; // the APP1 block parsed successfully
};

// One stored section: `size` bytes starting with the two big-endian length
// bytes (their value equal to size) and then the payload. The marker byte and
// its 0xFF are not stored. The image-data section holds every byte after the
// start-of-scan header to the end of the file.
struct JpegSection {
  std::uint8_t* data;
  std::int32_t marker;
  std::int32_t size;
};

class JpegSections {
public:
  static constexpr int kMaxSections = 20;
  // No JPEG marker can have this value.
  static constexpr std::int32_t kImageDataMarker = 0x123;
  // Read modes.
  static constexpr int kParseExif = 1;
  static constexpr int kReadImageData = 2;

  // Fills `info` (borrowed), or a zero-filled record of its own when null.
  explicit JpegSections(ExifInfo* info = nullptr);
  JpegSections(const JpegSections&) = delete;
  JpegSections& operator=(const JpegSections&) = delete;
  ~JpegSections();

  // Reads the sections after the start of image, appending to those held.
  // True when the start of scan was reached and, with kReadImageData, the rest
  // of the stream read as the image data. Failures leave their message in the
  // error text; stream failures are thrown.
  bool Read(ImageStream& stream, int mode);
  // Keeps the first APP1 and the first COM section, in that order.
  void Purge();
  // A whole file from the sections; false (nothing written) when the image
  // data was not read. Stream failures are thrown.
  bool Write(ImageStream& stream);
  // The first section but the last with that marker, or null.
  const JpegSection* FindMarker(std::int32_t marker) const;
  // Makes the EXIF block of the first APP1 section say the picture is upright:
  // the orientation value of its first directory becomes 1, in place, and
  // every other byte stays as it is. False, changing nothing, when there is no
  // such block, its first directory does not lie whole inside it, or the
  // orientation is missing or not an integer.
  bool SetUprightOrientation();

  // `payload` are the `length` - 2 bytes after the APP1 length field; the
  // parse may change them (UserComment's trailing spaces become zeros).
  bool ParseExif(std::uint8_t* payload, int length);
  // The directory at `offset` of the TIFF block at `base`, `length` bytes
  // long. `depth` counts the directories above it.
  bool ProcessExifDirectory(std::uint8_t* base, std::uint64_t length, std::uint64_t offset, ExifInfo& info,
                            std::uint64_t* lastReferenced, int depth);
  // The value in the current byte order; formats 2, 7 and unknown ones give 0.
  double ReadExifNumber(const std::uint8_t* value, int format) const;
  // `block` is the whole section of `length` bytes, length bytes included.
  void ParseComment(const std::uint8_t* block, int length);
  void ParseFrameHeader(const std::uint8_t* block, int length, std::int32_t marker);

  std::uint16_t ReadExifU16(const std::uint8_t* p) const;
  std::int32_t ReadExifS32(const std::uint8_t* p) const;
  std::uint32_t ReadExifU32(const std::uint8_t* p) const;
  static std::uint16_t ReadBigEndian16(const std::uint8_t* p);

  ExifInfo& GetInfo() const { return *info_; }
  const char* GetErrorText() const { return errorText_; }
  int GetCount() const { return count_; }
  const JpegSection& GetSection(int index) const { return sections_[index]; }

private:
  void SetError(const char* message);
  // A section's bytes from the standard allocator until the store keeps them.
  struct FreeBlock {
    void operator()(std::uint8_t* block) const { std::free(block); }
  };
  using SectionBlock = std::unique_ptr<std::uint8_t, FreeBlock>;

  // The store takes the block over; returns where it now lies.
  std::uint8_t* AddSection(SectionBlock data, std::int32_t marker, std::int32_t size);
  void DropLastSection();
  // Forgets the thumbnail when it lies inside `data`, which is about to go.
  void ForgetThumbnailIn(const std::uint8_t* data, std::int32_t size);
  void ApplyExifTag(int tag, double number, std::uint8_t* value, std::uint64_t byteCount, ExifInfo& info);

  ExifInfo* info_;
  std::unique_ptr<ExifInfo> ownedInfo_;
  char errorText_[256] = {};
  std::int32_t exifImageWidth_ = 0;
  std::int32_t byteOrder_ = 0; // 0 "II" little-endian, 1 "MM" big-endian
  JpegSection sections_[kMaxSections] = {};
  std::int32_t count_ = 0;
  // Directories of the EXIF block being parsed, so that links back to one of
  // them are not followed again.
  std::vector<std::uint64_t> visitedDirectories_;
};

// Reads the sections of the stream (open for reading) with EXIF parsing and
// puts the stream back where it was. True when EXIF data was found. Stream
// failures are thrown.
bool ReadJpegSections(ImageStream& stream, JpegSections& sections);

// What the file system reports about a file, in the layout and units of the
// Windows attribute data: times in 100 ns since 1601-01-01 UTC, split into
// low and high halves like the size.
struct FileTime {
  DWORD low;
  DWORD high;
};
struct FileAttributeData {
  DWORD attributes; // 0x01 read-only, 0x10 directory, 0x80 nothing else
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  DWORD sizeHigh;
  DWORD sizeLow;
};
// False, with `data` untouched, when the path cannot be examined.
bool GetFileAttributeData(const char* path, FileAttributeData* data);

// What a loader learned about an image file.
struct ImageFileInfo {
  std::string GetExifDateTime() const;
  std::string GetCameraModel() const;

  std::int32_t width = 0;
  std::int32_t height = 0;
  // A JPEG file's sections with its EXIF data; null for other files and for
  // JPEG files without EXIF.
  std::unique_ptr<JpegSections> sections;
  std::int32_t formatCode = 0; // an ImageFormatCode
  std::int32_t pixelFormat = PixelFormat::None;
  // An ImageDamage: how the picture read falls short of the file.
  std::int32_t damage = 0;
  FileAttributeData fileAttributes = {};
};
