// Every gallery template found under the program's templates folder.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "template/TemplateDescription.h"

#include <memory>
#include <string>
#include <vector>

class TemplateList {
public:
  TemplateList() = default;
  virtual ~TemplateList() = default;
  TemplateList(const TemplateList&) = delete;
  TemplateList& operator=(const TemplateList&) = delete;

  // Loads every description (a regular file ending in ".qxm" in any letter
  // case) in the folder and the folders below it, in name order, each folder
  // once however symbolic links lead back to it. Descriptions that fail are left out. Always success.
  ErrorResult LoadFolder(const std::string& folder, bool clearFirst);
  // Appends the description when it loads; a failing one is dropped and the
  // result is still success, unless a library exception escapes the load.
  ErrorResult LoadTemplate(const std::string& path);
  void Clear();

  int GetCount() const { return static_cast<int>(templates_.size()); }
  TemplateDescription* GetTemplate(int index) const;
  int currentIndex = -1;

private:
  std::vector<std::unique_ptr<TemplateDescription>> templates_;
};
