// Opening, closing and saving a TIN: the flat entry points.
//
// Example:
//   TinArg args[1];
//   args[0].Init(TinArg_AccessMode, 2);  // editable
//   Tessaron* tin = nullptr;
//   if (TIN_OpenTin(L"/data/site", args, 1, 0, &tin) == 1) {
//     ...
//     TinFileNames* names = new TinFileNames;
//     TIN_SaveTin(tin, L"/data/site", TinVersion90001, nullptr, 0, names);
//     TIN_CloseTin(tin);
//   }
#pragma once

#include "tessaron/core/errors.h"
#include "tessaron/export.h"
#include "tessaron/io/file_names.h"
#include "tessaron/io/tin_arguments.h"
#include "tessaron/io/tin_directory.h"

class Tessaron;

// Creates an engine, applies the arguments and opens `path` (null or empty:
// no directory). On success *engine is the engine (free it with
// TIN_CloseTin); on failure *engine is null and the engine is destroyed,
// also when element storage throws TinFdsException out of the open (an empty
// environment file), which then reaches the caller. nodeLimit >= 1 refuses
// a TIN of more nodes (-4).
TESSARON_API TinErr TIN_OpenTin(const wchar_t* path, const TinArg* args, int argCount, long nodeLimit,
                                Tessaron** engine);
// Destroys the engine without writing anything; null is accepted. Always 1.
TESSARON_API TinErr TIN_CloseTin(Tessaron* engine);
// Saves into `path`: its own directory, or a new one (another existing
// directory: -7, nothing written). `names` receives the paths written.
TESSARON_API TinErr TIN_SaveTin(Tessaron* engine, const wchar_t* path, Tin_Version version, const TinArg* args,
                                int argCount, TinFileNames* names);
