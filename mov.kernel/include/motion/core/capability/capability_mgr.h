#pragma once
// Capability tables of axes and of the motion system, and the extension
// manager through which extensions add capabilities of their own.
// An evaluation builds a complete new table and publishes it in one pointer
// swap: data-layer readers may read at any time and never see half of an
// evaluation; what they read stays alive while they hold it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/object_type.h"
#include "motion/core/semaphore.h"

namespace motion::core {
class IObjAxs;
class IObjKin;
class ISystem;

struct CapabilityError {
  std::uint32_t detailedCode = 0;
  std::string description;
  std::uint32_t mainCode = 0;
  std::string addInfo;
  std::vector<CapabilityError> nested;
};

// The record of "not evaluated or not known".
const CapabilityError& defaultCapabilityError();

inline constexpr std::uint32_t CAPABILITY_TABLE_SIZE = 256;
inline constexpr std::uint32_t KIN_CAPABILITY_BASE = 256;
inline constexpr std::uint32_t SYS_CAPABILITY_BASE = 512;

enum AxsCapability : std::uint32_t {
  AXS_CAP_OPMODE_VELOCITY = 0,
  AXS_CAP_OPMODE_POSITION = 1,
  AXS_CAP_OPMODE_TORQUE = 2,
  AXS_CAP_HOMING = 3,
  AXS_CAP_NON_MODULO = 4,
  AXS_CAP_MODULO = 5,
  AXS_CAP_LINEAR = 6,
  AXS_CAP_ROTATIONAL = 7,
  AXS_CAP_ACTUAL_POSITION = 8,
  AXS_CAP_ACTUAL_VELOCITY = 9,
  AXS_CAP_ACTUAL_ACCELERATION = 10,
  AXS_CAP_EXTRAPOLATED_ACTUAL = 11,
  AXS_CAP_INTERPOLATION = 12,
  AXS_CAP_ACTUAL_TORQUE = 13,
  AXS_CAP_DEVICE_ERROR_CODE = 14,
  AXS_CAP_OPMODE_CYCLIC = 15,
  AXS_CAP_KERNEL_COUNT = 16,
};

enum KinCapability : std::uint32_t {
  KIN_CAP_AXIS_CFG_UNAMBIGUOUS = 256,
  KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS = 257,
};

enum SysCapability : std::uint32_t {
  SYS_CAP_MAX_AXES = 513,
  SYS_CAP_MAX_KINEMATICS = 514,
  SYS_CAP_MAX_AXES_COORDINATED = 515,
  SYS_CAP_MAX_AXISPROFILES = 516,
};

// One read of a table entry. error null: present with value; pointing at
// defaultCapabilityError(): not evaluated; otherwise the reason it is missing.
struct CapabilityRead {
  std::shared_ptr<const CapabilityError> error;
  std::uint64_t value = 0;
  bool present() const { return error == nullptr; }
  bool evaluated() const { return error.get() != &defaultCapabilityError(); }
};

class CapabilityTable {
 public:
  [[gnu::visibility("hidden")]] CapabilityTable();
  [[gnu::visibility("hidden")]] void setPresent(std::uint32_t index, std::uint64_t value);
  [[gnu::visibility("hidden")]] void setMissing(std::uint32_t index, CapabilityError error);
  [[gnu::visibility("hidden")]] CapabilityRead read(const std::shared_ptr<const CapabilityTable>& self,
                                                    std::uint32_t index) const;
  std::uint64_t value(std::uint32_t index) const { return m_entries[index].value; }

 private:
  struct Entry {
    std::unique_ptr<CapabilityError> owned;
    const CapabilityError* error = nullptr;
    std::uint64_t value = 0;
  };
  std::array<Entry, CAPABILITY_TABLE_SIZE> m_entries;
};

// Check function of an extension capability: false when it could not evaluate.
template <typename Obj>
using ExtCapabilityCheck = std::function<bool(std::uint32_t capability, Obj* object, std::uint64_t& value,
                                              CapabilityError& error)>;

struct ExtCapabilityDLInfo {
  std::string name;
  std::string info;
};

struct ExtCapabilityInfo {
  std::string name;
  std::string info;
  std::uint32_t capability = 0;
};

template <typename Obj>
struct ExtCapabilityInfoInternal {
  ExtCapabilityDLInfo dl;
  std::uint32_t capability = 0;
  ExtCapabilityCheck<Obj> check;
};

using ExtAxsCapabilityInfoInternal = ExtCapabilityInfoInternal<IObjAxs>;
using ExtKinCapabilityInfoInternal = ExtCapabilityInfoInternal<IObjKin>;
using ExtSysCapabilityInfoInternal = ExtCapabilityInfoInternal<ISystem>;

class CapabilityExtMgr {
 public:
  virtual ~CapabilityExtMgr() = default;
  virtual bool registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<IObjAxs> check, AxsCapability& out);
  virtual bool registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<IObjKin> check, KinCapability& out);
  virtual bool registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<ISystem> check, SysCapability& out);
  virtual bool unregisterCheckCB(const std::string& name, ObjectType type);
  virtual std::vector<ExtCapabilityInfo> getExtAxsCapabilities() const;
  virtual std::vector<ExtCapabilityInfo> getExtKinCapabilities() const;
  virtual std::vector<ExtCapabilityInfo> getExtSysCapabilities() const;
  // Copies taken under the lock, for the managers and the objects that hand
  // them to their managers.
  virtual std::vector<ExtAxsCapabilityInfoInternal> getExtAxsCapabilitiesInternal() const;
  virtual std::vector<ExtKinCapabilityInfoInternal> getExtKinCapabilitiesInternal() const;
  virtual std::vector<ExtSysCapabilityInfoInternal> getExtSysCapabilitiesInternal() const;

 private:
  mutable InheritMutex m_mutex;
  std::vector<ExtAxsCapabilityInfoInternal> m_axs;
  std::vector<ExtKinCapabilityInfoInternal> m_kin;
  std::vector<ExtSysCapabilityInfoInternal> m_sys;
  std::uint32_t m_lastAxs = 16;
  std::uint32_t m_lastKin = 258;
  std::uint32_t m_lastSys = 517;
};

class CapabilityMgr {
 public:
  CapabilityMgr();
  virtual ~CapabilityMgr() = default;
  // Reads of another kind answer the default record and 0. The forms with
  // a value also hand the entry's value out through it.
  virtual CapabilityRead readTableElement(AxsCapability capability) const;
  virtual CapabilityRead readTableElement(AxsCapability capability, std::uint64_t& value) const;
  virtual CapabilityRead readTableElement(SysCapability capability) const;
  virtual CapabilityRead readTableElement(SysCapability capability, std::uint64_t& value) const;
  virtual CapabilityRead readTableElement(KinCapability capability) const;
  virtual CapabilityRead readTableElement(KinCapability capability, std::uint64_t& value) const;
  void clearTable();

 protected:
  [[gnu::visibility("hidden")]] CapabilityRead readIndex(std::uint32_t index) const;
  void publish(std::shared_ptr<CapabilityTable> table);
  [[gnu::visibility("hidden")]] static CapabilityRead defaultRead();

  template <typename Obj>
  [[gnu::visibility("hidden")]] static bool checkExternalCapabilities(CapabilityTable& table, const std::vector<ExtCapabilityInfoInternal<Obj>>& checks,
                                        Obj* object, std::uint32_t base);

 private:
  // Held only to copy or replace the pointer, never during an evaluation.
  mutable std::mutex m_tableMutex;
  std::shared_ptr<const CapabilityTable> m_table;
};

// What an axis answers about itself and its drive for the capability rules.
// The profile answers are only asked when a profile is connected.
class IAxsCapabilitySource {
 public:
  virtual ~IAxsCapabilitySource() = default;
  virtual std::string getName() const = 0;
  virtual std::string getCategory() const = 0;  // "DRIVEAXS", "ENCODERAXS", "MOVERAXS"
  virtual IObjAxs* getAxs() = 0;
  virtual bool extrapolationEnabled() const = 0;
  virtual bool velocityModeSelected() const = 0;
  virtual bool hasProfileAdapter() const = 0;
  virtual bool profileConnected() const = 0;
  virtual std::int32_t deviceErrorCode() const = 0;  // -1 unmapped
  // The address of the axis' modulo configuration node.
  virtual std::string modelNodeAddress() const = 0;
  // The drive's device address and the axis profile the axis names.
  virtual std::uint32_t deviceAddress() const { return 0; }
  virtual std::string profileName() const { return {}; }
  // Profile questions: true when supported; result and additional text as
  // the profile answered them. false from getDevicePosFormat: reading failed.
  virtual bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) = 0;
  virtual bool functionSupported(std::uint32_t function, std::uint32_t& result, std::string& addInfo) = 0;
  virtual bool getDevicePosFormat(std::int32_t& format, std::uint32_t& result) = 0;
  virtual std::int32_t getScalingType(bool velocity) = 0;
  virtual bool actualDataSupported(std::uint32_t kind, std::uint32_t& result, std::string& addInfo) = 0;
  virtual void sendDiagnosis(std::uint32_t mainCode, std::uint32_t detailedCode, const std::string& uri,
                             const std::string& text) = 0;
};

class AxsCapabilityMgr : public CapabilityMgr {
 public:
  explicit AxsCapabilityMgr(const CapabilityExtMgr* ext = nullptr) : m_ext(ext) {}
  // The extension checks of this kind; set before the object is published.
  void setExternalCallbacks(const CapabilityExtMgr* ext) { m_ext.store(ext, std::memory_order_release); }
  // The rules read the kernel's own axis; false for another or none.
  bool init(IObjAxs* axis, bool ignoreAxisProfile);
  CapabilityRead readTableElement(AxsCapability capability) const override;
  CapabilityRead readTableElement(AxsCapability capability, std::uint64_t& value) const override;
  using CapabilityMgr::readTableElement;

 private:
  friend struct CapabilityTestAccess;
  [[gnu::visibility("hidden")]] bool evaluate(IAxsCapabilitySource& axis, bool ignoreAxisProfile);

  std::atomic<const CapabilityExtMgr*> m_ext;
};

// One diagnosis collected by a check of the joint-transformation data.
struct CollectedDiagnosis {
  std::uint32_t mainCode = 0;
  std::uint32_t detailedCode = 0;
  std::string text;
  std::string address;
};

// What a kinematics answers for its capability rules.
class IKinCapabilitySource {
 public:
  virtual ~IKinCapabilitySource() = default;
  virtual std::string getName() const = 0;
  virtual IObjKin* getKin() = 0;
  virtual std::vector<CollectedDiagnosis> getCheckErrorsAxes() const = 0;
  virtual std::vector<CollectedDiagnosis> getCheckErrorsJointTrafo() const = 0;
  virtual bool jointTrafoFallbackEnabled() const = 0;
  // Address patterns with a "*" for the kinematics name.
  virtual std::string axisCfgAddressPattern() const = 0;
  virtual std::string mcsAddressPattern() const = 0;
  virtual std::string fallbackSettingAddressPattern() const = 0;
};

class KinCapabilityMgr : public CapabilityMgr {
 public:
  KinCapabilityMgr() = default;
  // The extension checks of this kind, evaluated after the kernel's own. The
  // list is its owner's (the kinematics) and is read without a lock: it is
  // handed over before the object is published and stays as it is.
  void setExternalCallbacks(const std::vector<ExtKinCapabilityInfoInternal>* checks) {
    m_ext.store(checks, std::memory_order_release);
  }
  // The rules read the kernel's own kinematics; false for another or none.
  bool init(IObjKin* kin);
  CapabilityRead readTableElement(KinCapability capability) const override;
  CapabilityRead readTableElement(KinCapability capability, std::uint64_t& value) const override;
  using CapabilityMgr::readTableElement;

 private:
  friend struct CapabilityTestAccess;
  [[gnu::visibility("hidden")]] bool evaluate(IKinCapabilitySource& kin);

  std::atomic<const std::vector<ExtKinCapabilityInfoInternal>*> m_ext{nullptr};
};

class SysCapabilityMgr : public CapabilityMgr {
 public:
  SysCapabilityMgr() = default;
  // The flag plays no part in the evaluation; it is left as the caller passed it.
  bool init(ISystem* system, bool& flag);
  CapabilityRead readTableElement(SysCapability capability) const override;
  CapabilityRead readTableElement(SysCapability capability, std::uint64_t& value) const override;
  using CapabilityMgr::readTableElement;
  // The extensions' system capabilities, evaluated with the system's own.
  void setExternalCallbacks(const CapabilityExtMgr* ext) { m_ext.store(ext, std::memory_order_release); }

 private:
  std::atomic<const CapabilityExtMgr*> m_ext{nullptr};
};

}  // namespace motion::core
