// Internal header, not installed: the stems and names of the TIN directory's
// files, shared by opening, saving and the mask file.
#pragma once

#include <string>

#include "tessaron/io/file_names.h"

namespace tessaron::internal {

constexpr wchar_t c_pathSeparator = L'/';
// A TIN path longer than this leaves no room in a 2048-character slot for the
// separator, the longest file name (12 characters) and the terminator.
constexpr size_t c_maxTinPathLength = 2034;

// The stem of each slot in the current scheme.
extern const wchar_t* const c_slotStems[TinFileNames::SlotCount];

// Fills `names` for directory `dir` in the current scheme with extension
// `ext`, the environment file being `envFile`.
void BuildCurrentNames(TinFileNames& names, const std::wstring& dir, const wchar_t* envFile, const std::wstring& ext);
// Copies a wide string into a slot (truncating at the slot size).
void PutSlot(TinFileNames& names, int slot, const std::wstring& path);

}  // namespace tessaron::internal
