#pragma once
// Master and slave coupling of motion objects: a master keeps 16 slave
// slots (kinematics axes), a slave attaches to a kinematics master through
// its slots or to up to five axis masters (gantry, sync) by pointers to
// their values. The value records are plain memory, each field with one
// writer. A slot's name, direction and axis type are read by other threads
// (the data layer) while the cycle registers and removes slaves: they are
// kept under the master's slot lock, held only for a copy; the assigned
// flags are atomics, so the cycle's own lookups take no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core {

inline constexpr MotionResult CPL_OK = 0x140000;
inline constexpr MotionResult CPL_ERR_TAKEN = 0xF0140004;
inline constexpr MotionResult CPL_ERR_INDEX = 0xF0140005;
inline constexpr MotionResult CPL_ERR_NO_MASTER = 0xF0140006;
inline constexpr MotionResult CPL_ERR_NO_SLOT = 0xF0140007;
inline constexpr MotionResult CPL_ERR_NO_OUTPUT = 0xF0140008;
inline constexpr MotionResult CPL_ERR_ALL_MASTERS_TAKEN = 0xF014000D;
inline constexpr std::uint32_t MASTER_SLAVE_SLOTS = 16;
inline constexpr std::uint32_t SLAVE_AXIS_MASTERS = 5;
// The axis type of a free slot.
inline constexpr cfg::AxsType AXS_TYPE_UNDEFINED = static_cast<cfg::AxsType>(2);

class IObjMaster {
 public:
  enum ValueType : std::int32_t { INTERPOLATED = 0, ACTUAL = 1, EXTRAPOLATED = 2 };
  struct SlaveWriteData {
    ErrLevel errLevel = ErrLevel::UNDEFINED;
    double actualPos = 0.0;
    double ipoPos = 0.0;
    data::DriveSafetyOperationMode safetyMode = data::SOM_NORMAL_MODE;

    // The slave's cycle writes the record and the master's reads it, while
    // the thread that retakes a slot resets it: where threads meet, fields
    // go through these (relaxed, plain moves on the machine).
    void set(ErrLevel level, double actual, double ipo) {
      put(errLevel, level);
      put(actualPos, actual);
      put(ipoPos, ipo);
    }
    void set(ErrLevel level, double actual, double ipo, data::DriveSafetyOperationMode mode) {
      set(level, actual, ipo);
      put(safetyMode, mode);
    }
    void reset() { set(ErrLevel::UNDEFINED, 0.0, 0.0, data::SOM_NORMAL_MODE); }
    ErrLevel getErrLevel() const { return get(errLevel); }
    double getActualPos() const { return get(actualPos); }
    double getIpoPos() const { return get(ipoPos); }
    data::DriveSafetyOperationMode getSafetyMode() const { return get(safetyMode); }

   private:
    template <typename T>
    static void put(T& field, T value) {
      std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
    }
    template <typename T>
    static T get(const T& field) {
      return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
    }
  };
  struct SlaveReadData {
    const ErrLevel* masterState = nullptr;
    // Position, velocity, acceleration for each ValueType.
    const double* values[9] = {};
  };
  virtual ~IObjMaster() = default;
  virtual MotionResult registerSlave(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string& name,
                                     std::uint32_t index, const std::int32_t* dir, bool assign) = 0;
  virtual MotionResult removeSlave(const SlaveWriteData* wd) = 0;
  virtual MotionResult getWriteData(std::uint32_t index, const SlaveWriteData*& out) = 0;
  virtual std::uint32_t getNumberOfSlaves() = 0;
  virtual bool isSlaveAssigned(std::uint32_t index) = 0;
  virtual std::string getSlaveName(std::uint32_t index) = 0;
  virtual const char* getSlaveDir(std::uint32_t index) = 0;
  virtual void setMasterState(ErrLevel level) = 0;
  virtual void setSlaveCmdPosPointer(const double* p) = 0;
  virtual std::vector<std::string> getSlaveNames() = 0;
  virtual std::array<const char*, MASTER_SLAVE_SLOTS> getSlaveNamesArray() = 0;
  virtual bool hasNewSlaves() = 0;
  virtual void resetStart() = 0;
  virtual void resetFinished() = 0;
  virtual bool resetActive() const = 0;
  virtual void saveSlaveConfig() = 0;
  virtual void resetSlaveConfig() = 0;
  // A copy of the saved slave configuration.
  virtual std::vector<std::string> getSlaveConfig() const = 0;
  virtual void removeAllSlaves() = 0;
  virtual MotionResult registerSlave2(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string& name,
                                      std::uint32_t index, std::int32_t dir, cfg::AxsType axsType, bool assign) = 0;
  virtual std::int32_t getSlaveDir2(std::uint32_t index) const = 0;
  virtual cfg::AxsType getSlaveAxsType(std::uint32_t index) const = 0;
  virtual MotionResult registerSlaveFallback(SlaveWriteData*& wd, const std::string& name, std::uint32_t index,
                                             std::int32_t dir, cfg::AxsType axsType) = 0;
  virtual bool isFallbackSlaveAssigned(std::uint32_t index) const = 0;
  virtual void clearAllFallbacks() = 0;
};

class ObjMaster : public IObjMaster {
 public:
  ObjMaster();

  MotionResult registerSlave(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string& name, std::uint32_t index,
                             const std::int32_t* dir, bool assign) override {
    return registerSlave2(wd, rd, name, index, dir != nullptr ? *dir : 0, cfg::AXS_TYPE_LINEAR, assign);
  }
  MotionResult registerSlave2(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string& name, std::uint32_t index,
                              std::int32_t dir, cfg::AxsType axsType, bool assign) override;
  MotionResult registerSlaveFallback(SlaveWriteData*& wd, const std::string& name, std::uint32_t index,
                                     std::int32_t dir, cfg::AxsType axsType) override;
  MotionResult removeSlave(const SlaveWriteData* wd) override;
  void removeAllSlaves() override;
  MotionResult getWriteData(std::uint32_t index, const SlaveWriteData*& out) override;
  std::uint32_t getNumberOfSlaves() override;
  bool isSlaveAssigned(std::uint32_t index) override {
    return index < MASTER_SLAVE_SLOTS && m_slots[index].assigned.load(std::memory_order_acquire);
  }
  bool isFallbackSlaveAssigned(std::uint32_t index) const override {
    return index < MASTER_SLAVE_SLOTS && m_fallbacks[index].assigned.load(std::memory_order_acquire);
  }
  std::string getSlaveName(std::uint32_t index) override;
  const char* getSlaveDir(std::uint32_t index) override;
  std::int32_t getSlaveDir2(std::uint32_t index) const override;
  cfg::AxsType getSlaveAxsType(std::uint32_t index) const override;
  void setMasterState(ErrLevel level) override { m_state = level; }
  void setSlaveCmdPosPointer(const double* p) override;
  std::vector<std::string> getSlaveNames() override;
  // Pointers into the slots: only for the thread that registers and
  // removes slaves (the cycle); every other thread takes getSlaveNames().
  std::array<const char*, MASTER_SLAVE_SLOTS> getSlaveNamesArray() override;
  bool hasNewSlaves() override { return m_newSlaves.exchange(false, std::memory_order_acq_rel); }
  void resetStart() override { m_resetActive.store(true, std::memory_order_release); }
  // The master takes its slaves up itself when its reset ends; commands
  // are refused while it does.
  void resetFinished() override {
    m_newSlaves.store(true, std::memory_order_release);
    m_resetActive.store(false, std::memory_order_release);
  }
  bool resetActive() const override { return m_resetActive.load(std::memory_order_acquire); }
  void saveSlaveConfig() override;
  void resetSlaveConfig() override { m_savedConfig.clear(); }
  std::vector<std::string> getSlaveConfig() const override { return m_savedConfig; }
  // Every fallback slot: a slot left assigned would keep an axis that left
  // the configuration in the kinematics.
  void clearAllFallbacks() override {
    const std::lock_guard<std::mutex> lock(m_slotMutex);
    for (Slot& slot : m_fallbacks) {
      slot.assigned.store(false, std::memory_order_release);
    }
  }

 private:
  friend struct MasterTestAccess;
  struct Slot {
    std::string name;
    SlaveWriteData wd;
    SlaveReadData rd;
    std::int32_t dir = 0;
    cfg::AxsType axsType = AXS_TYPE_UNDEFINED;
    std::atomic<bool> assigned{false};
  };
  [[gnu::visibility("hidden")]] void clearSlots();
  // Callers hold m_slotMutex. freeSlot leaves the write record as it is:
  // the master's cycle may still be reading it; a slave slot's record is
  // reset when it is taken again, before it shows as assigned.
  [[gnu::visibility("hidden")]] static void freeSlot(Slot& slot);
  [[gnu::visibility("hidden")]] static void takeSlot(Slot& slot, const std::string& name, std::int32_t dir, cfg::AxsType axsType);
  [[gnu::visibility("hidden")]] const Slot* visibleSlot(std::uint32_t index) const;

  ErrLevel m_state = ErrLevel::UNDEFINED;
  std::array<Slot, MASTER_SLAVE_SLOTS> m_slots;
  std::array<Slot, MASTER_SLAVE_SLOTS> m_fallbacks;
  std::vector<std::string> m_savedConfig;
  std::atomic<bool> m_newSlaves{false};
  std::atomic<bool> m_resetActive{false};
  // Guards the slots' names, directions and axis types.
  mutable std::mutex m_slotMutex;
};

class IObjSlave {
 public:
  enum MasterType : std::uint32_t { NONE = 0, KINEMATICS = 1, GANTRY = 2, SYNC = 3 };

  virtual ~IObjSlave() = default;
  virtual MotionResult attachToKinMaster(IObjMaster* master, const std::string& slaveName,
                                         const std::string& masterName, std::uint32_t index, const std::int32_t* dir,
                                         bool assign) = 0;
  virtual MotionResult removeKinMaster() = 0;
  virtual MotionResult attachToGantryMaster(const double* pos, const double* vel, const double* acc,
                                            const ErrLevel* level, const std::string& masterName, bool assign) = 0;
  virtual MotionResult removeGantryMaster() = 0;
  virtual MotionResult attachToSyncMaster(const double* pos, const double* vel, const double* acc,
                                          const ErrLevel* level, const std::string& masterName, bool assign) = 0;
  virtual MotionResult attachToSyncMaster(const double* pos, const double* vel, const double* acc,
                                          const ErrLevel* level, const std::string& masterName, std::uint32_t& index,
                                          bool assign) = 0;
  virtual MotionResult removeSyncMaster() = 0;
  virtual bool hasMaster() = 0;
  virtual bool hasKinMaster() = 0;
  virtual MasterType getMasterType() = 0;
  virtual const char* getMasterName(std::uint32_t index) = 0;
  virtual MotionResult writeMasterData(ErrLevel level, double actual, double ipo) const = 0;
  virtual MotionResult readMasterData(double* pos, double* vel, double* acc, std::uint32_t index) = 0;
  virtual MotionResult readMasterState(ErrLevel* level, std::uint32_t index) = 0;
  virtual MotionResult attachToKinMaster(IObjMaster* master, const std::string& slaveName,
                                         const std::string& masterName, std::uint32_t index, std::int32_t dir,
                                         cfg::AxsType axsType, bool assign) = 0;
  // Interpolated and actual triples; the extrapolated kind reads the actual one.
  virtual MotionResult attachToSyncMaster2(const double* pos, const double* vel, const double* acc,
                                           const double* actPos, const double* actVel, const double* actAcc,
                                           const ErrLevel* level, const std::string& masterName,
                                           std::uint32_t& index, bool assign) = 0;
  virtual MotionResult attachToSyncMaster2(const double* pos, const double* vel, const double* acc,
                                           const double* actPos, const double* actVel, const double* actAcc,
                                           const ErrLevel* level, const std::string& masterName, bool assign) = 0;
  virtual MotionResult readMasterData2(bool interpolated, double* pos, double* vel, double* acc,
                                       std::uint32_t index) const = 0;
  // Interpolated, actual and extrapolated triples.
  virtual MotionResult attachToSyncMaster3(const double* pos, const double* vel, const double* acc,
                                           const double* actPos, const double* actVel, const double* actAcc,
                                           const double* extPos, const double* extVel, const double* extAcc,
                                           const ErrLevel* level, const std::string& masterName,
                                           std::uint32_t& index, bool assign) = 0;
  virtual MotionResult attachToSyncMaster3(const double* pos, const double* vel, const double* acc,
                                           const double* actPos, const double* actVel, const double* actAcc,
                                           const double* extPos, const double* extVel, const double* extAcc,
                                           const ErrLevel* level, const std::string& masterName, bool assign) = 0;
  virtual MotionResult readMasterData3(IObjMaster::ValueType kind, double* pos, double* vel, double* acc,
                                       std::uint32_t index) const = 0;
  virtual MotionResult writeMasterData2(ErrLevel level, double actual, double ipo,
                                        data::DriveSafetyOperationMode mode) const = 0;
  virtual MotionResult attachToKinMasterFallback(IObjMaster* master, const std::string& name, std::uint32_t index,
                                                 std::int32_t dir, cfg::AxsType axsType) = 0;
  virtual void clearFallback() = 0;
};

class ObjSlave : public IObjSlave {
 public:
  explicit ObjSlave(std::function<void()> onAttach = {});

  MotionResult attachToKinMaster(IObjMaster* master, const std::string& slaveName, const std::string& masterName,
                                 std::uint32_t index, const std::int32_t* dir, bool assign) override {
    return attachToKinMaster(master, slaveName, masterName, index, dir != nullptr ? *dir : 0, cfg::AXS_TYPE_LINEAR,
                             assign);
  }
  MotionResult removeKinMaster() override;
  MotionResult attachToGantryMaster(const double* pos, const double* vel, const double* acc, const ErrLevel* level,
                                    const std::string& masterName, bool assign) override;
  MotionResult removeGantryMaster() override;
  MotionResult attachToSyncMaster(const double* pos, const double* vel, const double* acc, const ErrLevel* level,
                                  const std::string& masterName, bool assign) override {
    return attachToSyncMaster3(pos, vel, acc, pos, vel, acc, pos, vel, acc, level, masterName, assign);
  }
  MotionResult attachToSyncMaster(const double* pos, const double* vel, const double* acc, const ErrLevel* level,
                                  const std::string& masterName, std::uint32_t& index, bool assign) override;
  MotionResult removeSyncMaster() override;
  bool hasMaster() override { return m_type.load(std::memory_order_acquire) != NONE; }
  bool hasKinMaster() override { return m_type.load(std::memory_order_acquire) == KINEMATICS; }
  MasterType getMasterType() override { return m_type.load(std::memory_order_acquire); }
  // The name stays valid and unchanged for the process's life, whatever
  // attach and remove do later: any thread may read it.
  const char* getMasterName(std::uint32_t index) override;
  MotionResult writeMasterData(ErrLevel level, double actual, double ipo) const override;
  MotionResult readMasterData(double* pos, double* vel, double* acc, std::uint32_t index) override {
    return readMasterData3(IObjMaster::INTERPOLATED, pos, vel, acc, index);
  }
  MotionResult readMasterState(ErrLevel* level, std::uint32_t index) override;
  MotionResult attachToKinMaster(IObjMaster* master, const std::string& slaveName, const std::string& masterName,
                                 std::uint32_t index, std::int32_t dir, cfg::AxsType axsType, bool assign) override;
  MotionResult attachToSyncMaster2(const double* pos, const double* vel, const double* acc, const double* actPos,
                                   const double* actVel, const double* actAcc, const ErrLevel* level,
                                   const std::string& masterName, std::uint32_t& index, bool assign) override {
    return attachToSyncMaster3(pos, vel, acc, actPos, actVel, actAcc, actPos, actVel, actAcc, level, masterName,
                               index, assign);
  }
  MotionResult attachToSyncMaster2(const double* pos, const double* vel, const double* acc, const double* actPos,
                                   const double* actVel, const double* actAcc, const ErrLevel* level,
                                   const std::string& masterName, bool assign) override {
    return attachToSyncMaster3(pos, vel, acc, actPos, actVel, actAcc, actPos, actVel, actAcc, level, masterName,
                               assign);
  }
  MotionResult readMasterData2(bool interpolated, double* pos, double* vel, double* acc,
                               std::uint32_t index) const override {
    return readMasterData3(interpolated ? IObjMaster::INTERPOLATED : IObjMaster::ACTUAL, pos, vel, acc, index);
  }
  MotionResult attachToSyncMaster3(const double* pos, const double* vel, const double* acc, const double* actPos,
                                   const double* actVel, const double* actAcc, const double* extPos,
                                   const double* extVel, const double* extAcc, const ErrLevel* level,
                                   const std::string& masterName, std::uint32_t& index, bool assign) override;
  // The forms without an index take no further master once one is attached.
  MotionResult attachToSyncMaster3(const double* pos, const double* vel, const double* acc, const double* actPos,
                                   const double* actVel, const double* actAcc, const double* extPos,
                                   const double* extVel, const double* extAcc, const ErrLevel* level,
                                   const std::string& masterName, bool assign) override;
  MotionResult readMasterData3(IObjMaster::ValueType kind, double* pos, double* vel, double* acc,
                               std::uint32_t index) const override;
  MotionResult writeMasterData2(ErrLevel level, double actual, double ipo,
                                data::DriveSafetyOperationMode mode) const override;
  MotionResult attachToKinMasterFallback(IObjMaster* master, const std::string& name, std::uint32_t index,
                                         std::int32_t dir, cfg::AxsType axsType) override;
  void clearFallback() override { m_fallbackWd.store(nullptr, std::memory_order_release); }

 private:
  // pos, vel, acc for interpolated, actual and extrapolated values.
  using ValuePtrs = std::array<const double*, 9>;
  struct AxisMaster {
    // Null while no master is attached.
    std::atomic<const char*> name{nullptr};
    // level, data and attached: changed under m_changeMutex, data also
    // under the slot's gate.
    const ErrLevel* level = nullptr;
    IObjMaster::SlaveReadData data;
    bool attached = false;
  };
  // Readers of a slot (the cycle, commands; several at a time) never wait:
  // while attach or remove change what the slot's pointers lead to, the
  // gate is shut and the slot reads as no master. The changer shuts it and
  // waits until the readers inside (a few loads each) have left, so nothing
  // a reader is using is cleared under it.
  class SlotGate {
   public:
    bool enter() const {
      if ((m_word.fetch_add(1, std::memory_order_acquire) & SHUT) != 0) {
        leave();
        return false;
      }
      return true;
    }
    void leave() const { m_word.fetch_sub(1, std::memory_order_release); }
    // Callers hold m_changeMutex, so one shuts at a time.
    [[gnu::visibility("hidden")]] void shut();
    void open() { m_word.fetch_and(~SHUT, std::memory_order_release); }

   private:
    static constexpr std::uint32_t SHUT = 1u << 31;
    mutable std::atomic<std::uint32_t> m_word{0};
  };
  class SlotReader {
   public:
    explicit SlotReader(const SlotGate& gate) : m_gate(gate), m_inside(gate.enter()) {}
    ~SlotReader() {
      if (m_inside) m_gate.leave();
    }
    SlotReader(const SlotReader&) = delete;
    SlotReader& operator=(const SlotReader&) = delete;
    bool inside() const { return m_inside; }

   private:
    const SlotGate& m_gate;
    const bool m_inside;
  };
  class SlotChange {
   public:
    explicit SlotChange(SlotGate& gate) : m_gate(gate) { m_gate.shut(); }
    ~SlotChange() { m_gate.open(); }
    SlotChange(const SlotChange&) = delete;
    SlotChange& operator=(const SlotChange&) = delete;

   private:
    SlotGate& m_gate;
  };
  MotionResult removeAxisMaster();
  // onlyAsFirst: refused once any master is attached (checked under the change lock).
  [[gnu::visibility("hidden")]] MotionResult attachSyncMaster(const ValuePtrs& values, const ErrLevel* level,
                                                             const std::string& masterName, std::uint32_t& index,
                                                             bool assign, bool onlyAsFirst);
  // Called with m_changeMutex held; lets go of it before the callbacks.
  [[gnu::visibility("hidden")]] void fillAxisMaster(std::uint32_t i, const ValuePtrs& values, const ErrLevel* level, const std::string& name);
  std::uint32_t lookupMaster(const std::string& name) const;

  // Read by other threads (the data layer's gantry and coupling states).
  std::atomic<MasterType> m_type{NONE};
  // Attach and remove run on the command and data-layer threads, the
  // cycle writes and reads the master's slot through these: atomics.
  std::atomic<IObjMaster*> m_kinMaster{nullptr};
  // Master names are handed out as pointers to other threads (the data
  // layer's state nodes) while attach and remove change them: each points
  // to a kept copy of at most 15 bytes that is never rewritten (one per
  // distinct name in the process), and changes as one atomic store.
  std::atomic<const char*> m_masterName;
  std::atomic<IObjMaster::SlaveWriteData*> m_wd{nullptr};
  std::atomic<const IObjMaster::SlaveReadData*> m_rd[SLAVE_AXIS_MASTERS] = {};
  AxisMaster m_axisMasters[SLAVE_AXIS_MASTERS];
  // Set and cleared by the configuration while the cycle writes through it.
  std::atomic<IObjMaster::SlaveWriteData*> m_fallbackWd{nullptr};
  // One per slot; slot 0 also guards the kinematics master's write record.
  SlotGate m_gates[SLAVE_AXIS_MASTERS];
  // Serialises attach and remove, which come from command, preparation and
  // data-layer threads.
  std::mutex m_changeMutex;
  std::function<void()> m_onAttach;
};

}  // namespace motion::core
