// Result codes and the engine's last-error record.
//
// Operations return a TinErr: positive values are successes, negative ones
// errors (IsFatal tests the sign). The numeric values are part of the
// interface. Storage misuse is a thrown TinFdsException, never a TinErr.
#pragma once

#include "tessaron/export.h"

enum TinErr : int {
  TinOk = 1,
  TinNothingDone = 2,
  TinFailed = -1,
  TinNullArgument = -2,
  TinInvalidArgument = -3,
  TinNoMemory = -4,
  TinNumericalProblem = -5,
  TinDirectoryExists = -7,
  TinCannotCreateDirectory = -8,
  TinMaskSaveFailed = -9,
  TinOpenFailed = -11,
  TinChannelSaveFailed = -12,
  TinInvalidIndex = -13,
  TinLogFull = -14,
  TinNoCoincidentNode = -15,
  TinInvalidZ = -16,
  TinInconsistent = -17,
  TinNotSupported = -18,
};

// The operation an edit error belongs to.
enum TinProcess : int {
  TinProcessAddLine = 1,
  TinProcessMarkSpecialEdges = 2,
  TinProcessMoveCursor = 3,
};

// The last error: a description, the name of the failing operation and the
// code. Null or empty texts are kept as absent (null).
class TESSARON_API TinErrorInfo {
 public:
  TinErrorInfo() = default;
  TinErrorInfo(const wchar_t* description, const wchar_t* process, TinErr code);
  ~TinErrorInfo();
  TinErrorInfo(const TinErrorInfo&) = delete;
  TinErrorInfo& operator=(const TinErrorInfo&) = delete;

  void SetError(const wchar_t* description, const wchar_t* process, TinErr code);
  void SetDescription(const wchar_t* description);
  void SetProcess(const wchar_t* process);
  void SetCode(TinErr code) { m_code = code; }
  const wchar_t* GetDescription() const { return m_description; }
  const wchar_t* GetProcess() const { return m_process; }
  TinErr GetCode() const { return m_code; }
  bool IsFatal() const { return m_code < 0; }
  void Clear();

 private:
  wchar_t* m_description = nullptr;
  wchar_t* m_process = nullptr;
  TinErr m_code = TinOk;
};
