#include "motion/core/diag_collector.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace motion::core {

namespace {
constexpr std::size_t RESERVED_ENTRIES = 10;
}

DiagCollector::DiagCollector() { m_diagnoses.reserve(RESERVED_ENTRIES); }

IAmCreatable* DiagCollector::createNew() const {
  // The constructor allocates too: running out of memory there is answered
  // with null as well, not thrown through the factory.
  try {
    return new DiagCollector();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const char* DiagCollector::getID() const { return "motion::core::DiagCollector"; }

void DiagCollector::setUriBasePath(const std::string& basePath) { m_uriBasePath = basePath; }

void DiagCollector::addDiagnosis(std::uint32_t mainCode, std::uint32_t detailedCode, const std::string& address,
                                 const char* format, ...) {
  m_textBuffer[0] = '\0';
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_textBuffer, TEXT_BUFFER_SIZE, format, args);
    va_end(args);
  }
  m_diagnoses.push_back(DiagInfo{mainCode, detailedCode, m_uriBasePath + address, std::string(m_textBuffer)});
}

const std::vector<IDiagCollector::DiagInfo>& DiagCollector::getAllDiag() const { return m_diagnoses; }

void DiagCollector::clear() { m_diagnoses.clear(); }

}  // namespace motion::core

// Null when memory runs out, also in the constructor or the copy: nothing is
// thrown through the C interface.
extern "C" motion::core::IDiagCollector* createDiagCollectorObject() {
  try {
    return new motion::core::DiagCollector();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

extern "C" motion::core::IDiagCollector* createDiagCollectorObjectFrom(const motion::core::IDiagCollector* source) {
  motion::core::DiagCollector* collector = nullptr;
  try {
    collector = new motion::core::DiagCollector();
    if (source != nullptr) {
      for (const auto& d : source->getAllDiag()) {
        collector->addDiagnosis(d.mainCode, d.detailedCode, d.uri, "%s", d.text.c_str());
      }
    }
  } catch (const std::bad_alloc&) {
    delete collector;
    return nullptr;
  }
  return collector;
}
