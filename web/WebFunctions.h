// Small helpers for the web gallery: colours in the HTML notation ("#"
// followed by six hexadecimal digits, red first), the desktop's web browser
// and the opening of files, web addresses and "mailto:" addresses, and the
// character set that generated pages declare. Used by the template
// descriptions, the model and the toolkit alike.
#pragma once

#include "platform/base/Shell.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// "#RRGGBB" in capitals.
std::string ColorToHtml(COLORREF color);

// Parses "#RRGGBB" (either letter case) into 0x00BBGGRR and sets `success`.
// Anything else, a sign, a blank or a "0x" inside a pair included, gives 0
// and false.
COLORREF HtmlToColor(std::string_view text, bool& success);

// The program of the desktop's web browser. `command` works as a cache: when
// it is not empty it is returned as it is; otherwise it is filled from the
// command that opens "http" addresses: the text between its first and last
// double quote when it starts with one, else everything before the first
// blank after its last folder separator ('/' or '\'), else all of it.
// Empty when there is no such command.
const std::string& FindBrowserCommand(std::string& command);

// Opens `target`: a "mailto:" address (any letter case) with the "open"
// verb; otherwise with `useBrowser` in the browser found through `command`
// (see FindBrowserCommand), the target its one argument whatever it holds;
// otherwise with the desktop's default action for it. Returns the shell's
// answer (ShellExecuteA), a failure at or below 32, for the caller to tell;
// a program still running then and failing within its watch is told to
// `lateFailure` (see ShellExecuteWatched), when given.
std::intptr_t OpenUrl(std::string& command, const std::string& target, bool useBrowser,
                      ShellLateFailure lateFailure = {});

// "file://" and the path with every byte but ASCII letters, digits and
// "/-_.~" written as %XX, letters kept in their case.
std::string FileUrl(const std::string& path);

// The web name of the user's character set ("utf-8" here, where the
// program's text is UTF-8); empty when the code page has none.
std::string GetWebCharset();
