// The rotation of a list item before the list's loader has read its file.
#pragma once

class ImageCollection;

// The rotation of item i of the list, its camera's orientation taken first
// from the file's EXIF block when the loader has not read the file yet, so
// that a caller that works on the file at once (the first preview) turns it
// as the list will. Reads only the file's header sections, with the list's
// lock released; a file that cannot be read leaves the orientation to the
// loader. 0 for an index out of range.
int SettleRotation(ImageCollection& list, int i);
