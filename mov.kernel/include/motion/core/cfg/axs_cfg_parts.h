/*
 * Pairs an abstract interface with one concrete class for each group of settings. The parts store
 * the raw pointers given to their constructors without owning them, so the diagnosis, units, state
 * machine and axis records must outlive them. Setters are to store the value before raising the
 * dirty flag with release order; a consumer that acquires the flag then sees that value. Settings
 * kept in separate atomics are not read as one unit, whereas a record is loaded whole.
 */
#pragma once
// The smaller configuration objects an axis configuration holds: encoder,
// belt, error handling and filter. Each keeps its own dirty flag. Single
// values are atomics and records are sequence-counted, so the cycle reads
// them while configuration nodes write them without a lock.

#include <atomic>
#include <mutex>
#include <string>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/seq_record.h"

namespace motion::core {
namespace dia {
// Only pointers to this type are stored here, so a declaration is enough; a source that calls
// through them needs the full header.
class IDia;
}
namespace state {
class IStateMachine;
}
}  // namespace motion::core

namespace motion::core::cfg {

class IObjUnitCfg;
using filter::LowPassFilterType;

// The part as the configuration nodes and other libraries reach it.
class IAxsEncoderCfg {
 public:
  virtual ~IAxsEncoderCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual std::uint32_t getOutRevLoadGear() const = 0;
  virtual std::uint32_t getInRevLoadGear() const = 0;
  virtual std::uint32_t getResolution() const = 0;
  virtual double getFeedConst() const = 0;
  virtual AxsEncoderCfgT getAxsEncoderCfg() const = 0;
  virtual bool setOutRevLoadGear(std::uint32_t value) = 0;
  virtual bool setInRevLoadGear(std::uint32_t value) = 0;
  virtual bool setResolution(std::uint32_t value) = 0;
  virtual bool setFeedConst(double value) = 0;
  virtual bool setAxsEncoderCfg(AxsEncoderCfgT cfg) = 0;
  virtual bool setFilterType(LowPassFilterType type) = 0;
  virtual LowPassFilterType gettFilterType() const = 0;
  virtual bool setCutoffFrequency(double value) = 0;
  virtual double getCutoffFrequency() const = 0;
};

// Without a copy constructor, a new part has to get its pointers through the constructor. Settings
// move between two existing parts by assignment.
class AxsEncoderCfg : public IAxsEncoderCfg {
 public:
  // The properties come as a pointer to a const record: this part can read the axis type and
  // modulo settings but cannot change them.
  AxsEncoderCfg(dia::IDia* dia, IObjUnitCfg* unitCfg, const SeqRecord<AxsPropertiesT>* properties);
  AxsEncoderCfg(const AxsEncoderCfg&) = delete;
  AxsEncoderCfg& operator=(const AxsEncoderCfg& other);
  ~AxsEncoderCfg() override = default;

  // Declared virtual without override. If a signature here drifts from the interface, the pure
  // virtual stays unimplemented and the class can no longer be constructed, so change both
  // together.
  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  // A consumer clears the flag before it reads the values. Clearing afterwards would wipe out a
  // change made between the read and the clear, and that change would go unnoticed.
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  // Loads the whole record for one field. For a ratio take getAxsEncoderCfg() once: if out/in
  // changes from 1/1 to 3/2 between two single calls, the reader gets 1 and 2, a pair that was
  // never configured.
  virtual std::uint32_t getOutRevLoadGear() const { return m_encoder.load().outRevLoadGear; }
  virtual std::uint32_t getInRevLoadGear() const { return m_encoder.load().inRevLoadGear; }
  virtual std::uint32_t getResolution() const { return m_encoder.load().resolution; }
  virtual double getFeedConst() const { return m_encoder.load().feedConst; }
  virtual AxsEncoderCfgT getAxsEncoderCfg() const { return m_encoder.load(); }
  virtual bool setOutRevLoadGear(std::uint32_t value);
  virtual bool setInRevLoadGear(std::uint32_t value);
  virtual bool setResolution(std::uint32_t value);
  virtual bool setFeedConst(double value);
  virtual bool setAxsEncoderCfg(AxsEncoderCfgT cfg);
  virtual bool setFilterType(LowPassFilterType type);
  // The name differs from getFilterType() of the filter part, so code written against one part
  // does not compile against the other.
  virtual LowPassFilterType gettFilterType() const { return m_filterType.load(std::memory_order_relaxed); }
  virtual bool setCutoffFrequency(double value);
  virtual double getCutoffFrequency() const { return m_cutoff.load(std::memory_order_relaxed); }

 private:
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  dia::IDia* m_dia;
  IObjUnitCfg* m_unitCfg;
  std::atomic<bool> m_dirty{false};
  SeqRecord<AxsEncoderCfgT> m_encoder;
  // Points at a live record, not a copy, so each load through it sees the current properties.
  const SeqRecord<AxsPropertiesT>* m_properties;
  // Cutoff and filter type are independent atomics. A reader can meet a new type together with the
  // old cutoff, so every combination of the two must be usable.
  std::atomic<double> m_cutoff{25.0};
  std::atomic<LowPassFilterType> m_filterType{LowPassFilterType::NONE};
};

// The part as the configuration nodes and other libraries reach it.
class IAxsFilterCfg {
 public:
  virtual ~IAxsFilterCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool setFilterType(LowPassFilterType type) = 0;
  virtual LowPassFilterType getFilterType() const = 0;
  virtual bool setCutoffFrequency(double value) = 0;
  virtual double getCutoffFrequency() const = 0;
};

// Has the same two filter settings as the encoder part but its own storage and dirty flag: a
// change here neither alters the encoder's filter nor marks the encoder part dirty.
class AxsFilterCfg : public IAxsFilterCfg {
 public:
  AxsFilterCfg(dia::IDia* dia, IObjUnitCfg* unitCfg, const SeqRecord<AxsPropertiesT>* properties);
  AxsFilterCfg(const AxsFilterCfg&) = delete;
  AxsFilterCfg& operator=(const AxsFilterCfg& other);
  ~AxsFilterCfg() override = default;

  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  virtual bool setFilterType(LowPassFilterType type);
  virtual LowPassFilterType getFilterType() const { return m_filterType.load(std::memory_order_relaxed); }
  virtual bool setCutoffFrequency(double value);
  virtual double getCutoffFrequency() const { return m_cutoff.load(std::memory_order_relaxed); }

 private:
  dia::IDia* m_dia;
  IObjUnitCfg* m_unitCfg;
  std::atomic<bool> m_dirty{false};
  const SeqRecord<AxsPropertiesT>* m_properties;
  std::atomic<double> m_cutoff{25.0};
  std::atomic<LowPassFilterType> m_filterType{LowPassFilterType::NONE};
};

// The part as the configuration nodes and other libraries reach it.
class IAxsBeltCfg {
 public:
  virtual ~IAxsBeltCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual AxsBeltCfgT getAxsBeltCfg() const = 0;
  virtual bool getIsBeltAxis() const = 0;
  virtual bool setIsBeltAxis(bool value) = 0;
  virtual double getBeltValConversionFactor() const = 0;
  virtual bool setBeltValConversionFactor(double value) = 0;
  virtual std::string getCoordSysNameBeltDefault() const = 0;
  virtual bool setCoordSysNameBeltDefault(const std::string& name) = 0;
  virtual Unit getLinUnitPartOfBeltConversionFactor() const = 0;
  virtual bool setLinUnitPartOfBeltConversionFactor(const Unit& unit) = 0;
};

class AxsBeltCfg : public IAxsBeltCfg {
 public:
  // Takes a state machine where the encoder and filter parts take units and properties.
  AxsBeltCfg(dia::IDia* dia, state::IStateMachine* stateMachine);
  AxsBeltCfg(const AxsBeltCfg&) = delete;
  AxsBeltCfg& operator=(const AxsBeltCfg& other);
  ~AxsBeltCfg() override = default;

  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  // The class keeps no single belt record. The flag, factor, name and unit are stored separately,
  // so a result gathered from them can mix values from before and after a concurrent write.
  virtual AxsBeltCfgT getAxsBeltCfg() const;
  virtual bool getIsBeltAxis() const { return m_isBeltAxis.load(std::memory_order_relaxed); }
  virtual bool setIsBeltAxis(bool value);
  virtual double getBeltValConversionFactor() const { return m_factor.load(std::memory_order_relaxed); }
  virtual bool setBeltValConversionFactor(double value);
  // Returns the name by value, so the caller's string stays valid when the setter later replaces
  // the stored one.
  virtual std::string getCoordSysNameBeltDefault() const;
  virtual bool setCoordSysNameBeltDefault(const std::string& name);
  virtual Unit getLinUnitPartOfBeltConversionFactor() const { return m_linUnit.load(std::memory_order_relaxed); }
  // Factor and linear unit are set by two calls. Between them a reader can see the new factor with
  // the old unit, for example a changed factor still paired with UNIT_MM.
  virtual bool setLinUnitPartOfBeltConversionFactor(const Unit& unit);

 private:
  bool isChangeCfgAllowed() const;
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  std::atomic<bool> m_isBeltAxis{false};
  std::atomic<double> m_factor{0.001};
  // Guards the string, which cannot be atomic. It is mutable so that const getters can lock it;
  // the other belt settings do not need it.
  mutable std::mutex m_nameMutex;
  std::string m_coordSysName;
  std::atomic<Unit> m_linUnit{UNIT_MM};
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  state::IStateMachine* m_stateMachine;
};

// The part as the configuration nodes and other libraries reach it.
class IAxsErrHandleCfg {
 public:
  virtual ~IAxsErrHandleCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual AxsEstopType getEstopType(DeviceErrType type) const = 0;
  virtual bool setEstopType(DeviceErrType type, AxsEstopType estop) = 0;
  // The limits come back through lim and the bool tells whether the call succeeded; check it
  // before using lim.
  virtual bool getEstopLim(DeviceErrType type, EStopLimT& lim) const = 0;
  virtual double getUserEstopDec() const = 0;
  virtual bool setUserEstopDec(double value) = 0;
  virtual double getUserEstopJrk() const = 0;
  virtual bool setUserEstopJrk(double value) = 0;
  virtual EStopLimT getUserEstopLim() const = 0;
  virtual bool setUserEstopLim(const EStopLimT& lim) = 0;
  virtual ReactionDeviceNotFollowing getReactionDeviceNotFollowing() const = 0;
  virtual bool setReactionDeviceNotFollowing(ReactionDeviceNotFollowing reaction) = 0;
};

class AxsErrHandleCfg : public IAxsErrHandleCfg {
 public:
  AxsErrHandleCfg(dia::IDia* dia, const SeqRecord<AxsLimT>* lim, IObjUnitCfg* unitCfg);
  AxsErrHandleCfg(const AxsErrHandleCfg&) = delete;
  AxsErrHandleCfg& operator=(const AxsErrHandleCfg& other);
  ~AxsErrHandleCfg() override = default;

  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  virtual AxsEstopType getEstopType(DeviceErrType type) const;
  virtual bool setEstopType(DeviceErrType type, AxsEstopType estop);
  virtual bool getEstopLim(DeviceErrType type, EStopLimT& lim) const;
  // Deceleration and jerk share one record. Two single calls can straddle a write, so take
  // getUserEstopLim() when both are needed for one stop.
  virtual double getUserEstopDec() const { return m_userLim.load().dec; }
  virtual bool setUserEstopDec(double value);
  virtual double getUserEstopJrk() const { return m_userLim.load().jerk; }
  virtual bool setUserEstopJrk(double value);
  // A copy: the record may change while the cycle reads it.
  virtual EStopLimT getUserEstopLim() const { return m_userLim.load(); }
  virtual bool setUserEstopLim(const EStopLimT& lim);
  virtual ReactionDeviceNotFollowing getReactionDeviceNotFollowing() const {
    return m_reaction.load(std::memory_order_relaxed);
  }
  virtual bool setReactionDeviceNotFollowing(ReactionDeviceNotFollowing reaction);

 private:
  // Keys -1 to 4 of the device error types, fixed at construction.
  static constexpr int ESTOP_KEYS = 6;
  // Keys start at -1 and so cannot index the array directly. In key order, -1 belongs to slot 0
  // and 4 to slot 5, the last of six. Check the result before using index, because another key has
  // no slot.
  [[gnu::visibility("hidden")]] static bool keyIndex(DeviceErrType type, int& index);
  void setDirty() { m_dirty.store(true, std::memory_order_release); }

  dia::IDia* m_dia;
  // Refers to a limit record owned elsewhere and read-only here; a load through it gives the
  // limits of that moment, not those at construction.
  const SeqRecord<AxsLimT>* m_lim;
  IObjUnitCfg* m_unitCfg;
  std::atomic<bool> m_dirty{false};
  SeqRecord<EStopLimT> m_userLim;
  // There is no initializer here, so the constructor must fill all six slots before the first
  // read. Each slot is its own atomic: changing the stop type for one error leaves the others
  // alone, but two slots are not read as a pair.
  std::atomic<AxsEstopType> m_estopTypes[ESTOP_KEYS];
  // Initialising from a plain 4 compiles only while this type converts implicitly from an integer.
  // Turning it into an enumeration would need an enumerator or a cast here.
  std::atomic<ReactionDeviceNotFollowing> m_reaction{4};
};

}  // namespace motion::core::cfg
