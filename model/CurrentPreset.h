// Style presets: the processing style saved as text under a name in the
// program's Styles folder, and the process-wide record of the preset the
// user applied or saved last (its file name and path). The model obtains the
// record while it is built, so it is destroyed after the model.
//
// Preset text is one section per parameter set of the style: the set's name
// alone on a line, then a line for each parameter that belongs to presets (a
// tab, its name, " : ", its value). Files are written with CR LF line ends
// and read with CR LF or LF.
#pragma once

#include <iosfwd>
#include <string>

class ProcessingStyle;

class CurrentPreset {
public:
  static CurrentPreset& Instance();

  // The file name with its extension ("Portrait.qxst"), or empty.
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The preset file's full path, or empty.
  const std::string& GetPath() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

  // -1 when the file cannot be opened, else ParseStream's result.
  static int ReadFile(const std::string& path, ProcessingStyle& style);
  // Resets every preset parameter of the style to its default, then takes
  // the values the text gives: parameters are found by name under the
  // section of their set, and what the style does not have is skipped.
  // Parameters outside presets keep their values. -1 when the stream has
  // already failed, else 0: the content never makes it fail.
  static int ParseStream(std::istream& in, ProcessingStyle& style);
  // Every set of the style in name order (lines end in LF here). -2 when the
  // stream has already failed, else 0.
  static int WriteStream(std::ostream& out, const ProcessingStyle& style);
  // The whole style as the text of a preset file, CR LF line ends.
  static std::string FileText(const ProcessingStyle& style);

  // Asks for a name (the "Save Style" dialog) and writes the style as that
  // preset, replacing a file of that name only once the new one is whole;
  // the preset becomes current. -1 when the user cancelled, -2 when the file
  // cannot be written: a box names it and the reason, and the current preset
  // is unchanged.
  int SaveAs(const ProcessingStyle& style);
  // Deletes the current preset's file, to the trash with `allowUndo`, after
  // the user confirmed. True when it went (name and path cleared); false
  // without a current preset, when the user declined, or after telling the
  // user it could not be deleted.
  bool Delete(bool allowUndo);

private:
  CurrentPreset() = default;

  std::string name_;
  std::string path_;
};
