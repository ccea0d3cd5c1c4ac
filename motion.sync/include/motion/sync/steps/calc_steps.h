/*
 * Each class is one node of a calculation pipeline: it declares the kinds of data it takes and
 * gives, and in every cycle works on a Context through the index lists for its inputs and outputs.
 * Each step offers an absolute and an incremental run. Where both are the same arithmetic, the
 * incremental one forwards to the absolute one; the offset steps, the derivative and the
 * extrapolation declare two separate runs. Parameters enter through setParameter and are checked
 * by validate, and values that other threads may read are atomics. The placeholder at the end
 * calculates nothing and only holds a position under a type name.
 */
#pragma once
// Calculation steps that drive no motion-law profile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/sync/i_calculation_step.h"

namespace motion::sync {

// Factor, fine adjust and constant: a value from a parameter or, every
// cycle, from a real-time input.
class CalcStepFactor : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_FACTOR;
  static const char* const COUPLE_FACTOR_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;
  explicit CalcStepFactor(DataID kind);
  // Hands over the kind alone, so parameters set on this step are not passed on to the new one.
  CalcStepFactor* createNew() const override { return newCalcStep<CalcStepFactor>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  // Inputs and outputs return the same vector: the step gives back the kind it takes, and a change
  // to m_kinds alters both sides at once.
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // The same run, without a second dispatch.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    // The qualified name switches off virtual lookup. A class derived from this one that overrides
    // calculateAbs must override calculateDelta too, or increments would still run the code here.
    return CalcStepFactor::calculateAbs(ctx, in, out);
  }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 private:
  // Without an initializer here the first value has to come from the constructor; before C++20 an
  // atomic that is left out there holds an indeterminate value.
  std::atomic<double> m_value;
  // Starts at -1, outside any valid index range. It is a plain integer, so unlike m_value it must
  // not be changed while another thread reads it.
  std::int64_t m_rtIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  bool m_systemInputs = false;
};

// Built on the same data path as CalcStepFactor: one kind in and out, one value from a parameter
// or an input, and one run for positions and increments alike.
class CalcStepFineAdjust : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const FINE_ADJUST;
  static const char* const FINE_ADJUST_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;
  explicit CalcStepFineAdjust(DataID kind);
  CalcStepFineAdjust* createNew() const override { return newCalcStep<CalcStepFineAdjust>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // The same run, without a second dispatch.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    return CalcStepFineAdjust::calculateAbs(ctx, in, out);
  }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 private:
  std::atomic<double> m_value;
  std::int64_t m_rtIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  bool m_systemInputs = false;
};

// A source rather than a converter, so inputs and outputs need two separate lists. It also
// overrides determineOutputUnits, which the factor and fine adjust steps leave to the base class.
class CalcStepConst : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_CONST;
  static const char* const COUPLE_CONST_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;
  explicit CalcStepConst(DataID kind);
  CalcStepConst* createNew() const override { return newCalcStep<CalcStepConst>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_noInputs; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // The same run, without a second dispatch.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    // The value is put out whole in both runs. In an incremental pipeline it therefore acts as a
    // constant step per cycle: 0.5 moves the result by 5 in ten cycles.
    return CalcStepConst::calculateAbs(ctx, in, out);
  }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  bool determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 private:
  std::atomic<double> m_value;
  std::int64_t m_rtIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_noInputs;
  std::vector<DataID> m_kinds;
  bool m_systemInputs = false;
};

// The ratio is given as two integers plus a fine adjust. Unlike the three steps above there is no
// index member, so these values change only through setParameter.
class CalcStepGearIn : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const RATIO_NUMERATOR;
  static const char* const RATIO_DENOMINATOR;
  static const char* const FINE_ADJUST;
  static const AllCalcStepParam PARAMETER_SCHEMA;
  explicit CalcStepGearIn(DataID kind);
  CalcStepGearIn* createNew() const override { return newCalcStep<CalcStepGearIn>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    // Forwarding is right only while calculateAbs is a pure scaling. With ratio 2, positions 10
    // and 13 become 20 and 26, and the increment 3 becomes 6, which is the same difference. An
    // added constant term would break this.
    return CalcStepGearIn::calculateAbs(ctx, in, out);
  }
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 private:
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  std::atomic<std::int64_t> m_numerator{3};
  // Kept as an integer beside the numerator, so a ratio such as 1/3 stays exact until the
  // division, where a single double would already be rounded.
  std::atomic<std::int64_t> m_denominator{1};
  std::atomic<double> m_fineAdjust{0.0};
};

// The offset family: each step adds or subtracts an offset given as a
// constant or read from a real-time input.
class CalcStepOffset : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_ARITHMETIC_OPERATOR;
  static const char* const COUPLE_OFFSET;
  static const char* const COUPLE_OFFSET_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  explicit CalcStepOffset(DataID kind);
  CalcStepOffset* createNew() const override { return newCalcStep<CalcStepOffset>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // Cannot forward to calculateAbs, because a constant offset drops out of a difference. With
  // offset 5, positions 10 and 12 become 15 and 17, yet the increment stays 2. Only a change of
  // the offset may enter an increment; otherwise it would be added again in each cycle.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;

 private:
  // Gives the tests access to private members by name, so renaming a member here also means
  // changing the test helper.
  friend struct OffsetStepTestAccess;
  // Values read by the cycle and by other threads' parameter handlers.
  std::atomic<double> m_offset{0.0};
  // Selects between adding and subtracting. It is a plain integer, not covered by the atomics
  // around it.
  std::int32_t m_operator = 0;
  std::atomic<double> m_applied{0.0};
  std::int64_t m_offsetIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  // The offset carries a unit of its own, separate from the kind that passes through; NO_UNIT
  // stands until one is set.
  Unit m_offsetUnit = NO_UNIT;
  bool m_systemInputs = false;
};

// Instead of applying a new offset at once, this step keeps the requested offset and the filtered
// one apart. The result depends on earlier cycles as well as on the input, so the same input can
// give different outputs until the filtered value has settled.
class CalcStepFOFilteredOffset : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_ARITHMETIC_OPERATOR;
  static const char* const COUPLE_OFFSET;
  static const char* const COUPLE_OFFSET_DLIDX;
  static const char* const COUPLE_TIME_CONSTANT;
  static const char* const COUPLE_TIME_CONSTANT_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  explicit CalcStepFOFilteredOffset(DataID kind);
  CalcStepFOFilteredOffset* createNew() const override { return newCalcStep<CalcStepFOFilteredOffset>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // An increment may take in only the change of the filtered offset since the cycle before. If
  // that offset goes from 2.0 to 2.3, an increment of 1 becomes 1.3 when adding and 0.7 when
  // subtracting.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;
  // CalcStepOffset has no such override. The method is const, so it changes no plain member of the
  // step, and what it registers can be handed back through the registered argument.
  void registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                             RegisteredProviders& registered) const override;

 private:
  friend struct OffsetStepTestAccess;
  std::atomic<double> m_target{0.0};
  // The default of 1.0 keeps a division by the time constant defined before any parameter has been
  // set.
  std::atomic<double> m_timeConstant{1.0};
  // Memory of the filter from one cycle to the next. Overwriting it during a run makes the applied
  // offset jump.
  std::atomic<double> m_filtered{0.0};
  std::int32_t m_operator = 0;
  std::int64_t m_offsetIdx = -1;
  // Independent of m_offsetIdx: the offset and the time constant can each come from a parameter or
  // from an input, which is why each also has its own system-input flag below.
  std::int64_t m_timeConstantIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  Unit m_offsetUnit = NO_UNIT;
  bool m_offsetSystemInputs = false;
  bool m_timeConstantSystemInputs = false;
};

// Moves the applied offset to its target under a single limit, the rate, and keeps the value
// reached so far in m_ramped. There is no velocity member, so nothing about the speed of the ramp
// is remembered between cycles.
class CalcStepFOIpoOffset : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_ARITHMETIC_OPERATOR;
  static const char* const COUPLE_OFFSET;
  static const char* const COUPLE_OFFSET_DLIDX;
  static const char* const COUPLE_OFFSET_ACCELERATION;
  static const char* const COUPLE_OFFSET_ACCELERATION_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  explicit CalcStepFOIpoOffset(DataID kind);
  CalcStepFOIpoOffset* createNew() const override { return newCalcStep<CalcStepFOIpoOffset>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;
  void registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                             RegisteredProviders& registered) const override;

 private:
  friend struct OffsetStepTestAccess;
  std::atomic<double> m_target{0.0};
  // Change of the offset per time, not a target. At a rate of 2 per second and a cycle of 1 ms the
  // offset may move by 0.002 in one cycle.
  std::atomic<double> m_rate{0.0};
  std::int32_t m_operator = 0;
  std::atomic<double> m_ramped{0.0};
  std::int64_t m_offsetIdx = -1;
  std::int64_t m_rateIdx = -1;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
  Unit m_offsetUnit = NO_UNIT;
  // Separate from m_offsetUnit because a rate is an offset per time, so one conversion cannot
  // serve both values.
  Unit m_rateUnit = NO_UNIT;
  bool m_offsetSystemInputs = false;
  bool m_rateSystemInputs = false;
};

// Brings the offset to its target under a velocity and an acceleration limit. The nested
// interpolator plans a complete path, and the cycle then reads points from it by elapsed time. The
// position and velocity reached are kept in the step, so a new path can take over from a moving
// offset instead of starting from rest.
class CalcStepSOIpoOffset : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  static const char* const COUPLE_ARITHMETIC_OPERATOR;
  static const char* const COUPLE_OFFSET;
  static const char* const COUPLE_OFFSET_DLIDX;
  static const char* const COUPLE_OFFSET_VELOCITY;
  static const char* const COUPLE_OFFSET_VELOCITY_DLIDX;
  static const char* const COUPLE_OFFSET_ACCELERATION;
  static const char* const COUPLE_OFFSET_ACCELERATION_DLIDX;
  static const AllCalcStepParam PARAMETER_SCHEMA;

  // One point of the path. The three values belong to the same instant and have to be used
  // together.
  struct SetpointData {
    double pos = 0.0;
    double vel = 0.0;
    double acc = 0.0;
  };

  // One planned path: four segments of constant acceleration.
  class Interpolator {
   public:
    // Plans from the start position and start velocity vs to the target. There is no start
    // acceleration, so the acceleration may jump where a new path takes over while position and
    // velocity continue. The three helpers below receive neither start nor vs, so these must be in
    // the members before the helpers run.
    void initializeInterpolator(double target, double vmax, double amax, double start, double vs);
    // Const, so reading a point leaves the plan unchanged. Within a segment, with dt counted from
    // its start, position is P + V*dt + A*dt*dt/2 and velocity is V + A*dt. With P = 1, V = 2, A =
    // 4 and dt = 0.5 that gives 2.5 and 4.
    bool interpolate(double t, SetpointData& out) const;

   private:
    friend struct OffsetStepTestAccess;
    // An enclosing class has no special access to the private members of a nested one, so without
    // this line the step could not read the path's duration m_T.
    friend class CalcStepSOIpoOffset;
    void calculateConstraintSigns(double target, double vmax, double amax);
    // A change of velocity takes its size divided by amax: 4 at amax 2 lasts 2. From rest to rest
    // vmax is reached only if the way is at least vmax*vmax/amax; with vmax 2 and amax 1 that is
    // 4, and a way of 3 peaks at about 1.73. An amax of 0 allows no finite duration.
    void calculateSegmentDuration(double target, double vmax, double amax);
    // Needs the durations first: each segment begins with the position and velocity at which the
    // one before it ends. This chain keeps the path free of jumps in both.
    void calculateSegmentBoundaries(double target, double vmax, double amax);
    double m_T = 0.0;
    double m_s1 = 1.0;
    double m_s3 = 1.0;
    double m_s2 = 1.0;
    // Entry i of this array and of the three below describes the same segment, so the four arrays
    // must keep the same length and order.
    double m_d[4] = {0.0, 0.0, 0.0, 0.0};
    double m_P[4] = {0.0, 0.0, 0.0, 0.0};
    double m_V[4] = {0.0, 0.0, 0.0, 0.0};
    double m_A[4] = {0.0, 0.0, 0.0, 0.0};
  };

  explicit CalcStepSOIpoOffset(DataID kind);
  ~CalcStepSOIpoOffset() override = default;
  // The kind is not stored separately here but read from the list, so m_kinds must hold at least
  // one entry; indexing an empty vector is undefined.
  CalcStepSOIpoOffset* createNew() const override { return newCalcStep<CalcStepSOIpoOffset>(m_kinds[0]); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override;
  void registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                             RegisteredProviders& registered) const override;

 private:
  friend struct OffsetStepTestAccess;
  // Plain data that a new plan rewrites in several steps. Other threads must not read it, which is
  // why the atomics further down exist.
  Interpolator m_ipo;
  std::atomic<double> m_target{0.0};
  std::atomic<double> m_velLimit{0.0};
  std::atomic<double> m_accLimit{0.0};
  std::int32_t m_operator = 0;
  std::int64_t m_targetIdx = -1;
  std::int64_t m_velIdx = -1;
  std::int64_t m_accIdx = -1;
  std::string m_id;
  std::vector<DataID> m_kinds;
  Unit m_targetUnit = NO_UNIT;
  Unit m_velUnit = NO_UNIT;
  Unit m_accUnit = NO_UNIT;
  bool m_targetSystemInputs = false;
  bool m_velSystemInputs = false;
  bool m_accSystemInputs = false;
  // The target and limits of an earlier cycle, kept so that a change in any of the three can be
  // noticed. Planning again in each cycle would restart the elapsed time and never follow one path
  // through.
  double m_lastTarget = 0.0;
  double m_lastVelLimit = 0.0;
  double m_lastAccLimit = 0.0;
  // What the data providers read while the cycle writes it.
  std::atomic<double> m_offsetPos{0.0};
  // Not atomic, unlike m_offsetPos above, so it belongs to the cycle alone. To offer it through a
  // data provider, make it atomic first. The same goes for m_elapsed.
  double m_offsetVel = 0.0;
  double m_elapsed = 0.0;
  std::atomic<bool> m_done{false};
  // T minus the elapsed time as one word: the provider's reader never
  // pairs a new path's duration with the old path's elapsed time.
  std::atomic<double> m_remainIpoTime{0.0};
};
class CalcStepDerivative : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  CalcStepDerivative(DataID in, DataID out);
  CalcStepDerivative* createNew() const override { return newCalcStep<CalcStepDerivative>(m_inKind, m_outKind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_inKinds; }
  const std::vector<DataID>& getOutputs() const override { return m_outKinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  // An increment already is the difference between two cycles, so this run cannot share the
  // absolute one, which has to form that difference first.
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  // There are no parameters of its own to check, so it accepts any argument without looking at it,
  // a null collector included.
  MotionResult validate(const CalcStepParam&, IDiagCollector*, const std::string& = std::string()) const override {
    return result::OK;
  }
  // Overridden because the output is a quantity per time, so its unit cannot simply be that of the
  // input.
  bool determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector* collector) override;

 private:
  std::atomic<double> m_lastInput{0.0};
  DataID m_inKind;
  DataID m_outKind;
  std::string m_id;
  std::vector<DataID> m_inKinds;
  std::vector<DataID> m_outKinds;
};

// Keeps no history: the members are just the kind, the ID and the list of kinds. Anything beyond
// the input value must come from the Context at the time of the call.
class CalcStepExtrapolation : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  explicit CalcStepExtrapolation(DataID kind);
  CalcStepExtrapolation* createNew() const override { return newCalcStep<CalcStepExtrapolation>(m_kind); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_kinds; }
  const std::vector<DataID>& getOutputs() const override { return m_kinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override {
    // No checks specific to this step; the parameter object checks itself and receives the
    // collector and node name for its messages.
    return param.validate(collector, nodeName);
  }

 private:
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_kinds;
};

// The number of inputs is fixed at construction and passed on by createNew, so another count means
// another object. Inputs and outputs have separate lists because their lengths can differ.
class CalcStepSum : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  CalcStepSum(DataID kind, std::uint32_t count);
  CalcStepSum* createNew() const override { return newCalcStep<CalcStepSum>(m_kind, m_count); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_inKinds; }
  const std::vector<DataID>& getOutputs() const override { return m_outKinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    // The sum of increments equals the increment of the sum. Inputs 10 and 20 moving to 11 and 23
    // raise the sum from 30 to 34, and 1 + 3 is the same 4.
    return CalcStepSum::calculateAbs(ctx, in, out);
  }
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override {
    return param.validate(collector, nodeName);
  }

 private:
  std::uint32_t m_count;
  DataID m_kind;
  std::string m_id;
  std::vector<DataID> m_inKinds;
  std::vector<DataID> m_outKinds;
};

// Relabels data from one kind to another, so both kinds are needed to create a further instance.
// It leaves determineOutputUnits to the base class, unlike the derivative, which also has two
// kinds.
class CalcStepTypeChange : public CalcStepBase {
 public:
  static const char* const STEP_ID;
  CalcStepTypeChange(DataID from, DataID to);
  CalcStepTypeChange* createNew() const override { return newCalcStep<CalcStepTypeChange>(m_from, m_to); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_inKinds; }
  const std::vector<DataID>& getOutputs() const override { return m_outKinds; }
  bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) override;
  bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) override {
    // Shares the absolute run, which stays correct only as long as the change of kind adds no
    // constant to the value.
    return CalcStepTypeChange::calculateAbs(ctx, in, out);
  }
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  bool isInternal() const override { return false; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override {
    return param.validate(collector, nodeName);
  }

 private:
  DataID m_from;
  DataID m_to;
  std::string m_id;
  std::vector<DataID> m_inKinds;
  std::vector<DataID> m_outKinds;
};

// Stands in for a step by name. Both runs return false and touch no output, so a pipeline cannot
// get a value from it.
class CalcStepPlaceholder : public CalcStepBase {
 public:
  // Shared by all placeholders and not tied to any one of them, so the references returned by
  // getInputs and getOutputs outlive the object. Do not use them while other static objects are
  // still being constructed, as the order between source files is not fixed.
  static const std::vector<DataID> m_inputsScheme;
  static const std::vector<DataID> m_outputsScheme;
  CalcStepPlaceholder() = default;
  // The new object starts with the ID "Placeholder", not with the one given to this object, so
  // whoever clones it has to call setID afterwards.
  CalcStepPlaceholder* createNew() const override { return newCalcStep<CalcStepPlaceholder>(); }
  const char* getID() const override { return m_id.c_str(); }
  const std::vector<DataID>& getInputs() const override { return m_inputsScheme; }
  const std::vector<DataID>& getOutputs() const override { return m_outputsScheme; }
  bool calculateAbs(Context&, const IndexList&, const IndexList&) override { return false; }
  bool calculateDelta(Context&, const IndexList&, const IndexList&) override { return false; }
  // Returns a plain parameter object without step-specific fields; the caller owns it.
  std::unique_ptr<CalcStepParam> getParameterHandler() const override { return std::make_unique<CalcStepParam>(); }
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  const char* getDescription() const override;
  const char* getDocuRef() const override;
  // The only step in this header that reports itself as internal.
  bool isInternal() const override { return true; }
  MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                        const std::string& nodeName = std::string()) const override {
    return param.validate(collector, nodeName);
  }

 protected:
  // The reader and a pipeline's clone give it the type name it stands for.
  friend class CalcPipelineHelper;
  friend class CalculationPipeline;
  friend struct PlaceholderTestAccess;
  // Replaces the text behind getID, so a pointer obtained from getID before this call must not be
  // used after it.
  void setID(const std::string& id) { m_id = id; }

 private:
  std::string m_id{"Placeholder"};
};

}  // namespace motion::sync
