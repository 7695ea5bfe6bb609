/*
 * Keeps a bounded list of editing problems and turns codes into English text. The caller sets the
 * current class and object identifiers first, and AddError copies them into a new entry at the end
 * of the list. QueryError copies an entry back out by its index. The translations do not touch the
 * list; both pick a text and pass it to WriteText, which does the null check.
 */
#include "tessaron/core/edit_error_log.h"

#include <cstring>

// Copies the points, so the caller's pointers need not outlive the call; a null one becomes a zero
// point with its flag false.
void EditError::SetError(TinProcess p, TinErr e, const DDDpoint* p1, const DDDpoint* p2, int64_t object,
                         int32_t cls) {
  error = e;
  process = p;
  hasPoint1 = p1 != nullptr;
  point1 = p1 != nullptr ? *p1 : DDDpoint{0.0, 0.0, 0.0f};
  hasPoint2 = p2 != nullptr;
  point2 = p2 != nullptr ? *p2 : DDDpoint{0.0, 0.0, 0.0f};
  objectID = object;
  classID = cls;
}

TinEditErrorLog::TinEditErrorLog() = default;
TinEditErrorLog::~TinEditErrorLog() = default;

TinErr TinEditErrorLog::SetMaximunErrorCount(long n) {
  if (n <= 0) return TinInvalidArgument;
  m_maximumErrorCount = n;
  return TinOk;
}

TinErr TinEditErrorLog::AddError(TinProcess process, TinErr error, const DDDpoint* point1,
                                 const DDDpoint* point2) {
  // The test is >= because the maximum can be lowered below the number of entries already held.
  if (m_errors.GetCount() >= m_maximumErrorCount) return TinLogFull;
  EditError entry;
  entry.SetError(process, error, point1, point2, m_currentObjectID, m_currentClassID);
  m_errors.AppendElement(entry);
  return TinOk;
}

TinErr TinEditErrorLog::QueryError(long i, EditError* out) {
  if (out == nullptr) return TinNullArgument;
  if (i < 1 || i > m_errors.GetCount()) return TinInvalidIndex;
  *out = m_errors.GetElement(static_cast<int>(i));
  return TinOk;
}

bool TinEditErrorLog::HasError() const { return m_errors.GetCount() > 0; }
long TinEditErrorLog::GetErrorCount() const { return m_errors.GetCount(); }

// Empties the list only: the maximum and the current identifiers stay in force for later entries.
void TinEditErrorLog::Clear() { m_errors.SetCount(0, true); }

namespace {
TinErr WriteText(const char* text, char* buffer) {
  if (buffer == nullptr) return TinNullArgument;
  std::strcpy(buffer, text);  // every text is far below c_maxStringLength
  return TinOk;
}
}  // namespace

TinErr TinEditErrorLog::TranslateCode(TinErr code, char* buffer) {
  const char* text = "Internal error";
  switch (code) {
    case TinNumericalProblem: text = "Numerical problem"; break;
    case TinInvalidIndex: text = "Invalid index"; break;
    case TinNoCoincidentNode: text = "No coincident node"; break;
    case TinInvalidZ: text = "Data contain invalid Z"; break;
    default: break;
  }
  return WriteText(text, buffer);
}

TinErr TinEditErrorLog::TranslateProcess(TinProcess process, char* buffer) {
  const char* text = "Unspecified process";
  switch (process) {
    case TinProcessAddLine: text = "AddLine"; break;
    case TinProcessMarkSpecialEdges: text = "MarkSpecialEdges"; break;
    case TinProcessMoveCursor: text = "MoveCursor"; break;
    default: break;
  }
  return WriteText(text, buffer);
}
