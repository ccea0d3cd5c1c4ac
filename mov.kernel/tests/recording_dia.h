#pragma once
// A real diagnosis object that also keeps every diagnosis it sends, so a
// test sees all findings of one validation, not only the last one.

#include <string>
#include <vector>

#include "motion/core/dia/dia.h"
#include "motion/core/state/i_state_machine.h"

namespace kernel_test {

struct SentDiag {
  uint32_t main = 0;
  uint32_t detail = 0;
  std::string uri;
  std::string text;
};

class RecordingDia : public motion::core::dia::Dia {
 public:
  explicit RecordingDia(const std::string& objName = "ax1",
                        motion::core::ObjectType type = motion::core::ObjectType::Axis) {
    init(objName, type);
  }
  motion::core::MotionResult sendDiagnosis(const char* file, const char* function, uint32_t line) override {
    sent.push_back({getMainDiagCode(), getDetailedDiagCode(), getObjUri(), getDescription()});
    return Dia::sendDiagnosis(file, function, line);
  }
  const SentDiag& last() const {
    static const SentDiag none;
    return sent.empty() ? none : sent.back();
  }
  std::vector<SentDiag> sent;
};

// The global state as a test sets it.
class FixedStateMachine : public motion::core::state::IStateMachine {
 public:
  motion::core::state::StateIDType getState() const override { return state; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "test"; }
  motion::core::state::StateIDType state = motion::core::state::STATE_CONFIGURATION;
};

}  // namespace kernel_test
