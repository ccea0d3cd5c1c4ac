/*
 * Most of the cycle lives in one base class, and the two steps at the end adapt it through
 * protected virtual hooks rather than by replacing calculateAbs or calculateDelta. The hooks start
 * neutral, so a step overrides just the points where it differs. Parameters are stored in atomics
 * because handlers on other threads read them beside the cycle, while texts are covered by a
 * mutex. The profile handle, the group index and the last master and slave values are state of the
 * base that carries over from cycle to cycle.
 */
#pragma once
// The calculation steps that drive a line shaft of the motion-law library
// through the axis' flex profile: the flex-profile step ("flexprofileBasic",
// one of four groups) and the cam-in step (a point table loaded into the
// next group of "flexprofileCamIn", scaled by a switchable gain).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/flexprofile/fml_profile.h"
#include "motion/sync/i_calculation_step.h"

namespace motion::sync {

class IFlexprofile;
namespace data {
class IAxsFlexData;
}

// The constructor is protected, so this class serves as a base only. A new step supplies its
// parameters and hooks and leaves the two calculate entry points alone.
class CalcStepFlexBase : public CalcStepBase {
 public:
  static const char* const RATIO_MASTER;
  static const char* const RATIO_SLAVE;
  static const char* const COUPLE_FINEADJUST;
  static const char* const PROFILE_ENTRY;
  static const char* const GROUP_EXECUTION_MODE;
  static const char* const SWITCH_POSITION;
  static const char* const SWITCH_PROFILE_ON_POS;
  static const char* const SWITCH_GEAR_ON_POS;
  static const char* const ANGLE_OFFSET;
  static const char* const COUPLE_FINEADJUST_DLIDX;
  static const char* const SLAVE_ADJUST;

  ~CalcStepFlexBase() override;
  // The pointer refers to m_id's own buffer, so it is valid only while the step exists and m_id
  // stays unchanged.
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_inputs; }
  const std::vector<DataID>& getOutputs() const override { return m_outputs; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool isInternal() const override { return false; }

  // One cycle of the line shaft; slavePos receives the profile's slave value.
  bool calculate(Context& ctx, double& masterPos, Unit masterUnit, double& slavePos);
  // Works on the caller's start structure through a non-const reference and returns nothing, so it
  // has no way to report a failure by result.
  void createEls(FML_ElsStart& start);
  bool getCyclicData();
  void handleTimeMaster(const Context& ctx);
  bool getProfile(const std::string& name);
  // Not virtual: this handles the parameters common to both steps, next to the setParameter
  // override that each step declares for its own. The same split holds for validateBase and
  // getParameterHandlerBase.
  MotionResult setParameterBase(const CalcStepParam& param, IDiagCollector* collector);
  void getParameterHandlerBase(std::unique_ptr<CalcStepParam>& handler) const;
  MotionResult validateBase(const CalcStepParam& param, IDiagCollector* collector, const std::string& nodeName) const;

 protected:
  explicit CalcStepFlexBase(DataID kind);

  virtual void updateProfileModulo(const Context& ctx, Unit masterUnit);
  // The three bool hooks return true by default, which lets the cycle go on for a step that has
  // nothing to do there. The void hooks below leave their reference argument as it is, so the
  // slave value passes through unscaled.
  virtual bool initNewCmd(Context&) { return true; }
  virtual bool setControlData(const Context&) { return true; }
  virtual bool setStatusData(const Context&) { return true; }
  virtual void determineGainFactor(const Context&, Unit) {}
  virtual void manipulateSlavePos(double&) {}
  virtual void manipulateSlavePosDelta(double&) {}
  virtual void manipulateAbsStartSlavePos(double&) {}
  // Helpers of the library's own (not exported): the slave axis' modulo,
  // flag and value in the axis' position unit.
  struct SlaveModulo {
    // The defaults describe an axis without modulo. The value 0.0 is no usable divisor, so look at
    // this flag before using it.
    bool on = false;
    double value = 0.0;
  };
  // Hidden visibility keeps the symbol inside the shared library. A step derived in another
  // library would compile against this declaration but fail to link.
  __attribute__((visibility("hidden"))) SlaveModulo slaveModulo() const;
  // Unlike the hooks above, this one has a real base implementation, which the flex-profile step
  // uses and the cam-in step replaces.
  virtual double calcSlavePosDelta(const double& slavePos);

  __attribute__((visibility("hidden"))) bool axisModulo() const;
  __attribute__((visibility("hidden"))) double axisModuloValue() const;  // in the axis' position unit
  __attribute__((visibility("hidden"))) Unit axisPosUnit() const;
  __attribute__((visibility("hidden"))) static double modulo(double x, double m);

  // Relaxed order keeps each single load or store whole but orders nothing between two members. Do
  // not use one of these atomics to announce that another one is ready.
  static constexpr std::memory_order RLX = std::memory_order_relaxed;
  DataID m_kind;
  std::string m_id;
  // Parameters: written by setParameter under the pipeline's edit lock,
  // read by the cycle and by parameter handlers of other threads.
  std::atomic<std::int64_t> m_ratioMaster{1};
  std::atomic<std::int64_t> m_ratioSlave{1};
  std::atomic<double> m_fineAdjust{0.0};
  std::atomic<double> m_angleOffset{0.0};
  double m_addControllerPos = 0.0;
  std::atomic<std::uint32_t> m_profileEntry{1};
  std::atomic<std::uint32_t> m_groupExecutionMode{0};
  std::atomic<double> m_switchPosition{0.0};
  std::atomic<std::int64_t> m_switchProfileOnPos{0};
  std::atomic<std::int64_t> m_switchGearOnPos{0};
  std::vector<DataID> m_inputs;
  std::vector<DataID> m_outputs;
  data::IAxsFlexData* m_flexData = nullptr;
  // Shared ownership keeps the profile alive for as long as this step holds it, and works with the
  // type only forward-declared here.
  std::shared_ptr<IFlexprofile> m_profile;
  std::uint32_t m_groupIndex = 0;
  std::atomic<double> m_rtFineAdjust{0.0};
  double m_lastMasterPos = 0.0;
  double m_lastSlavePos = 0.0;
  double m_lastSlaveIncrement = 0.0;
  std::atomic<bool> m_fineAdjustSystemInputs{false};
  // Starts at -1, a value outside any valid index range.
  std::atomic<std::int64_t> m_fineAdjustIdx{-1};
  // Unsigned, so a 32-bit difference stays right across a wrap: 5 - 4294967290 gives 11.
  std::uint32_t m_storedTimeMaster = 0;
  std::uint32_t m_incrementCounter = 0;
  std::atomic<double> m_slaveAdjust{0.0};
  // Texts: setParameter and parameter handlers take it; the cycle reads
  // them only while the pipeline runs, when nothing writes them.
  mutable std::mutex m_textMutex;
};

class CalcStepFlexProfile : public CalcStepFlexBase {
 public:
  static const char* const STEP_ID;
  static const char* const PROFILE_GROUP;
  static const char* const PROFILE_NAME;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  explicit CalcStepFlexProfile(DataID kind);
  CalcStepFlexProfile* createNew() const override { return newCalcStep<CalcStepFlexProfile>(m_kind); }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 protected:
  // Only this step overrides the control hook; the cam-in step runs with the base version that
  // just returns true.
  bool setControlData(const Context& ctx) override;
  bool setStatusData(const Context& ctx) override;

 private:
  // This text and the next fall under the base's m_textMutex, so setParameter and the parameter
  // handlers must hold it when they touch them.
  std::string m_groupName = "0";
  std::string m_profileName = "flexprofileBasic";
};

class CalcStepCamIn : public CalcStepFlexBase {
 public:
  static const char* const STEP_ID;
  static const char* const GAIN_FACTOR;
  static const char* const POINT_TABLE_NAME;
  static const char* const POINT_TABLE_ID;
  static const char* const SWITCH_POSITION_GAIN_FACTOR;
  static const char* const SWITCH_GAIN_FACTOR_ON_POS;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  explicit CalcStepCamIn(DataID kind);
  CalcStepCamIn* createNew() const override { return newCalcStep<CalcStepCamIn>(m_kind); }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 protected:
  void updateProfileModulo(const Context& ctx, Unit masterUnit) override;
  bool initNewCmd(Context& ctx) override;
  bool setStatusData(const Context& ctx) override;
  void determineGainFactor(const Context& ctx, Unit masterUnit) override;
  void manipulateSlavePos(double& value) override;
  void manipulateSlavePosDelta(double& value) override;
  void manipulateAbsStartSlavePos(double& value) override;
  double calcSlavePosDelta(const double& slavePos) override;

 private:
  // Const, so it can compute from the gain but cannot alter the switch state below.
  __attribute__((visibility("hidden"))) double normalizedGain() const;

  // A gain of 1.0 leaves the slave value at its table size until a parameter changes it.
  std::atomic<double> m_gainFactor{1.0};
  std::string m_pointTableName;
  std::atomic<std::int64_t> m_pointTableId{0};
  std::atomic<double> m_gainSwitchPosition{0.0};
  std::atomic<std::int64_t> m_switchGainOnPos{0};
  // From here on the members are plain, not atomic: they may be touched by one thread at a time,
  // so a parameter handler must not read them.
  bool m_gainSwitchPending = false;
  double m_prevProfileMasterPos = 0.0;
  double m_gainBeforeSwitch = 0.0;
  double m_shareBefore = 0.0;
  double m_shareAfter = 0.0;
};

}  // namespace motion::sync
