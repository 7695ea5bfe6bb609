// The TIN directory: detecting the naming scheme of an existing directory,
// the access modes, and the directory-creation rule shared by open and save.
//
// "The same directory" is decided by file-system identity (both paths exist
// and are one directory), never by comparing names without regard to case:
// on a case-sensitive file system /data/Tin and /data/tin are two TINs, and
// taking them for one would let a save overwrite the other.
#include "tessaron/io/tin_directory.h"

#include <cwchar>

#include "tessaron/core/tessaron.h"
#include "tessaron/io/file_name_rules.h"
#include "tessaron/storage/platform_file.h"

namespace tessaron::internal {

// Indexed by slot number, so the order must match the slots of TinFileNames. BuildCurrentNames
// takes only the entries between Environment and Metadata from here, since those two get their
// names separately.
const wchar_t* const c_slotStems[TinFileNames::SlotCount] = {
    L"tdenv", L"tnodinfo", L"tmsk",  L"tnxy",  L"tnz",   L"tnod",  L"tedg", L"thul",
    L"tnval", L"tndsc",    L"teval", L"tedsc", L"ttval", L"ttdsc", L"prj",  L"metadata"};

// Cuts a path that is too long to c_pathLength - 1 characters, so the slot is always terminated. A
// cut path would name another file, which is why callers must bound the directory length first.
void PutSlot(TinFileNames& names, int slot, const std::wstring& path) {
  const size_t n = path.size() < TinFileNames::c_pathLength - 1 ? path.size() : TinFileNames::c_pathLength - 1;
  std::wmemcpy(names.path[slot], path.data(), n);
  names.path[slot][n] = 0;
}

// Expects dir to end with the separator already. The environment file keeps the exact name that
// was found, since its stem may carry a digit the other files lack.
void BuildCurrentNames(TinFileNames& names, const std::wstring& dir, const wchar_t* envFile, const std::wstring& ext) {
  PutSlot(names, TinFileNames::Environment, dir + envFile);
  for (int s = 1; s < TinFileNames::Metadata; ++s) PutSlot(names, s, dir + c_slotStems[s] + ext);
  PutSlot(names, TinFileNames::Metadata, dir + L"metadata.xml");
}

}  // namespace tessaron::internal

using namespace tessaron::internal;

namespace {

std::wstring DirectoryPrefix(const wchar_t* path) { return std::wstring(path) + c_pathSeparator; }

}  // namespace

// Finds the environment file, derives the extension from its name and fills all slots from that.
// Returns the file-set version, or -1; a null or overlong path gives -1 without recording an
// error, while a missing environment file records one.
Tin_Version Tessaron::DefineTypeAndFileNames(TinFileNames& names) {
  if (m_tinPath == nullptr || std::wcslen(m_tinPath) > c_maxTinPathLength) return static_cast<Tin_Version>(-1);
  const std::wstring dir = DirectoryPrefix(m_tinPath);
  m_fileSetVersion = TinVersion60100;
  // The first name present wins, so the order is a priority: with both tdenv.adf and tdenv9.adf in
  // the directory, tdenv9.adf is used. The old scheme's "tdenv." is tried last.
  static const wchar_t* const probes[] = {L"tdenv9.adf", L"tdenv8.adf", L"tdenv.adf", L"tdenv",
                                          L"tdenv9",     L"tdenv8",     L"tdenv."};
  const wchar_t* found = nullptr;
  for (const wchar_t* p : probes) {
    if (PathExists((dir + p).c_str())) {
      found = p;
      break;
    }
  }
  if (found == nullptr) {
    SetErrorInfo(L"Tin does not exist", L"TIN_OpenTin", TinFailed);
    return static_cast<Tin_Version>(-1);
  }
  if (std::wcscmp(found, L"tdenv.") == 0) m_fileSetVersion = TinVersion60000;
  // The extension runs from the last dot: "tdenv9.adf" gives ".adf", "tdenv8" gives nothing, and
  // "tdenv." gives a lone ".".
  const wchar_t* dot = std::wcsrchr(found, L'.');
  const std::wstring ext = dot != nullptr ? std::wstring(dot) : std::wstring();
  BuildCurrentNames(names, dir, found, ext);
  // Runs after BuildCurrentNames so that the fixed names replace the built ones. Slots not listed
  // keep stem plus ".", for example "tnodinfo.".
  if (m_fileSetVersion == TinVersion60000) {
    static const std::pair<int, const wchar_t*> fixed[] = {
        {TinFileNames::Mask, L"msk."},          {TinFileNames::NodeXY, L"nxy."},
        {TinFileNames::NodeZ, L"nz."},          {TinFileNames::TriangleNodes, L"nod."},
        {TinFileNames::TriangleEdges, L"edg."}, {TinFileNames::Hull, L"hul."},
        {TinFileNames::Projection, L"prj."}};
    for (const auto& [slot, name] : fixed) PutSlot(names, slot, dir + name);
  }
  return static_cast<Tin_Version>(m_fileSetVersion);
}

// Turns the access mode into a file-set version, creating the directory or reading its naming
// scheme on the way; -1 means the TIN cannot be opened or created in that mode.
Tin_Version Tessaron::CheckAccess() {
  constexpr auto fail = static_cast<Tin_Version>(-1);
  auto readExisting = [this]() {
    if (!IsDirectory(m_tinPath)) {
      SetErrorInfo(L"Tin does not exist", L"TIN_OpenTin", TinFailed);
      return fail;
    }
    return DefineTypeAndFileNames(m_fileNames);
  };
  auto create = [this]() {
    // Without an engine, any existing directory is refused, even the one m_tinPath names, and a
    // failure leaves no error recorded here.
    if (MakeTinDirectory(nullptr, m_tinPath) != TinOk) return fail;
    m_fileSetVersion = TinVersion90001;
    return TinVersion90001;
  };
  switch (m_accessMode) {
    // Memory only: neither the path nor the disk is touched.
    case 0:
      m_fileSetVersion = TinVersion90001;
      return TinVersion90001;
    case 1:
      return create();
    case 2:
    case 3:
    case 10:
      return readExisting();
    case 4:
      // The choice depends only on the directory being there. One without an environment file goes
      // to readExisting and fails; it is not filled as a new TIN.
      return IsDirectory(m_tinPath) ? readExisting() : create();
    default:
      // An unlisted mode passes the current version through unchanged.
      return static_cast<Tin_Version>(m_fileSetVersion);
  }
}

// Closes the channels first and records the error last, so the caller's description is the one
// that remains.
TinErr Tessaron::BasicOpenTinError(const wchar_t* description, const wchar_t* process, TinErr code) {
  CloseChannels();
  return SetErrorInfo(description, process, code);
}

bool TIN_Exists(const wchar_t* path) {
  if (path == nullptr || std::wcslen(path) > 2036) return false;
  const std::wstring dir = DirectoryPrefix(path);
  // Any hit is enough, so the order of these names carries no priority, unlike the probes of
  // DefineTypeAndFileNames.
  for (const wchar_t* p : {L"tdenv.adf", L"tdenv9.adf", L"tdenv8.adf", L"tdenv", L"tdenv9", L"tdenv8"})
    if (PathExists((dir + p).c_str())) return true;
  return false;
}

// Looks for an existing directory before trying to create one, so a save onto the engine's own TIN
// succeeds without creating anything. A plain file of that name is not a directory and therefore
// ends as a failed creation.
TinErr MakeTinDirectory(Tessaron* engine, const wchar_t* path) {
  if (path != nullptr && IsDirectory(path)) {
    if (engine == nullptr) return TinDirectoryExists;
    if (engine->m_tinPath != nullptr && IsSameDirectory(engine->m_tinPath, path)) return TinOk;
    return engine->SetErrorInfo(L"Directory already exists", L"TIN_SaveTin", TinDirectoryExists);
  }
  if (path != nullptr && *path != 0 && MakeOneDirectory(path)) return TinOk;
  if (engine == nullptr) return TinCannotCreateDirectory;
  return engine->SetErrorInfo(L"Failed to create directory", L"TIN_SaveTin", TinCannotCreateDirectory);
}
