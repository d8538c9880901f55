// The two rules that every output name follows, whoever builds it: the batch
// and web-image jobs (ApplicationModel::MakeOutputFileName) and the example
// name the naming page shows.
#pragma once

#include <string>

// The most digits a number in an output name can have: a file name holds at
// most 255 bytes, so more could make no name at all.
constexpr int kLongestNumberPadding = 255;

struct OutputNameParts {
  std::string affix;
  int padding = 0;
};

// The prefix or suffix text and the number's padding of the naming settings
// as they may go into a file name. The text is typed by the user: each '/'
// and '\' of it becomes '_', since a separator would move the file out of
// the output folder or into one that does not exist. The padding is held to
// 0..kLongestNumberPadding.
OutputNameParts MakeSafeOutputNameParts(std::string affix, int padding);
