#pragma once
// Digital low-pass filters of axis values, run once per control cycle.
//
// A filter belongs to one axis and its cycle thread; no locks. cycle() does
// not allocate: the history rings are allocated by init() and the
// coefficient vectors keep their 4 entries once computed. At most 3 history
// terms per cycle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::core::filter {

enum LowPassFilterType : std::uint32_t {
  NONE = 0,                                  // all-pass
  LOW_PASS_ORDER_1 = 1,
  LOW_PASS_ORDER_2 = 2,                      // two coincident real poles
  LOW_PASS_ORDER_2_BUTTERWORTH = 3,
  LOW_PASS_ORDER_2_VEL_FEEDFORWARD = 4,      // follows a constant velocity without lag
  LOW_PASS_ORDER_3 = 5,                      // three coincident real poles
  LOW_PASS_ORDER_3_BUTTERWORTH = 6,
  LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD = 7,  // follows a constant acceleration without lag
};

inline constexpr std::uint32_t LOW_PASS_FILTER_TYPE_COUNT = 8;

// One history sample: value plus whole modulo turns to add for a
// continuous signal (0 on non-modulo filters).
struct SinalValue {
  double value = 0.0;
  std::int64_t turns = 0;
};

// Ring of the newest samples.
template <typename T>
class SignalBuf {
public:
  static constexpr std::uint32_t CAPACITY = 10;

  explicit SignalBuf(const T& fill = T{}) : m_values(CAPACITY, fill) {}
  virtual ~SignalBuf() = default;

  void push(const T& v) {
    m_newest = (m_newest + 1) % m_capacity;
    m_values[m_newest] = v;
    if (m_count < m_capacity) {
      ++m_count;
    }
  }
  // age 0 = newest
  const T& at(std::uint32_t age) const { return m_values[(m_newest + m_capacity - age % m_capacity) % m_capacity]; }
  const T& newest() const { return m_values[m_newest]; }
  void fill(const T& v) {
    for (auto& e : m_values) {
      e = v;
    }
    m_newest = 0;
    m_count = 0;
  }
  std::uint32_t count() const { return m_count; }

private:
  std::vector<T> m_values;
  std::uint32_t m_newest = 0;
  std::uint32_t m_capacity = CAPACITY;
  std::uint32_t m_count = 0;
};

// History of a filter.
class SignalObj {
public:
  SignalObj(double cycleTime, bool modulo, double moduloValue, double initialValue)
      : m_cycleTime(cycleTime), m_modulo(modulo), m_moduloValue(moduloValue),
        m_input(SinalValue{initialValue, 0}), m_output(SinalValue{initialValue, 0}) {}
  virtual ~SignalObj() = default;

  double m_cycleTime;    // s
  bool m_modulo;
  double m_moduloValue;
  SignalBuf<SinalValue> m_input;
  SignalBuf<SinalValue> m_output;
};

class LowPassBase {
public:
  LowPassBase() = default;
  virtual ~LowPassBase() = default;
  LowPassBase(const LowPassBase&) = delete;
  LowPassBase& operator=(const LowPassBase&) = delete;

  // Fills the history with x0 and loads the coefficients. cutoff in Hz,
  // cycleTime in s. Fails (nothing changed) for a cycle time below 1e-10 s,
  // a cutoff below 1e-10 Hz or above half the sampling rate.
  virtual MotionResult init(double x0, double cutoff, double cycleTime);
  // Same for a modulo signal in [0, moduloValue). A modulo value below
  // 1e-10 answers FILTER_E_MODULO_ZERO and leaves a non-modulo filter.
  virtual MotionResult init(double x0, double cutoff, double cycleTime, double moduloValue);
  // One step with the loaded coefficients; without any (the all-pass
  // filter keeps none) the input passes unchanged.
  virtual MotionResult cycle(double input, double& output);
  // One step after reloading the coefficients when type or cutoff changed.
  // A reload keeps the history, so the output goes on from where it was. A
  // reload to an invalid cutoff, or to an unknown type where there are no
  // coefficients to keep, is refused: the filter goes on with its previous
  // type and cutoff and the result tells why.
  virtual MotionResult cycle(LowPassFilterType type, double cutoff, double input, double& output);
  virtual void calcFilterCoeff(double cutoff, double cycleTime) = 0;

protected:
  [[gnu::visibility("hidden")]] void loadCoeff(LowPassFilterType type, double cutoff, double cycleTime);
  // Input ring update with turn counting; returns the newest turn count.
  [[gnu::visibility("hidden")]] std::int64_t pushInput(double input);
  [[gnu::visibility("hidden")]] void filterStep(double input, std::int64_t turns, double& output);
  [[gnu::visibility("hidden")]] void passThrough(double input, double& output);

  std::unique_ptr<SignalObj> m_signals;
  std::uint32_t m_order = 1;
  std::vector<double> m_b;  // b0..b3
  std::vector<double> m_a;  // [0] unused, a1..a3
  LowPassFilterType m_lastType = NONE;
  double m_cutoff = 0.0;     // Hz
  double m_cycleTime = 0.0;  // s
};

class LowPassDummy : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass1Order : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass2Order : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass2OrderButterworth : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass2OrderVelFeedForward : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass3Order : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass3OrderButterworth : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};
class LowPass3OrderVelAccFeedForward : public LowPassBase {
public:
  void calcFilterCoeff(double cutoff, double cycleTime) override;
};

// Resizes b and a to 4 entries and sets order and coefficients of the type;
// type 0 or an unknown type leaves order and coefficient values unchanged.
void calculateLowPassCoeff(LowPassFilterType type, double cutoff, double cycleTime, std::uint32_t& order,
                           std::vector<double>& b, std::vector<double>& a);

struct ParamDescription {
  std::string name;
  std::string valueType;
  std::string unit;
  bool flag;
  std::string description;
};

struct FilterDescription {
  LowPassFilterType type;
  std::string name;
  std::string description;
  ParamDescription param;
};

// Built by every translation unit that includes this header.
#define MOV_FILTER_CUTOFF_PARAM \
  ParamDescription { "cutoff_frequency", "DOUBLE", "Hz", true, "The cutoff frequency of filter" }
const std::vector<FilterDescription> ALL_FILTER_DESCRIPTIONS = {
    {NONE, "All_pass", "A dummy all pass filter", MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_1, "Low_pass_1st_order", "A 1st order low pass filter.", MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_2, "Low_pass_2nd_order", "A 2nd order low pass filter.", MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_2_BUTTERWORTH, "Low_pass_2nd_order_Butterworth", "A 2nd order low pass Butterworth filter.",
     MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_2_VEL_FEEDFORWARD, "Low_pass_2nd_order_vel_feedforward",
     "A 2nd order low pass filter, with velocity feedforward.", MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_3, "Low_pass_3rd_order", "A 3rd order low pass filter.", MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_3_BUTTERWORTH, "Low_pass_3rd_order_Butterworth", "A 3rd order low pass Butterworth filter.",
     MOV_FILTER_CUTOFF_PARAM},
    {LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD, "Low_pass_3rd_order_vel_acc_feedforward",
     "A 3rd order low pass filter, with velocity and acceleration feedforward.", MOV_FILTER_CUTOFF_PARAM},
};
#undef MOV_FILTER_CUTOFF_PARAM

// Function table with the creation function (same as createLowPassFilter).
class FilterFactoryT : public IAmCreatable {
public:
  FilterFactoryT();
  ~FilterFactoryT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  LowPassBase* (*getLowPassFilterInteral)(LowPassFilterType type);
};

}  // namespace motion::core::filter

extern "C" {
// New filter of the type in its constructed state, owned by the caller;
// null for types other than 0 to 7.
motion::core::filter::LowPassBase* createLowPassFilter(motion::core::filter::LowPassFilterType type);
}
