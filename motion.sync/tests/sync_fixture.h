#pragma once
// Shared test set-up: a real object factory with the kernel's unit and
// modulo tables and every step prototype, the kernel's data provider
// manager, and axes with real configuration and data parts.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/job/i_job.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"
#include "null_system.h"
#include "recording_dia.h"

namespace motion::sync {

// The step prototypes the tests create steps from, at the object factory
// (kind 4); the first failing registration code is returned.
inline MotionResult registerCalcStepPrototypes(motion::core::IObjFactory& factory) {
  using motion::core::ObjFactoryType;
  std::vector<std::unique_ptr<motion::core::IAmCreatable>> protos;
  for (DataID k : {REF_POS, REF_VEL, REF_ACC}) {
    protos.emplace_back(new CalcStepFactor(k));
    protos.emplace_back(new CalcStepFineAdjust(k));
    protos.emplace_back(new CalcStepConst(k));
  }
  for (DataID k : {REF_POS, REF_VEL}) protos.emplace_back(new CalcStepGearIn(k));
  for (DataID k : {REF_POS, REF_VEL, REF_ACC, REF_JRK}) {
    protos.emplace_back(new CalcStepOffset(k));
    protos.emplace_back(new CalcStepFOFilteredOffset(k));
  }
  protos.emplace_back(new CalcStepFOIpoOffset(REF_VEL));
  protos.emplace_back(new CalcStepSOIpoOffset(REF_POS));
  // The cam-in step is made only by its command's pipeline: no prototype.
  protos.emplace_back(new CalcStepFlexProfile(REF_POS));
  protos.emplace_back(new CalcStepDerivative(REF_POS, REF_VEL));
  for (DataID k : {REF_POS, REF_VEL}) {
    for (std::uint32_t n : {2u, 3u, 4u}) protos.emplace_back(new CalcStepSum(k, n));
  }
  const std::pair<DataID, DataID> changes[] = {{REF_POS, REF_VEL}, {REF_POS, REF_ACC}, {REF_VEL, REF_POS},
                                               {REF_VEL, REF_ACC}, {REF_ACC, REF_POS}, {REF_ACC, REF_VEL}};
  for (const auto& [from, to] : changes) protos.emplace_back(new CalcStepTypeChange(from, to));
  protos.emplace_back(new CalcStepPlaceholder());
  MotionResult first = result::OK;
  for (auto& p : protos) {
    const MotionResult r = factory.registerObj(p, ObjFactoryType::CALCULATION_STEP);
    if (isMotionFailure(r) && first == result::OK) first = r;
  }
  return first;
}

}  // namespace motion::sync

namespace sync_test {

class FakeRTInputs : public motion::core::data::IRTInputs {
 public:
  explicit FakeRTInputs(std::vector<double> values) : m_values(std::move(values)) {}
  motion::core::MotionResult updateSize(uint64_t) override { return 0x00190000u; }
  uint64_t getArraySize() const override { return m_values.size(); }
  motion::core::MotionResult get(uint64_t index, double& value) override {
    if (index >= m_values.size()) return 0xF0190003u;
    if (m_accessFailure != 0u) return m_accessFailure;
    value = m_values[index];
    return 0x00190000u;
  }
  motion::core::MotionResult get(uint64_t, int64_t&) override { return 0xF0190001u; }
  motion::core::MotionResult changeAddress(const std::string&) override { return 0x00190000u; }
  motion::core::MotionResult lockDataLayerRTMemory() override { return 0x00190000u; }
  motion::core::MotionResult unlockDataLayerRTMemory() override { return 0x00190000u; }
  std::vector<double> m_values;
  // Non-zero: what a read in range answers, as an array whose memory cannot
  // be opened.
  motion::core::MotionResult m_accessFailure = 0u;
};

// A system that gives only its real-time double inputs ("motion/cmd-input/double",
// the indices from 1000 on); a step's real-time read needs a system as well
// as the axis data.
class TestSystem : public kernel_test::NullSystem {
 public:
  explicit TestSystem(std::vector<double> values = {}) : inputs(std::move(values)) {}
  motion::core::data::IRTInputs* getRTInputsDouble() override { return &inputs; }
  FakeRTInputs inputs;
};

class TestAxis : public motion::core::IObj, public motion::core::IObjAxs {
 public:
  explicit TestAxis(const std::string& name) : dia(name), cfg(&dia, &stm), data(errLevel) {}
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Axis; }
  motion::core::IObjAxs* toIObjAxs() override { return this; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return &dia; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override { return &errLevel; }
  bool setErrLevel(motion::core::ErrLevel level, bool) override { errLevel.store(level); return true; }
  motion::core::IObj* toIObj() override { return this; }
  motion::core::data::IAxsData* getData() override { return &data; }
  motion::core::cfg::IAxsCfg* getAxsCfg() override { return &cfg; }
  // Real-time double inputs of the axis; the returned pointer stays valid.
  FakeRTInputs* setRTInputs(std::vector<double> values) {
    std::unique_ptr<motion::core::data::IRTInputs> in = std::make_unique<FakeRTInputs>(std::move(values));
    FakeRTInputs* raw = static_cast<FakeRTInputs*>(in.get());
    data.setRTInputsDouble(in);
    return raw;
  }

  kernel_test::RecordingDia dia;
  kernel_test::FixedStateMachine stm;
  motion::core::cfg::AxsCfg cfg;
  std::atomic<motion::core::ErrLevel> errLevel{motion::core::ErrLevel::UNDEFINED};
  motion::core::data::AxsData data;
};

// An axis that runs in a cycle of its own.
class TimedAxis : public TestAxis {
 public:
  using TestAxis::TestAxis;
  double getCycleTime() const override { return cycle; }
  double cycle = 0.004;
};

}  // namespace sync_test

namespace motion::core::job {
// The manager's constructor is the job library's own; a test builds one
// that knows only the sections it names.
struct SectionManagerTestAccess {
  static std::unique_ptr<SectionManager> make() { return std::unique_ptr<SectionManager>(new SectionManager()); }
};
}  // namespace motion::core::job

namespace sync_test {

// A section manager with the given sections only.
class OwnSections {
 public:
  explicit OwnSections(std::vector<std::string> names)
      : m_names(std::move(names)), m_mgr(motion::core::job::SectionManagerTestAccess::make()) {
    for (const auto& n : m_names) {
      m_sections.push_back(std::make_unique<motion::core::job::IJobSection>());
      m_sections.back()->name = n.c_str();
      m_mgr->registerSection(m_sections.back().get());
    }
  }
  motion::core::job::SectionManager* mgr() const { return m_mgr.get(); }

 private:
  std::vector<std::string> m_names;
  std::vector<std::unique_ptr<motion::core::job::IJobSection>> m_sections;
  std::unique_ptr<motion::core::job::SectionManager> m_mgr;
};

class FakeExt : public motion::core::IMotionExt {
 public:
  motion::core::job::SectionManager* getSectionMgr() const override { return sectionMgr; }
  void* getJobDataMgr() const override { return nullptr; }
  motion::core::IObjFactory* getObjFactory() const override { return factory; }
  motion::core::cmd::IGenericCmdFactory* getGenericCmdFactory() const override { return nullptr; }
  motion::core::cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override { return nullptr; }
  motion::core::obj_manager::IObjectManager* getObjManager() const override { return objManager; }
  motion::core::cfg::IExtCfgMgr* getExtCfgMgr() const override { return extCfgMgr; }
  motion::core::data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  motion::core::data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return providerMgr; }
  motion::core::SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  motion::core::MotionResult init(motion::core::ISystem*) override { return 0x100000u; }
  motion::core::job::SectionManager* sectionMgr = nullptr;
  // Tests swap it while the provider thread reads it.
  std::atomic<motion::core::IObjFactory*> factory{nullptr};
  motion::core::obj_manager::IObjectManager* objManager = nullptr;
  motion::core::data_mgr::IDataProviderMgr* providerMgr = nullptr;
  motion::core::cfg::IExtCfgMgr* extCfgMgr = nullptr;
};

// The process-wide kernel stand-in every test of the module uses.
struct Kernel {
  static Kernel& get() {
    static Kernel k;
    return k;
  }
  // Frame handed our extension handle with helpers fetched.
  void install() {
    motion::sync::Frame::getInstance().setMotionExtIF(&ext);
    motion::sync::Frame::getInstance().registerHelper();
  }
  std::unique_ptr<motion::core::IObjFactory> factory;
  motion::core::data_mgr::DataProviderMgr providerMgr;
  FakeExt ext;

 private:
  Kernel() : factory(getObjFactory()) {
    std::unique_ptr<motion::core::IAmCreatable> unit(new motion::core::UnitHelperT());
    factory->registerObj(unit, motion::core::ObjFactoryType::HELPER);
    std::unique_ptr<motion::core::IAmCreatable> mod(new motion::core::modulo::ModuloT());
    factory->registerObj(mod, motion::core::ObjFactoryType::HELPER);
    motion::sync::registerCalcStepPrototypes(*factory);
    ext.factory = factory.get();
    ext.providerMgr = &providerMgr;
  }
};

// A step of the given type text from the factory.
inline std::unique_ptr<motion::sync::ICalculationStep> makeStep(const char* type) {
  motion::core::IAmCreatable* obj = nullptr;
  Kernel::get().factory->createObj(type, motion::core::ObjFactoryType::CALCULATION_STEP, obj);
  return std::unique_ptr<motion::sync::ICalculationStep>(dynamic_cast<motion::sync::ICalculationStep*>(obj));
}

// Sets parameters of a step through its handler; the step's result.
inline motion::core::MotionResult setParams(
    motion::sync::ICalculationStep& step,
    const std::vector<std::pair<std::string, motion::sync::ParamVariant>>& values,
    motion::sync::IDiagCollector* collector = nullptr) {
  std::unique_ptr<motion::sync::CalcStepParam> p = step.getParameterHandler();
  p->clear();
  for (const auto& [name, v] : values) {
    const motion::core::MotionResult r = p->setParameter(name, v);
    if (r != 0x00720000u) return r;
  }
  return step.setParameter(*p, collector);
}

inline std::uint32_t master(std::uint32_t n) { return 0x10000u + n; }

}  // namespace sync_test
