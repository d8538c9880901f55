// The pieces of MAPISendMail's hand-off: the names xdg-email can carry, and
// the message written as an .eml file for a mail program to open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when every byte of the file name survives xdg-email on the way to the
// mail program: ASCII letters and digits, bytes above 0x7F, ".-_()+@", and
// blanks standing alone between two other bytes. The script passes the paths
// through an unquoted `echo -e` (blank runs collapse, backslashes are read as
// escapes) and some clients get them joined with ',' inside '...'.
bool IsPlainAttachmentName(std::string_view name);

// The name with each byte outside that set replaced by '_'.
std::string PlainAttachmentName(std::string_view name);

// For a file whose name is not plain, a hard link to it beside it under the
// plain name, made unique in the folder as "name(1).jpg"; the path itself
// otherwise, and also when no link can be made. `made` tells whether a link
// was made (the caller removes it when the hand-off fails).
std::string PlainAttachmentPath(const std::string& path, bool& made);

// A message for a mail program to open as a draft: MIME, "X-Unsent: 1", the
// subject (RFC 2047 words when it holds more than plain printable ASCII), the
// body as a UTF-8 text part and each attachment as a base64 image/jpeg part
// named by its file's own name (RFC 2231 when not plain ASCII). No text of
// the subject or a name can begin a header line. Written through a temporary
// file renamed over `target`; returns 0 or an errno value (an attachment that
// cannot be read included), leaving no file behind on failure.
int WriteMailFile(const std::string& target, std::string_view subject, std::string_view body,
                  const std::vector<std::string>& attachments);
