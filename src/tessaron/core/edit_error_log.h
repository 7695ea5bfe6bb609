// The edit error log: editing operations that meet bad input without failing
// as a whole record the problem here, stamped with the caller's current class
// and object identifiers, and go on. The log belongs to the caller; the
// engine only keeps a pointer to it.
#pragma once

#include <cstdint>

#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/storage/paged_array.h"

// One log entry (80 bytes). A point whose flag is false means nothing.
struct TESSARON_API EditError {
  TinErr error;
  TinProcess process;
  DDDpoint point1;
  DDDpoint point2;
  int32_t classID;
  int64_t objectID;
  bool hasPoint1;
  bool hasPoint2;

  void SetError(TinProcess process, TinErr error, const DDDpoint* point1, const DDDpoint* point2,
                int64_t objectID, int32_t classID);
};
static_assert(sizeof(EditError) == 80, "EditError keeps its 80-byte layout");

class TESSARON_API TinEditErrorLog {
 public:
  static constexpr long c_maxStringLength = 1024;  // size of the translation buffers

  TinEditErrorLog();
  ~TinEditErrorLog();
  TinEditErrorLog(const TinEditErrorLog&) = delete;
  TinEditErrorLog& operator=(const TinEditErrorLog&) = delete;

  void SetCurrentClassID(long id) { m_currentClassID = static_cast<int32_t>(id); }
  void SetCurrentObjectID(int64_t id) { m_currentObjectID = id; }
  // -3 for n <= 0. Entries beyond a lowered maximum stay.
  TinErr SetMaximunErrorCount(long n);
  // -14 (nothing stored) when the log is full.
  TinErr AddError(TinProcess process, TinErr error, const DDDpoint* point1, const DDDpoint* point2);
  // -2 for a null `out`, -13 for i outside 1 .. count.
  TinErr QueryError(long i, EditError* out);
  bool HasError() const;
  long GetErrorCount() const;
  void Clear();
  long GetMaximunStringLength() const { return c_maxStringLength; }
  // Write the text of a code or process (zero-terminated, at most
  // c_maxStringLength bytes) into `buffer`; -2 for a null buffer.
  TinErr TranslateCode(TinErr code, char* buffer);
  TinErr TranslateProcess(TinProcess process, char* buffer);

 private:
  long m_maximumErrorCount = 30;
  int32_t m_currentClassID = -1;
  int64_t m_currentObjectID = -1;
  TinArray<EditError> m_errors;
};
