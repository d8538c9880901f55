// What the file dialogs work out without a window: the type filters, a
// folder's listing, the names a user types, and the result buffer. Kept
// apart so that each piece can be checked over any input.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win::file_dialog {

struct Filter {
  std::string description;
  // Empty entries of the ";"-list are dropped.
  std::vector<std::string> patterns;
};

// Description and pattern pairs from a list of NUL-ended strings that ends at
// an empty string or at the end of `list`, whichever comes first. A
// description without its pattern is dropped.
std::vector<Filter> ParseFilters(std::string_view list);
// The same for a list known only by its final empty string.
std::vector<Filter> ParseFilters(const char* list);

// ASCII letters compared without regard to case; "*.*" and "*" match every
// name, dotted or not.
bool MatchesFilter(const Filter& filter, const std::string& name);

// The extension (without its dot) of the filter's first pattern when that
// pattern names one ("*.bmp"), else empty ("*.*", "*", "*.jp?").
std::string FirstExtension(const Filter& filter);

// A typed save name whose last part has no extension gets the filter's
// first extension, or else `defaultExtension` (null or empty for none).
std::string CompleteSaveName(const std::string& name, const Filter* filter, const char* defaultExtension);

// A folder's entries as the dialog lists them: no names starting with '.',
// folders (and links to folders) apart from the rest, each sorted without
// regard to ASCII letter case. Nothing is opened but the folder itself; a
// link that leads nowhere is listed as a file. False when the folder cannot
// be read (both lists empty then).
bool ListFolder(const std::string& folder, const Filter* filter, std::vector<std::string>* folders,
                std::vector<std::string>* files);

// Sorts without regard to ASCII letter case, the bytes deciding ties.
void SortNames(std::vector<std::string>& names);

// `typed` as a path: "~" and "~/..." from the home folder, absolute as it
// is, anything else below `folder`; "." and ".." parts resolved by the
// letters, without following links. Empty for an empty text.
std::string ResolveTyped(const std::string& folder, const std::string& typed);
// The folder above; "/" stays "/".
std::string ParentFolder(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// Writes `path`, a NUL and a final NUL into `buffer` when all of it fits in
// `capacity` bytes and the offsets fit a WORD; `fileOffset` is where the
// last part starts, `extensionOffset` where its extension starts after the
// dot (0 for none). False, with nothing written, otherwise.
bool WriteOneFile(const std::string& path, char* buffer, DWORD capacity, WORD* fileOffset, WORD* extensionOffset);
// Writes the folder, each name and a final empty string, each ending in a
// NUL, when all of it fits in `capacity` bytes; `fileOffset` is the first
// name's. False, with nothing written, when it does not fit or a name is
// empty or holds a '/'.
bool WriteSeveralFiles(const std::string& folder, const std::vector<std::string>& names, char* buffer,
                       DWORD capacity, WORD* fileOffset);

// The names of a name box that lists several as "a" "b" "c"; a text that
// does not start with a quote is one name as it stands.
std::vector<std::string> SplitTypedNames(const std::string& text);

} // namespace win::file_dialog
