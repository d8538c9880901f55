// Small helpers shared by the commands, the model and the option pages: the
// multi-file answer of a file dialog split into names, two sorts of string
// lists, numbers and EXIF date-time texts, and the "{APP_PATH}" token that keeps stored
// paths to the program's own textures, masks, markers and templates valid
// wherever the program is installed.
#pragma once

#include "platform/base/LeadingInt.h"

#include <ctime>
#include <string>
#include <vector>

// Appends every string of a list of zero-terminated strings ended by an empty
// one, exactly as they are (the first may be the folder of a multi-selection;
// that is for the caller to know). A list that starts with its end, or a null
// list, appends nothing. Always true.
bool SplitFileList(const char* list, std::vector<std::string>& names);

// Ascending, ASCII letters compared without regard to case, every other byte
// as it is. Strings that differ only in case end up in no particular order.
void SortStringsNoCase(std::vector<std::string>& strings);
// Ascending by unsigned byte value.
void SortStdStrings(std::vector<std::string>& strings);

// Reads "year:month:day hour:minute:second" as a local time, the system
// deciding on daylight saving. Each field is read by ParseLeadingInt; a missing
// separator makes its field 0 and leaves the text for the next field. No
// range check: a date that does not exist is whatever mktime makes of it.
// False, with `time` untouched, when the text holds no ':' at all.
bool ParseExifDateTime(std::string text, std::time_t* time);

// The path with the program folder at its start replaced by "{APP_PATH}", when
// it lies inside that folder (or is the folder); any other path unchanged.
// File names here are case-sensitive, so the match is too, and it must end at
// a '/', so that "/opt/Prog" never claims "/opt/Program/a.png".
std::string MakeAppRelativePath(std::string folder, std::string path);
// The path with a leading "{APP_PATH}" (in any letter case) replaced by the
// program folder; any other path unchanged. Paths stored by the Windows
// program read "{APP_PATH}\Masks\m.png": after the token, a backslash is a
// separator and becomes '/'.
std::string ExpandAppPath(std::string folder, std::string path);
