/*
 * Converts raw drive counts to axis values with one weight per quantity, and back with a stored
 * inverse, so the plain conversions only multiply. Scaling holds weights, offset and formats,
 * ScalingStrategy adds the calculation steps, and the SoE and CoE strategies supply their own.
 * Weights start at 1.0, so until a calculation has set them the base conversions pass counts
 * through unchanged. The home offset is atomic, but the weights are plain doubles and must not be
 * rewritten while another thread converts. All objects keep a reference to the profile's basic
 * information.
 */
#pragma once
// The profile's scaling: raw drive increments to SI axis values and back,
// the LSB weights the strategies compute from the drive's parameters at
// boot, home offset, modulo value and position data format.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/axisprofile/pos_format_helper.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

// One step of the weight calculation: the weight it fills, its name, the work.
struct CalcScalingLSBWeightsMethod {
  // Not owned: a raw pointer to the double, which has to outlive the entry in the step list.
  double* weight = nullptr;
  const char* name = nullptr;
  std::function<AxisProfileResult()> method;
};

// Usable by itself as a neutral scaling: calcScalingLSBWeights then changes nothing and a raw 1000
// converts to 1000.0.
class Scaling : public IScaling {
 public:
  static constexpr const char* POSITION = "position";
  static constexpr const char* VELOCITY = "velocity";
  static constexpr const char* TORQUE = "torque";
  static constexpr const char* ACCELERATION = "acceleration";

  // Keeps info by reference, so the record has to outlive this object. That reference and the
  // atomic offset also rule out copying.
  explicit Scaling(ProfileBasicInfo& info);
  ~Scaling() override = default;
  Scaling(const Scaling&) = delete;
  Scaling& operator=(const Scaling&) = delete;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  AxisProfileResult calcScalingLSBWeights() override { return APR_OK; }
  double getAccScalingLSBWeight() const override { return m_accWeight; }
  double getAccScalingLSBWeight_inv() const override { return m_accWeightInv; }
  // An int32_t fits a double exactly, so the multiplication is the one place where rounding
  // enters. With weight 0.0001 a raw 25000 gives 2.5. The home offset is not applied here; a
  // caller that wants it has to add it.
  double convertPositionRawToScaled(int32_t raw) override { return static_cast<double>(raw) * m_posWeight; }
  // Position takes the rounding-tolerant path because counts make a round trip: 2.5 times 10000
  // may come out as 24999.999999999996, which plain truncation would turn into 24999, one count
  // off.
  int32_t convertPositionScaledToRaw(double value) override { return toPositionRaw(value * m_posWeightInv); }
  double convertVelocityRawToScaled(int32_t raw) override { return static_cast<double>(raw) * m_velWeight; }
  // Plain truncation: a product of 12.9 gives 12 and -12.9 gives -12.
  int32_t convertVelocityScaledToRaw(double value) override { return toRaw(value * m_velWeightInv); }
  double convertTorqueRawToScaled(int16_t raw) override { return static_cast<double>(raw) * m_torqueWeight; }
  // The result is limited to the 32-bit range, while raw torque is 16 bits wide. A product of
  // 40000 comes back as 40000, so check the range before storing it in an int16_t.
  int32_t convertTorqueScaledToRaw(double value) override { return toRaw(value * m_torqueWeightInv); }
  int32_t getTorqueType() const override { return m_torqueType; }
  AxisProfileResult checkScalingUniform() override;
  AxisProfileDeviceScalingType getDeviceScalingType(AxisProfileDeviceValueType type) const override;
  // Release here pairs with the acquire in getHomeOffset: a cycle that sees the new offset also
  // sees everything the setting thread wrote before it.
  void setHomeOffset(double offset) override { m_homeOffset.store(offset, std::memory_order_release); }
  double getHomeOffset() const override { return m_homeOffset.load(std::memory_order_acquire); }
  AxisProfilePosDataFormat getPosDataFormat() const override { return m_posDataFormat; }
  AxisProfileResult checkAndSetModulo(double modulo, std::string& text) override;
  double getModValue() const override { return m_modValue; }
  double getCycleTime() const override { return m_cycleTime; }
  void setCycleTime(double seconds) override { m_cycleTime = seconds; }
  AxisProfileResult setPosDataFormat(AxisProfilePosDataFormat format) override {
    m_posDataFormat = format;
    return APR_OK;
  }
  // Empty because the conversions above keep no state between calls that a start position could
  // seed. ScalingStrategyCoEControl, which holds position helpers, overrides it.
  void initModuloPosCmp(int32_t) override {}

  double getPosScalingLSBWeight() const { return m_posWeight; }
  double getPosScalingLSBWeight_inv() const { return m_posWeightInv; }
  double getVelScalingLSBWeight() const { return m_velWeight; }
  double getVelScalingLSBWeight_inv() const { return m_velWeightInv; }
  double getTorqueScalingLSBWeight() const { return m_torqueWeight; }
  double getTorqueScalingLSBWeight_inv() const { return m_torqueWeightInv; }
  AxisProfileResult executeCalcScalingLSBWeights();

 protected:
  friend struct ScalingTestAccess;

  // Truncation toward zero into the signed 32-bit range, decided by
  // comparison first: NaN gives 0, anything beyond the range its limit, and
  // no floating-point flag is raised on the way.
  [[gnu::visibility("hidden")]] static int32_t toRaw(double product);
  // Truncation as toRaw, except that a product within rounding noise of a
  // whole count is that count: a position scaled from a count, a sum and
  // product of inexact decimals, may land a hair below it.
  [[gnu::visibility("hidden")]] static int32_t toPositionRaw(double product);

  [[gnu::visibility("hidden")]] const char* prefix(AxisProfileResult result = APR_OK) const;
  [[gnu::visibility("hidden")]] const ProfileAssignedInfo* assignedInfo() const;

  std::vector<CalcScalingLSBWeightsMethod> m_methods;
  ProfileBasicInfo& m_info;
  // Holds -1 until a format is stored.
  AxisProfilePosDataFormat m_posDataFormat = -1;
  bool m_posMetric = true;
  bool m_velMetric = true;
  bool m_accMetric = true;
  AxisProfileDeviceScalingType m_velType = SCALING_UNDEFINED;
  AxisProfileDeviceScalingType m_posType = SCALING_UNDEFINED;
  AxisProfileDeviceScalingType m_accType = SCALING_UNDEFINED;
  AxisProfileDeviceScalingType m_torqueType = SCALING_UNDEFINED;
  // A weight and its inverse must change together, here and in the three pairs below: weight 0.5
  // needs inverse 2.0, or a value sent to the drive and read back no longer matches.
  double m_posWeight = 1.0, m_posWeightInv = 1.0;
  double m_velWeight = 1.0, m_velWeightInv = 1.0;
  double m_accWeight = 1.0, m_accWeightInv = 1.0;
  double m_torqueWeight = 1.0, m_torqueWeightInv = 1.0;
  double m_modValue = 1.0;
  // Null until setSharingHandler is called, and not owned: the defaulted destructor leaves the
  // handler alone.
  IAxisProfileSharingHandler* m_sharing = nullptr;
  // Set by the command part, read by the cyclic conversions.
  std::atomic<double> m_homeOffset{0.0};
  // In seconds: 2 ms, or 500 cycles per second, until setCycleTime replaces it.
  double m_cycleTime = 0.002;
};

// Abstract layer between the conversions and a concrete drive: a subclass has to supply the four
// weight calculations and the loading of the step list.
class ScalingStrategy : public Scaling {
 public:
  explicit ScalingStrategy(ProfileBasicInfo& info) : Scaling(info), m_deviceAddress(info.deviceAddress) {}

  // This and the next three setters drop the value and still return APR_OK, so success does not
  // prove that a setting took effect. ScalingStrategyCoEControl overrides them to keep the values.
  virtual AxisProfileResult setScalingNumerator(uint32_t) { return APR_OK; }
  virtual AxisProfileResult setScalingDenominator(uint32_t) { return APR_OK; }
  virtual AxisProfileResult setEncoderResolution(uint32_t) { return APR_OK; }
  virtual AxisProfileResult setDeviceScalingType(AxisProfileDeviceScalingType) { return APR_OK; }
  virtual AxisProfileResult calcPosScalingLSBWeight() = 0;
  virtual AxisProfileResult calcVelScalingLSBWeight() = 0;
  virtual AxisProfileResult calcAccScalingLSBWeight() = 0;
  virtual AxisProfileResult calcTorqueScalingLSBWeight() = 0;
  // Pure virtual, so the constructor of this class cannot call it; the step list can be filled
  // once the concrete strategy is being constructed or later.
  virtual AxisProfileResult loadLSBWeightsMethods() = 0;

  AxisProfileScalingStrategy getScalingStrategy() { return m_strategy; }
  uint32_t getScalingNumerator() { return m_numerator; }
  uint32_t getScalingDenominator() { return m_denominator; }
  uint32_t getEncoderResolution() { return m_resolution; }
  AxisProfileResult convertTorqueToSI(AxisProfileDeviceScalingType positionType,
                                      AxisProfileDeviceScalingType torqueType, double ratedTorque, double feed);

 protected:
  [[gnu::visibility("hidden")]] void loadDefaultSteps();
  // Weight below the threshold: 1.0 with a trace and 0xF0000015; else the inverse.
  [[gnu::visibility("hidden")]] AxisProfileResult finishWeight(double& weight, double& inverse, double threshold, const char* name,
                                 AxisProfileResult readResult, const char* function);
  [[gnu::visibility("hidden")]] AxisProfileResult readSync(ReadParameterRequestData& request, void* destination, size_t size);

  AxisProfileScalingStrategy m_strategy = STRATEGY_NONE;
  AxisProfileDeviceScalingType m_deviceScalingType = SCALING_UNDEFINED;
  // Ones rather than zeros, so that a ratio built from values nobody set is 1/1 and has no zero
  // divisor.
  uint32_t m_numerator = 1;
  uint32_t m_denominator = 1;
  uint32_t m_resolution = 1;
  // Read at every request, so that a later change of the address is used.
  const uint32_t& m_deviceAddress;
};

namespace sercos {

// One parameter access of a list: access kind 0 read, 1 write.
struct SercosParamStruct {
  uint16_t write = 0;
  // Standard and product parameters share this number; bit 15 tells them apart, as S() and P() in
  // the Sercos profile header encode it.
  uint16_t idn = 0;
  void* data = nullptr;  // the caller's; outlives the entry
  // In bytes, and it must match the type behind data, since the void pointer hides it: 2 for a
  // uint16_t, 4 for a uint32_t.
  size_t size = 0;
};

class ScalingStrategySoE : public ScalingStrategy {
 public:
  // Each member is named after the standard parameter it stands for and has that parameter's width
  // and sign. The signed ones must stay signed: the bytes 0xFFFC mean -4 in an int16_t but 65532
  // in a uint16_t.
  struct Params {
    uint16_t s76 = 0, s77 = 0;
    int16_t s78 = 0;
    uint32_t s79 = 0, s103 = 0;
    uint16_t s44 = 0, s45 = 0;
    int16_t s46 = 0;
    uint16_t s86 = 0, s93 = 0;
    int16_t s94 = 0;
    uint32_t s121 = 1, s122 = 1, s123 = 1, s533 = 1;
    uint16_t s160 = 0, s161 = 0;
    int16_t s162 = 0;
  };

  explicit ScalingStrategySoE(ProfileBasicInfo& info);
  AxisProfileResult calcScalingLSBWeights() override;
  AxisProfileResult checkAndSetModulo(double modulo, std::string& text) override;
  AxisProfileResult calcPosScalingLSBWeight() override;
  AxisProfileResult calcVelScalingLSBWeight() override;
  AxisProfileResult calcAccScalingLSBWeight() override;
  AxisProfileResult calcTorqueScalingLSBWeight() override;
  AxisProfileResult loadLSBWeightsMethods() override;
  AxisProfileResult readPosScalingParamsSync();
  AxisProfileResult readVelScalingParamsSync();
  AxisProfileResult readTorqueScalingParamsSync();
  AxisProfileResult readAccScalingParamsSync();

 private:
  // Const covers the entries alone: a read still writes size bytes through each data pointer.
  [[gnu::visibility("hidden")]] AxisProfileResult readList(const std::vector<SercosParamStruct>& items, const char* what);
  Params m_params;
};

}  // namespace sercos

namespace canopen {

// One object read of the scaling parameters.
struct CanReadStruct {
  // Not owned, and must have room for size bytes.
  void* destination = nullptr;
  // Index and subindex name an entry together, so two values of one object differ in the subindex
  // alone.
  uint16_t index = 0;
  uint8_t subIndex = 0;
  size_t size = 0;
};

// Takes its inputs from objects of the drive. It does not override the ratio setters, so a
// configured numerator or resolution has no effect here.
class ScalingStrategyCoEDrive : public ScalingStrategy {
 public:
  // Gear, feed, rated torque and torque factor start at 1, which leaves a product or quotient
  // unchanged: gear 1/1 is no gear.
  struct Objects {
    uint32_t siPosition = 0, siVelocity = 0, siAcceleration = 0;
    uint16_t torqueType = 0, torqueFactor = 1;
    int16_t torqueExponent = 0;
    uint32_t gearMotor = 1, gearShaft = 1, feed = 1, ratedTorque = 1;
  };

  explicit ScalingStrategyCoEDrive(ProfileBasicInfo& info);
  AxisProfileResult calcScalingLSBWeights() override { return executeCalcScalingLSBWeights(); }
  AxisProfileResult calcPosScalingLSBWeight() override;
  AxisProfileResult calcVelScalingLSBWeight() override;
  AxisProfileResult calcAccScalingLSBWeight() override;
  AxisProfileResult calcTorqueScalingLSBWeight() override;
  AxisProfileResult loadLSBWeightsMethods() override;
  AxisProfileResult readPosScalingParamsSync();
  AxisProfileResult readVelScalingParamsSync();
  AxisProfileResult readTorqueScalingParamsSync();
  AxisProfileResult readAccScalingParamsSync();

 private:
  [[gnu::visibility("hidden")]] AxisProfileResult readObject(uint16_t index, uint8_t sub, void* data, size_t size);
  Objects m_objects;
};

// Works from the configured numerator, denominator and resolution. It replaces the position
// conversions of the base class, while velocity and torque keep the plain multiplication.
class ScalingStrategyCoEControl : public ScalingStrategy {
 public:
  explicit ScalingStrategyCoEControl(ProfileBasicInfo& info);
  AxisProfileResult calcScalingLSBWeights() override;
  double convertPositionRawToScaled(int32_t raw) override;
  int32_t convertPositionScaledToRaw(double value) override;
  AxisProfileResult checkAndSetModulo(double modulo, std::string& text) override;
  void initModuloPosCmp(int32_t raw) override;
  // Stores the value and leaves the weights as they are. Set numerator, denominator and resolution
  // before calcScalingLSBWeights, or the conversions go on with the old weight.
  AxisProfileResult setScalingNumerator(uint32_t value) override {
    m_numerator = value;
    return APR_OK;
  }
  AxisProfileResult setScalingDenominator(uint32_t value) override {
    m_denominator = value;
    return APR_OK;
  }
  AxisProfileResult setEncoderResolution(uint32_t value) override {
    m_resolution = value;
    return APR_OK;
  }
  AxisProfileResult setDeviceScalingType(AxisProfileDeviceScalingType type) override;
  AxisProfileResult calcPosScalingLSBWeight() override;
  AxisProfileResult calcVelScalingLSBWeight() override;
  // Acceleration and torque have no calculation here: both steps succeed and leave their weights
  // untouched, at 1.0 from construction.
  AxisProfileResult calcAccScalingLSBWeight() override { return APR_OK; }
  AxisProfileResult calcTorqueScalingLSBWeight() override { return APR_OK; }
  AxisProfileResult loadLSBWeightsMethods() override;

 private:
  // The reference is the output; with no other argument, the inputs have to come from the members
  // set beforehand.
  AxisProfileResult scalingLBSGeneralCalc(double& weight);
  format::PosFormatHelperMod m_modHelper;
  format::PosFormatHelperAbs m_absHelper;
};

}  // namespace canopen

// Both functions are static and keep no state in an object. The compatibility check needs just the
// trace, the strategy and the profile type, so it can run before a strategy exists. The strategy
// created refers to info, which must live longer.
class ScalingStrategyFactory {
 public:
  static ScalingStrategy* createScalingStrategy(ProfileBasicInfo& info, AxisProfileScalingStrategy strategy);
  static AxisProfileResult checkCompatiblityForStrategy(ProfileTrace& trace, AxisProfileScalingStrategy strategy,
                                                        AxisProfileType type);
};

}  // namespace comm::axisprofile
