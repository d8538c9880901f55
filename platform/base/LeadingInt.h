// Numbers in stored texts (presets, settings, template descriptions).
#pragma once

// Reads a number as atoi does, as presets have always been read: leading white
// space, an optional sign, then digits up to the first other character; no
// digits read 0. Long digit strings saturate instead of overflowing.
int ParseLeadingInt(const char* text);
