/*
 * Opens, closes and saves engines. Opening applies the arguments, stores the path and only then
 * runs the engine's own open; saving prepares the directory before anything is written into it.
 */
#include "tessaron/api/open_save_api.h"

#include <cwchar>
#include <memory>
#include <new>

#include "tessaron/api/open_internal.h"
#include "tessaron/core/tessaron.h"

TinErr tessaron::internal::OpenEngine(const wchar_t* path, const TinArg* args, int argCount, long nodeLimit,
                                      std::unique_ptr<Tessaron>& tin) {
  // The nothrow form turns a failed allocation of the engine object into null, tested next.
  tin.reset(new (std::nothrow) Tessaron(nullptr));
  if (!tin) return TinNoMemory;
  const TinErr set = tin->SetArguments(args, argCount);
  if (set < 0) {
    tin->SetErrorInfo(L"Failed to set arguments", L"TIN_OpenTin", set);
    return set;
  }
  if (path != nullptr && *path != 0) {
    const size_t n = std::wcslen(path);
    // BasicOpenTin receives only the node limit, so the path must be in the member first; n + 1
    // includes the terminator.
    tin->m_tinPath = new wchar_t[n + 1];
    std::wmemcpy(tin->m_tinPath, path, n + 1);
  }
  return tin->BasicOpenTin(nodeLimit);
}

TinErr TIN_OpenTin(const wchar_t* path, const TinArg* args, int argCount, long nodeLimit, Tessaron** engine) {
  if (engine == nullptr) return TinNullArgument;
  *engine = nullptr;
  // Owned until the open succeeds, so that a failure or an exception out of
  // the open never leaks it.
  std::unique_ptr<Tessaron> tin;
  const TinErr r = tessaron::internal::OpenEngine(path, args, argCount, nodeLimit, tin);
  // Returning here destroys the engine through the unique_ptr while *engine stays null.
  if (r < 0) return r;
  *engine = tin.release();
  return r;
}

TinErr TIN_CloseTin(Tessaron* engine) {
  delete engine;
  return TinOk;
}

TinErr TIN_SaveTin(Tessaron* engine, const wchar_t* path, Tin_Version version, const TinArg* args, int argCount,
                   TinFileNames* names) {
  const TinErr made = MakeTinDirectory(engine, path);
  // With a null engine the call ends here with the directory step's result, even when that is
  // TinOk.
  if (made != TinOk || engine == nullptr) return made;
  if (names == nullptr) {
    // BasicSaveTin takes the names by reference, so a caller who wants none gets a temporary,
    // freed on return.
    std::unique_ptr<TinFileNames> scratch(new TinFileNames);
    return engine->BasicSaveTin(path, version, args, argCount, *scratch);
  }
  return engine->BasicSaveTin(path, version, args, argCount, *names);
}
