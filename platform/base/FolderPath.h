// Keeping files that outside data names inside one folder: a gallery's pages
// and the files its script writes.
#pragma once

#include <string>

// Resolves `name` against `folder` ('\' counts as '/') and succeeds only when
// the file it names lies inside the folder (at any depth) once "." and "..",
// and symbolic links along the way and at the end, are followed: a name that
// climbs out, or a link that points out, fails. Absolute names fail unless
// `allowAbsolute`, and then must lie inside too. The folder itself, and
// names whose folder does not exist, fail. `resolved` receives the path to
// open.
bool ResolvePathInFolder(const std::string& folder, const std::string& name, bool allowAbsolute, std::string* resolved);
