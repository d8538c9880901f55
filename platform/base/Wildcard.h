// Matching names against the wildcard patterns of file dialogs and file
// lists: '*' any run of characters, '?' exactly one, ASCII letters compared
// without regard to case (as the file systems the patterns come from do).
#pragma once

#include <string>

bool MatchesWildcard(const std::string& pattern, const std::string& name);
