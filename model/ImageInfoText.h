// The hover text of a picture item: caption, title, size, colours, file size,
// format, camera, date and folder, in the grid's markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ImageItem;

// A file's or a user's text for the markup, shown as written: "<" is doubled,
// the markup's only escape, so a name holding tags shows the tags.
std::string QuoteMarkupText(std::string_view text);
// "1023 Bytes", "1.0 KB", "2.00 MB".
std::string FormatFileSizeText(std::uint64_t bytes);
// The caption alone for an item not loaded, or loaded without anything known
// of its file. The date is formatted for the user's LC_TIME.
std::string BuildImageInfoText(const ImageItem& item);
