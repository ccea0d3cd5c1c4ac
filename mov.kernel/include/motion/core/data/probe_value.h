/*
 * Keeps probe results and an encoder position offset in atomics behind abstract interfaces, so
 * threads can exchange them without a mutex. A probe result spans several atomics, which are
 * untorn singly but form no common snapshot, hence the flag that getValue returns. Unit type and
 * offset are one atomic each.
 */
#pragma once
// The result of one probe channel: one writer (the cycle), any readers;
// a reader learns from the validity flag whether its copy is consistent.

#include <atomic>
#include <cstdint>

#include "motion/core/data/axs_data_types.h"

namespace motion::core::data {

class IProbeValue {
 public:
  virtual ~IProbeValue() = default;
  virtual void setValue(const ActualProbeValueT& value) = 0;
  virtual bool getValue(ActualProbeValueT& value) const = 0;
  virtual void setUnitType(UnitValueType type) = 0;
  virtual UnitValueType getUnitType() const = 0;
};

class ProbeValue : public IProbeValue {
 public:
  static constexpr std::uint16_t COUNTER_RESTART = 6000;

  ProbeValue();
  void setValue(const ActualProbeValueT& value) override;
  bool getValue(ActualProbeValueT& value) const override;
  // Relaxed order keeps the unit itself untorn but orders nothing else: seeing a new unit does not
  // prove that a value stored before it is visible.
  void setUnitType(UnitValueType type) override { m_unitType.store(type, std::memory_order_relaxed); }
  UnitValueType getUnitType() const override { return m_unitType.load(std::memory_order_relaxed); }
 private:
  std::atomic<std::uint16_t> m_counter{0};
  const std::uint32_t m_leading = 100;
  std::atomic<double> m_values[3];
  std::atomic<std::uint32_t> m_info[5];
  std::atomic<UnitValueType> m_unitType{UnitValueType::POSITION};
};

class IAxsEncoderData {
 public:
  virtual ~IAxsEncoderData() = default;
  virtual void setPosOffset(double offset) = 0;
  virtual double getPosOffset() const = 0;
};

class AxsEncoderData : public IAxsEncoderData {
 public:
  void setPosOffset(double offset) override { m_offset.store(offset, std::memory_order_relaxed); }
  double getPosOffset() const override { return m_offset.load(std::memory_order_relaxed); }

 private:
  // Reads give 0.0 until the first setPosOffset; a later call replaces the offset, it does not
  // accumulate.
  std::atomic<double> m_offset{0.0};
};

}  // namespace motion::core::data
