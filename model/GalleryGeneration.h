// The last step of a gallery run: what the thumbnail and web-image jobs
// recorded becomes the chosen template's script variables; the template's
// files are copied and its folders made in the gallery folder; the script
// runs and its pages are written there.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "template/TemplateDescription.h"

#include <string>
#include <vector>

struct GalleryGenerationRequest {
  // Into the model's template list.
  int templateIndex = 0;
  // The gallery's folder, ending with a separator.
  std::string outputFolder;
  // The page that receives the script's output before it names a file.
  std::string defaultOutputFileName = "index.html";
};

// Copies each (source, destination) pair, in source order, to the output
// folder + destination. A plain source that cannot be opened, and a
// destination that would leave the output folder (absolute, or with a ".."
// part), are told with message 1173 and passed over. A wildcard pair that
// fails on a matched file stops the copying: that failure is returned.
ErrorResult CopyTemplateFiles(const TemplateFileMap& files, const std::string& outputFolder);

// Creates output folder + each entry (one level; one that exists is fine, one
// that cannot be made is passed over). An entry that would leave the output
// folder is told with message 1173 and not made.
void CreateTemplateFolders(const std::vector<std::string>& directories, const std::string& outputFolder);
