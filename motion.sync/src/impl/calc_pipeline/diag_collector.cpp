/*
 * Collects diagnoses as records of main code, detail code, object name and formatted text. Both
 * variadic overloads pass through add, which formats into one member buffer, and the overload
 * without a main code uses the one setLoading last selected.
 */
#include "motion/sync/diag_collector.h"

#include <cstdio>

#include "motion/sync/types.h"

namespace motion::sync {

DiagCollector::DiagCollector() : m_text{}, m_mainCode(diag::MAIN_DEFAULT) { m_diags.reserve(10); }

void DiagCollector::add(std::uint32_t mainDiag, std::uint32_t detailDiag, const std::string& objName,
                        const char* format, va_list args) {
  // Cleared first so that a null format yields empty text, not the previous message. Text longer
  // than m_text is cut by vsnprintf.
  m_text[0] = '\0';
  if (format != nullptr) {
    std::vsnprintf(m_text, sizeof(m_text), format, args);
  }
  m_diags.push_back(DiagInfo{mainDiag, detailDiag, objName, std::string(m_text)});
}

void DiagCollector::addDiagnosis(std::uint32_t mainDiag, std::uint32_t detailDiag, const std::string& objName,
                                 const char* format, ...) {
  va_list args;
  va_start(args, format);
  add(mainDiag, detailDiag, objName, format, args);
  va_end(args);
}

void DiagCollector::addDiagnosis(std::uint32_t detailDiag, const std::string& objName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  add(m_mainCode, detailDiag, objName, format, args);
  va_end(args);
}

void DiagCollector::setLoading(bool loading) {
  m_loading = loading;
  m_mainCode = loading ? diag::MAIN_LOADING : diag::MAIN_DEFAULT;
}

}  // namespace motion::sync
