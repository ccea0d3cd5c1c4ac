/*
 * Keeps the belt synchronisation settings of a kinematics in two parts with separate protection.
 * KinBeltSyncCfg holds a map from belt name to a settings record, whose operations report a
 * MotionResult and deliver values through reference parameters. KinBeltSyncErrorCfg, embedded in
 * it, holds the error reaction and the limits of the retract motion in atomics and a sequence
 * record, so its getters take no mutex of this class. Each part has its own dirty flag. The two
 * interfaces above the classes give access without the concrete types.
 */
#pragma once
// Belt synchronisation of a kinematics: per belt the synchronisation zone,
// the default camera coordinate system and the dynamics factor; and the
// reaction to a synchronisation error.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "motion/core/cfg/kin_cfg_types.h"
#include "motion/core/motion_result.h"
#include "motion/core/semaphore.h"
#include "motion/core/seq_record.h"
#include "motion/core/unit.h"

namespace motion::core {
namespace dia {
class IDia;
}
namespace state {
class IStateMachine;
}
}  // namespace motion::core

namespace motion::core::cfg {

class IObjUnitCfg;

// The success code is not zero, so a result must be compared with BELT_SYNC_OK; a bare truth test
// would take success for an error.
inline constexpr MotionResult BELT_SYNC_OK = 0x00100000u;
inline constexpr MotionResult BELT_SYNC_NOT_FOUND = 0xF0100004u;
inline constexpr MotionResult BELT_SYNC_EXISTS = 0xF0100005u;
inline constexpr MotionResult BELT_SYNC_NOT_ALLOWED = 0xF010000Bu;
inline constexpr MotionResult BELT_SYNC_INVALID = 0xF010000Cu;

// A default record has 0.0 for the three lengths and the factor, and no camera coordinate system
// name, so a caller fills it before adding it.
struct KinBeltSyncCfgT {
  double distToStartPlane = 0.0;
  double distToEndPlane = 0.0;
  double syncLength = 0.0;
  std::string coordSysNameCameraDefault;
  double dynLimFactor = 0.0;
};

using KinBeltErrorReactionT = std::uint32_t;
using KinBeltRetractDirectionT = std::uint32_t;

// The part as the configuration nodes and other libraries reach it.
class IKinBeltSyncErrorCfg {
 public:
  virtual ~IKinBeltSyncErrorCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool setErrorReaction(KinBeltErrorReactionT reaction) = 0;
  virtual KinBeltErrorReactionT getErrorReaction() const = 0;
  virtual bool setRetractMotionDirection(KinBeltRetractDirectionT dir) = 0;
  virtual KinBeltRetractDirectionT getRetractMotionDirection() const = 0;
  virtual bool setRetractPlaneValue(double value) = 0;
  virtual double getRetractPlaneValue() const = 0;
  virtual double getRetractMotionLimVel() const = 0;
  virtual double getRetractMotionLimAcc() const = 0;
  virtual double getRetractMotionLimDec() const = 0;
  virtual double getRetractMotionLimJerkAcc() const = 0;
  virtual double getRetractMotionLimJerkDec() const = 0;
  virtual double getRetractMotionLimJerkAccCfg() const = 0;
  virtual double getRetractMotionLimJerkDecCfg() const = 0;
  virtual KinLimPathT getRetractMotionLim() const = 0;
  virtual bool setRetractMotionLimVel(double value) = 0;
  virtual bool setRetractMotionLimAcc(double value) = 0;
  virtual bool setRetractMotionLimDec(double value) = 0;
  virtual bool setRetractMotionLimJerkAcc(double value) = 0;
  virtual bool setRetractMotionLimJerkDec(double value) = 0;
  virtual bool setRetractMotionLim(const KinLimPathT& lim) = 0;
};

// Not copyable, because of its atomics. The functions repeat virtual without override: a signature
// changed here alone would declare a new function, leave the inherited one pure, and show up as a
// compile error at m_errorCfg, which needs a concrete class.
class KinBeltSyncErrorCfg : public IKinBeltSyncErrorCfg {
 public:
  // Neither pointer is owned, as the defaulted destructor frees nothing; whoever creates the
  // object keeps both targets alive for as long as it uses them.
  KinBeltSyncErrorCfg(dia::IDia* dia, IObjUnitCfg* unitCfg);
  ~KinBeltSyncErrorCfg() override = default;

  // The acquire load pairs with a release store of the flag: a thread that sees true also sees
  // what the setting thread wrote before it. A setter must therefore store its value first and
  // raise the flag last.
  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  virtual bool setErrorReaction(KinBeltErrorReactionT reaction);
  // Relaxed order is enough for one independent value. It gives no common snapshot with the
  // direction, the plane value or the limit record, which may each be from before or after a
  // change.
  virtual KinBeltErrorReactionT getErrorReaction() const { return m_reaction.load(std::memory_order_relaxed); }
  virtual bool setRetractMotionDirection(KinBeltRetractDirectionT dir);
  virtual KinBeltRetractDirectionT getRetractMotionDirection() const {
    return m_direction.load(std::memory_order_relaxed);
  }
  virtual bool setRetractPlaneValue(double value);
  virtual double getRetractPlaneValue() const { return m_planeValue.load(std::memory_order_relaxed); }
  // Each of these getters copies the whole record and picks one field. Velocity and acceleration
  // from two calls may belong to different records; getRetractMotionLim() gives values that belong
  // together.
  virtual double getRetractMotionLimVel() const { return m_lim.load().vel; }
  virtual double getRetractMotionLimAcc() const { return m_lim.load().acc; }
  virtual double getRetractMotionLimDec() const { return m_lim.load().dec; }
  virtual double getRetractMotionLimJerkAcc() const { return m_lim.load().jerkAcc; }
  virtual double getRetractMotionLimJerkDec() const { return m_lim.load().jerkDec; }
  virtual double getRetractMotionLimJerkAccCfg() const { return m_lim.load().jerkAccCfg; }
  virtual double getRetractMotionLimJerkDecCfg() const { return m_lim.load().jerkDecCfg; }
  // A copy: the record is replaced whole while the cycle reads it.
  virtual KinLimPathT getRetractMotionLim() const { return m_lim.load(); }
  virtual bool setRetractMotionLimVel(double value);
  virtual bool setRetractMotionLimAcc(double value);
  virtual bool setRetractMotionLimDec(double value);
  virtual bool setRetractMotionLimJerkAcc(double value);
  virtual bool setRetractMotionLimJerkDec(double value);
  virtual bool setRetractMotionLim(const KinLimPathT& lim);

 private:
  // Shared path for a single limit: the member pointer selects the field, so &KinLimPathT::acc
  // addresses the acceleration, while name, range and value type travel along as arguments. A new
  // limit needs another call, not another copy of the logic.
  [[gnu::visibility("hidden")]] bool setLim(double KinLimPathT::*field, const char* name, double value, double min,
                                            double max, UnitValueType valueType);

  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  std::atomic<KinBeltErrorReactionT> m_reaction{2};
  std::atomic<KinBeltRetractDirectionT> m_direction{4};
  std::atomic<double> m_planeValue{0.0};
  // One record rather than seven atomics, since the limits are used as a set and a reader must not
  // get half of an update.
  SeqRecord<KinLimPathT> m_lim;
  IObjUnitCfg* m_unitCfg;
};

// The part as the configuration nodes and other libraries reach it.
class IKinBeltSyncCfg {
 public:
  virtual ~IKinBeltSyncCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  // cfg is a non-const reference, so the caller needs a named object and must reckon with the call
  // changing its fields.
  virtual MotionResult addKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg) = 0;
  virtual MotionResult getKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg) const = 0;
  virtual MotionResult removeKinBeltSyncCfg(const std::string& belt) = 0;
  virtual MotionResult remAllKinBeltSyncCfgs() = 0;
  // Names are copied out, so a belt may be gone or renamed by the time one is used; the result of
  // the following call has to be checked.
  virtual std::vector<std::string> getBeltNames() const = 0;
  virtual MotionResult renameBeltName(const std::string& oldName, const std::string& newName) = 0;
  // The return value carries the status and the reference carries the number, so value may be used
  // only after the result equals BELT_SYNC_OK.
  virtual MotionResult getDistToStartPlane(const std::string& belt, double& value) const = 0;
  virtual MotionResult setDistToStartPlane(const std::string& belt, double value) = 0;
  virtual MotionResult getDistToEndPlane(const std::string& belt, double& value) const = 0;
  virtual MotionResult setDistToEndPlane(const std::string& belt, double value) = 0;
  virtual MotionResult getSyncLength(const std::string& belt, double& value) const = 0;
  virtual MotionResult setSyncLength(const std::string& belt, double value) = 0;
  virtual MotionResult getCoordSysNameCameraDefault(const std::string& belt, std::string& name) const = 0;
  virtual MotionResult setCoordSysNameCameraDefault(const std::string& belt, const std::string& name) = 0;
  virtual MotionResult getDynLimFactor(const std::string& belt, double& value) const = 0;
  virtual MotionResult setDynLimFactor(const std::string& belt, double value) = 0;
  virtual IKinBeltSyncErrorCfg* getErrorCfg() = 0;
  virtual const IKinBeltSyncErrorCfg* getErrorCfg() const = 0;
};

class KinBeltSyncCfg : public IKinBeltSyncCfg {
 public:
  // unitCfg has no member of its own in this class; the part that stores such a pointer is
  // m_errorCfg, whose constructor takes one.
  KinBeltSyncCfg(dia::IDia* dia, state::IStateMachine* stateMachine, IObjUnitCfg* unitCfg);
  ~KinBeltSyncCfg() override;

  // Covers this object's flag alone. Changes to the error configuration are flagged in m_errorCfg,
  // so a caller interested in both must ask getErrorCfg() as well, and clear both.
  virtual bool getDirtyFlag() const { return m_dirty.load(std::memory_order_acquire); }
  virtual void clearDirtyFlag() { m_dirty.store(false, std::memory_order_release); }
  virtual MotionResult addKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg);
  virtual MotionResult getKinBeltSyncCfg(const std::string& belt, KinBeltSyncCfgT& cfg) const;
  virtual MotionResult removeKinBeltSyncCfg(const std::string& belt);
  virtual MotionResult remAllKinBeltSyncCfgs();
  virtual std::vector<std::string> getBeltNames() const;
  virtual MotionResult renameBeltName(const std::string& oldName, const std::string& newName);
  virtual MotionResult getDistToStartPlane(const std::string& belt, double& value) const;
  virtual MotionResult setDistToStartPlane(const std::string& belt, double value);
  virtual MotionResult getDistToEndPlane(const std::string& belt, double& value) const;
  virtual MotionResult setDistToEndPlane(const std::string& belt, double value);
  virtual MotionResult getSyncLength(const std::string& belt, double& value) const;
  virtual MotionResult setSyncLength(const std::string& belt, double value);
  virtual MotionResult getCoordSysNameCameraDefault(const std::string& belt, std::string& name) const;
  virtual MotionResult setCoordSysNameCameraDefault(const std::string& belt, const std::string& name);
  virtual MotionResult getDynLimFactor(const std::string& belt, double& value) const;
  virtual MotionResult setDynLimFactor(const std::string& belt, double value);
  // The error configuration is guarded by its own atomics and records.
  virtual KinBeltSyncErrorCfg* getErrorCfg() { return &m_errorCfg; }
  // Points into this object, so it is not null and ends with it. The narrower return type spares
  // callers of the concrete class a cast.
  virtual const KinBeltSyncErrorCfg* getErrorCfg() const { return &m_errorCfg; }

 private:
  bool isChangeCfgAllowed() const;
  // Takes the number by reference, so it can alter the caller's variable; pass a local copy if the
  // original is still needed.
  [[gnu::visibility("hidden")]] bool checkPositiveDouble(double& value) const;
  // The member pointer picks the field, which lets the setters for start plane, end plane, sync
  // length and factor share one lookup by belt name. The camera name is a string and does not fit
  // this signature.
  [[gnu::visibility("hidden")]] MotionResult setValue(const std::string& belt, double KinBeltSyncCfgT::*field,
                                                      double value);
  [[gnu::visibility("hidden")]] MotionResult getValue(const std::string& belt, double KinBeltSyncCfgT::*field,
                                                      double& value, const char* getter) const;

  // Keyed by belt name, so a name occurs once. Map keys cannot be edited in place: a rename has to
  // move the record to a new key.
  std::map<std::string, KinBeltSyncCfgT> m_belts;
  // Mutable so that const getters can lock it too.
  mutable InheritMutex m_mutex;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  state::IStateMachine* m_stateMachine;
  KinBeltSyncErrorCfg m_errorCfg;
};

}  // namespace motion::core::cfg
