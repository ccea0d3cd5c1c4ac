#pragma once
// What one trace unit of the data layer writes while the object lives: the
// stand-in of the trace service is attached and switches the unit's levels;
// the unit's levels before are restored at the end. Needs the trace
// stand-in's folder (common.log.trace/tests) on the include path.

#include "common/trace/trace_test_access.h"
#include <cstddef>
#include <string>

#include "fake_registration.h"
#include "trace.h"

namespace comm::datalayer::test {

class TracedUnit {
 public:
  TracedUnit(common::trace::TraceTarget& target, std::string unit, const common::log::trace::EnablingState& levels)
      : m_target(target), m_unit(std::move(unit)), m_before(::common::trace::TraceTestAccess::enablingState(target)) {
    trace::datalayerTRACEENTITY.attach(&m_service);
    m_service.report(m_unit, levels);
  }
  ~TracedUnit() {
    trace::datalayerTRACEENTITY.detach(&m_service);
    ::common::trace::TraceTestAccess::enablingState(m_target) = m_before;
  }
  TracedUnit(const TracedUnit&) = delete;
  TracedUnit& operator=(const TracedUnit&) = delete;

  // Lines written so far that hold `text`.
  size_t count(const std::string& text) {
    size_t n = 0;
    for (const auto& call : m_service.logger(m_unit)->loggedCalls()) n += call.text.find(text) != std::string::npos;
    return n;
  }
  // Lines holding `text` written from the file and function named.
  size_t countAt(const std::string& text, const std::string& fileName, const std::string& functionName) {
    size_t n = 0;
    for (const auto& call : m_service.logger(m_unit)->loggedCalls()) {
      n += call.text.find(text) != std::string::npos && call.fileName == fileName && call.functionName == functionName;
    }
    return n;
  }

 private:
  common::trace::TraceTarget& m_target;
  std::string m_unit;
  common::log::trace::EnablingState m_before;
  common::log::testing::FakeRegistration m_service;
};

}  // namespace comm::datalayer::test
