// The style preset the user applied or saved last: its file name and path,
// one record for the whole process. The model obtains it while it is built,
// so it is destroyed after the model.
#pragma once

#include <string>

class CurrentPreset {
public:
  static CurrentPreset& Instance();

  // The file name with its extension ("Portrait.qxst"), or empty.
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The preset file's full path, or empty.
  const std::string& GetPath() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

private:
  CurrentPreset() = default;

  std::string name_;
  std::string path_;
};
