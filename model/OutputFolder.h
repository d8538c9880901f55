// Getting a folder ready before a run writes into it: the batch wizard, the
// e-mail dialog and the gallery run check the folder the user typed,
// optionally empty it of an earlier gallery, and create it with the user's
// consent. The path operations below it are shared with the preset cache.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <vector>

#include <sys/types.h>
#include <time.h>

// What a path held at one moment: nothing, or the file then there, told by
// its place on the disk, its size and its times. A file made, written or put
// in its place since then compares unequal: whether a run wrote a name is
// told by the name's stamps before and after the run, whatever the writer.
struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};
// The stamp of `path` itself (a link, not what it points to).
FileStamp StampOf(const std::string& path);
bool operator==(const FileStamp& a, const FileStamp& b);

// Results of PrepareOutputFolder.
inline constexpr int kFolderReady = 0;
inline constexpr int kFolderFailed = -1;
inline constexpr int kFolderCleaningDeclined = -2;
inline constexpr int kFolderCancelled = -3;

// Drops one trailing '/' or '\' of a non-empty path.
void RemoveTrailingSlash(std::string& path);
// Appends '/' to a non-empty path that ends in neither separator.
void AddTrailingBackslash(std::string& path);

// ProbeFolder's answer for a path that names something other than a folder.
inline constexpr DWORD kProbeNotAFolder = 267;
// Whether `path` names an existing folder (following links): 0 when it does;
// otherwise 2 for a missing entry in an existing folder, 3 for a missing or
// unusable folder above it, 123 for a name the file system refuses (empty, or
// too long), 5 when it cannot be looked at, kProbeNotAFolder for a file.
DWORD ProbeFolder(const std::string& path);

// Deletes a file, a folder with its contents, or the entries a pattern in the
// last part matches, for good, without asking; a symbolic link goes itself,
// never what it points to. False only when the deletion was declined.
bool DeleteFilesSilently(const std::string& pathOrPattern);

// A folder typed by the user as a path of the file system: "~" and "~/..."
// are in the user's home folder, and so is a relative path (the program's
// current folder is not one the user chose). Blanks at the end are part of
// no folder name the user means and go.
std::string ExpandUserFolder(const std::string& typed);

// Checks the folder in `path` and makes it ready. 0: it exists (found, or
// created with its missing parents, after a question unless `quiet`), and
// `path` is its full path ending with exactly one '/'. With `clean` an
// existing folder is first emptied of an earlier gallery's pages, style
// sheets and its "Thumbs", "Images" and "Misc" folders, for good, and of its
// JPEG files, into the trash, after a question unless `confirmed`.
// `pictures` are the paths of the image list: when the cleaning would take
// any of them (one of the folder's own JPEG files, or anything below its
// three folders, whatever spelling or link leads there), nothing is asked or
// touched, the user is told the folder and the first such picture, and the
// result is -3. -1 for an invalid name (told), a folder that cannot be
// reached (silently), a file of that name or a creation that failed (told);
// -2 when the user declined the cleaning; -3 when the user cancelled it or
// declined the creation. On failure `path` is the caller's text with exactly
// one trailing separator.
int PrepareOutputFolder(std::string& path, bool quiet, bool clean, bool confirmed,
                        const std::vector<std::string>& pictures = {});
