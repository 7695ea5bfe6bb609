/*
 * Keeps the texts of the last error as heap copies owned by the record, so callers may release
 * theirs at once. Both setters share one copy helper, and clearing or destroying the record frees
 * the copies.
 */
#include "tessaron/core/errors.h"

#include <cwchar>

namespace {

// A copy owned by the record, or null for a null or empty text.
wchar_t* CopyText(const wchar_t* text) {
  if (text == nullptr || *text == 0) return nullptr;
  const size_t n = std::wcslen(text);
  wchar_t* copy = new wchar_t[n + 1];
  std::wmemcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

TinErrorInfo::TinErrorInfo(const wchar_t* description, const wchar_t* process, TinErr code) {
  SetError(description, process, code);
}

TinErrorInfo::~TinErrorInfo() { Clear(); }

void TinErrorInfo::SetError(const wchar_t* description, const wchar_t* process, TinErr code) {
  SetDescription(description);
  SetProcess(process);
  m_code = code;
}

void TinErrorInfo::SetDescription(const wchar_t* description) {
  // Copied before the old text is freed, so the pointer from GetDescription may be passed back in,
  // and a throwing allocation leaves the old text in place.
  wchar_t* copy = CopyText(description);
  delete[] m_description;
  m_description = copy;
}

void TinErrorInfo::SetProcess(const wchar_t* process) {
  wchar_t* copy = CopyText(process);
  delete[] m_process;
  m_process = copy;
}

void TinErrorInfo::Clear() {
  delete[] m_description;
  delete[] m_process;
  m_description = nullptr;
  m_process = nullptr;
  m_code = TinOk;
}
