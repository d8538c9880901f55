// The two rules that every output name follows, whoever builds it: the batch
// and web-image jobs (ApplicationModel::MakeOutputFileName) and the example
// name the naming page shows.
#pragma once

#include <string>

struct OutputNameParts {
  std::string affix;
  int padding = 0;
};

// The prefix or suffix text and the number's padding of the naming settings
// as they may go into a file name. The text is typed by the user: each '/'
// and '\' of it becomes '_', since a separator would move the file out of
// the output folder or into one that does not exist. The settings store
// holds the padding unchecked; it is held to 0..32, since more digits make
// no useful name and would only bloat it.
OutputNameParts MakeSafeOutputNameParts(std::string affix, int padding);
