// Source-file records handed to web-image jobs. A job's parameter set holds
// a 32-bit integer, and the record it stands for must outlive the list item
// it came from while a worker reads it: whoever builds the job registers a
// copy here and puts the handle in the parameter, and releases it once no
// worker of that job can still read it. Handles are never 0 and are not
// handed out twice while the process runs (short of 2^32 registrations).
#pragma once

#include "imaging/core/JpegSections.h"

#include <cstdint>

// Keeps a copy of the record's size, formats and file attributes (not its
// JPEG sections) and returns its handle.
std::uint32_t RegisterImageInfo(const ImageFileInfo& info);
// False, with `out` untouched, for 0 and for handles not registered (or
// released).
bool FindImageInfo(std::uint32_t handle, ImageFileInfo& out);
void ReleaseImageInfo(std::uint32_t handle);
