// The TIN directory: one file per channel plus the environment file.
//
// File names follow one of two schemes. The current one (file-set version
// 60100) appends to each stem the extension of the environment file found
// (".adf", or nothing); the old one (60000, environment file "tdenv.") uses
// the fixed names "msk.", "nxy.", "nz.", "nod.", "edg.", "hul.", "prj." for
// slots 2 to 7 and 14. A save always writes the current scheme with ".adf".
// Paths are the directory, '/', the file name.
#pragma once

#include "tessaron/core/errors.h"
#include "tessaron/export.h"

class Tessaron;

// Whether `path` holds an environment file ("tdenv." does not count).
TESSARON_API bool TIN_Exists(const wchar_t* path);

// Creates the directory of a new TIN or of a save target (one level). 1 when
// created, or when `path` is the engine's own TIN directory (decided by file
// system identity, not by comparing names); -7 for another existing
// directory; -8 when it cannot be created. With an engine, -7 and -8 are
// recorded as its last error.
TESSARON_API TinErr MakeTinDirectory(Tessaron* engine, const wchar_t* path);
