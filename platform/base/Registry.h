// The settings store that stands in for the registry: keys under the roots
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each value kept with its type and
// exactly the bytes it was given. Key and value names compare without regard
// to ASCII letter case and keep the spelling they were created with.
//
// Everything lives in one text file per user, "settings.txt" in
// $QUILLIX_CONFIG_DIR, else $XDG_CONFIG_HOME/quillix/, else
// ~/.config/quillix/, readable by the user alone (0600). The file is read once,
// on first use, and then served from memory. Changes are written when a key
// handle that made them is closed (or at the end of the batch that holds the
// closing, see SettingsStoreBatch), and at exit for handles never closed: under
// an advisory lock the file is read again, the changes of this process are
// laid over what other processes wrote meanwhile, and the result replaces the
// file through a temporary file, so a failed write never leaves it half
// written.
//
// A damaged file is renamed "settings.txt.damaged-<time>" with a warning on
// standard error. What of it reads is kept: a line that does not read costs
// the value it held (a key line, the values below it), a file that is not a
// settings file of this program all of them. A file that cannot be read at
// all is left alone and nothing is written over it. Both, and settings that could not be written, are also
// queued as notices for the program to show its user.
//
// Temporary files that a killed run left beside the file are removed when
// the store is first read.
#pragma once

#include "platform/base/ErrorCodes.h"
#include "platform/base/Handles.h"

#include <cstdint>
#include <string>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(LONG(0x80000000)));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(LONG(0x80000001)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(LONG(0x80000002)));

// Access rights. Values need KEY_QUERY_VALUE to be read and KEY_SET_VALUE to
// be written; creating a key below an open key needs KEY_CREATE_SUB_KEY on it.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types; any other number is kept as well.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The desktop's answers that the program reads from the system's part of the
// registry stand in the store as defaults, used while the store holds no
// value of that name itself: HKEY_CLASSES_ROOT "http\shell\open\command"
// (its default value the desktop's opener, "\"xdg-open\" %1") and
// HKEY_LOCAL_MACHINE "SOFTWARE\Classes\MIME\Database\Codepage\65001"
// "WebCharset" ("utf-8"). Their keys, and the keys above them, open.
//
// Paths are separated by backslashes; empty parts (a trailing backslash) are
// skipped. A null or empty sub-key gives a new handle to `key` itself.
// ERROR_FILE_NOT_FOUND for a missing key, ERROR_INVALID_HANDLE for a bad `key`.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates the missing keys of the path. Key names may not hold control
// characters (ERROR_INVALID_PARAMETER). Class, options and security are
// ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
// A null or empty name is the key's default value. The bytes come back exactly
// as stored: a string stored without a terminating zero comes back without
// one. With a null `data` only the type and size are reported; a buffer
// smaller than the data gives ERROR_MORE_DATA with the size needed in `size`
// and leaves the buffer as it was. ERROR_FILE_NOT_FOUND for a missing value.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// The default value of `subKey` (or of `key` itself) as a string that always
// ends in a zero byte, which the size includes; a key without a default value
// gives the empty string. Sizes and ERROR_MORE_DATA as RegQueryValueExA;
// ERROR_INVALID_DATA when the default value is not a string.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* size);
// Stores `size` bytes as they are, under `type`.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Writes the changes made through the handle (ERROR_CANTWRITE when that
// failed; they are kept for the next try). Closing a root handle does nothing.
LONG RegCloseKey(HKEY key);

// Writes every change not yet in the file: ERROR_SUCCESS or ERROR_CANTWRITE.
// Failures are reported (standard error and a notice) once per loaded store.
LONG FlushSettingsStore();
// Writes what is pending and forgets the store and its notices: the next call
// reads it again, from the folder the environment names then, as a new run
// would. Open key handles stay usable.
void ReloadSettingsStore();
// While one lives, closing a key handle writes nothing; the last one to end
// writes every change made meanwhile in one replacement of the file, so that
// a run killed at any moment leaves either the old file or the new one.
class SettingsStoreBatch {
public:
  SettingsStoreBatch();
  ~SettingsStoreBatch();
  SettingsStoreBatch(const SettingsStoreBatch&) = delete;
  SettingsStoreBatch& operator=(const SettingsStoreBatch&) = delete;

  // Ends the batch now (later calls repeat the answer): ERROR_SUCCESS, or
  // ERROR_CANTWRITE when this was the outermost batch and its write failed.
  LONG End();

private:
  bool ended_ = false;
  LONG result_ = ERROR_SUCCESS;
};

// What the user should hear of, `reason` saying in words what was wrong:
// - SetAside: the file was damaged when the run read it first; it went to
//   `keptAs`, and the settings that could not be read take their defaults.
// - SetAsideWhileSaving: the file was found damaged when settings were to be
//   written; it went to `keptAs` and what this run knows was written anew.
// - Unreadable, DamagedNotMoved: the run's first read found a file it cannot
//   read (the defaults are used), or a damaged one it cannot move aside (what
//   of it reads is used); nothing of this run is written over it, nor told
//   again.
// - NotWritten: settings could not be written to `file`.
struct SettingsStoreNotice {
  enum class Kind { SetAside, SetAsideWhileSaving, Unreadable, DamagedNotMoved, NotWritten };
  Kind kind;
  std::string file;
  std::string keptAs;
  std::string reason;
};
// The notices queued since the last call, oldest first.
std::vector<SettingsStoreNotice> TakeSettingsStoreNotices();

// The file of the store, or "" when no folder for it can be found (settings
// are then kept in memory only).
std::string SettingsStorePath();

// Reads `text` as the store reads its file and writes in `written` the text
// the store would write for what it read ("" for nothing at all). False,
// with the reason in `problem`, for a text the store would set aside as
// damaged; `written` then holds what the store keeps of it.
bool RewriteSettingsText(const std::string& text, std::string& written, std::string& problem);
