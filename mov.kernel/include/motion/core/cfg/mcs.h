#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "motion/core/cfg/i_mcs.h"
#include "motion/core/semaphore.h"

namespace motion::core {
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
}
}  // namespace motion::core

namespace motion::core::cfg {

class MCS : public IMcs {
 public:
  MCS(dia::IDia* dia, state::IStateMachine* stateMachine);
  ~MCS() override;

  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  MotionResult addJntTrafoSet(const std::string& name, const MCSSet& set) override;
  MotionResult getJntTrafoSet(const std::string& name, MCSSet& set) const override;
  MotionResult getJntTrafoSet(const std::string& name, std::shared_ptr<const MCSSet>& set) override;
  MotionResult setJntTrafoSet(const std::string& name, const MCSSet& set) override;
  MotionResult removeJntTrafoSet(const std::string& name) override;
  MotionResult remAllJntTrafoData() override;
  std::vector<std::string> getJntTrafoSetNames() const override;
  void setJntTrafoSetValid(const std::string& name, bool valid) override;
  std::shared_ptr<IDiagCollector> getDiagnosesFromLastValidation(const std::string& name) const override;
  MotionResult getJntTrafoUIData(const std::string& name, std::string& data) const override;
  MotionResult setJntTrafoUIData(const std::string& name, const std::string& data) override;
  [[gnu::visibility("hidden")]] const joint_trafo::ParamValues* getJntTrafoParamValues(const std::string& name) override;

 private:
  // Both run with the lock held, on a set stored anew: readers hold the
  // set it replaced, never this one while it is reshaped.
  void initParamData(const std::string& name);
  void validateNewParameters(const std::string& name);
  [[gnu::visibility("hidden")]] bool inState(std::uint32_t state) const;

  mutable InheritMutex m_mutex;
  std::map<std::string, std::shared_ptr<MCSSet>> m_sets;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  state::IStateMachine* m_stateMachine;
  std::map<std::string, std::shared_ptr<IDiagCollector>> m_lastDiagnoses;
  // Parameter values handed out, with the stored set they were made from;
  // never freed before the configuration, since options keep pointers.
  struct HandedParams {
    std::shared_ptr<const MCSSet> from;
    const joint_trafo::ParamValues* values = nullptr;
  };
  std::map<std::string, HandedParams> m_handedParams;
  std::vector<std::unique_ptr<const joint_trafo::ParamValues>> m_allHandedParams;
};

}  // namespace motion::core::cfg
