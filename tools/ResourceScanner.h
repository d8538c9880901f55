// The scanner: turns a script and the headers it includes into one stream of
// tokens. It owns the directives (#define, #include, #pragma once), the
// comments, and the spelling of numbers and strings.
#pragma once

#include "tools/ResourceScript.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rc {

enum class TokenKind { Name, Number, String, Punctuation, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;        // a name, a string's bytes, or the punctuation character
  std::int64_t number = 0; // a number's value
  SourcePlace place;
};

class ResourceScanner {
public:
  // Starts with the platform's own names (styles, keys, dialog answers).
  ResourceScanner();

  // The tokens of the file and of the headers it includes, ending in an End
  // token; throws ScriptError.
  std::vector<Token> Scan(const std::string& path);

  // The value of a name, from the platform's table or a #define; false when
  // the name is unknown.
  bool Lookup(const std::string& name, std::int64_t* value) const;

  const std::vector<std::string>& Files() const { return files_; }

private:
  void ScanFile(const std::string& path, const SourcePlace& includedFrom, int depth, std::vector<Token>& out);
  void Directive(const std::vector<Token>& line, const std::string& path, int depth, std::vector<Token>& out);

  std::map<std::string, std::int64_t> names_;
  std::vector<std::string> files_;
};

// The bytes of a file, or a ScriptError at `place` naming the file and the
// reason.
std::vector<unsigned char> ReadScriptFile(const std::string& path, const SourcePlace& place);

// `name` taken relative to the folder of the file `from`, unless absolute;
// backslashes in it separate folders too.
std::string RelativeTo(const std::string& from, const std::string& name);

} // namespace rc
