/*
 * Declares the abstract entry points for managing profiles by name, running the component's life
 * cycle, receiving and losing platform services, and switching the overall state by name. The
 * component interface extends the manager interface, so one pointer serves both uses, while the
 * service callbacks and the system interface stand apart. Services arrive through the callbacks as
 * raw pointers, and the component's getters hand several of them on in the same form.
 */
#pragma once
// The four interfaces through which the bundle, the motion kernel and the
// library's own parts reach the one component object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"

// Declared outside the namespaces on purpose of lookup: moved inside one, it would name a
// different type.
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace common::log::trace {
class IRegistrationRealTime3;
}
namespace common::log::diagnosis {
class IRegistration4;
}
namespace common::scheduler {
class IScheduler2;
}  // namespace common::scheduler
namespace common::systemhandler {
class ISystemState2;
class IComponent;
}  // namespace common::systemhandler

namespace comm::axisprofile {

// An incomplete type is enough for the shared pointer below, as its deleter is fixed where the
// pointer is created.
struct IAxisProfileC;  // the per-axis C table of a profile
class IStateMachine;
class IAxisProfileManagerInternal;
class IBackupRestoreMgr;
class IBootMgr;
class AxisprofileCallableFactory;

class IAxisProfileManager {
 public:
  virtual ~IAxisProfileManager() = default;
  // Rely on this result and not on an earlier profileExists(): another thread may create or delete
  // the name between the two calls.
  virtual AxisProfileResult createAxisProfile(AxisProfileType type, const std::string& name) = 0;
  virtual AxisProfileResult deleteAxisProfile(const std::string& name) = 0;
  // The table comes back through out as a shared pointer to const, so the caller can use it but
  // not alter it.
  virtual AxisProfileResult connectAxisProfile(const std::string& name,
                                               std::shared_ptr<const IAxisProfileC>& out) = 0;
  virtual bool profileExists(const std::string& name) = 0;
  virtual uint32_t getConfiguredProfileNumber() = 0;
};

class IAxisProfileComponent : public IAxisProfileManager {
 public:
  virtual IAxisProfileManagerInternal* getAxisProfileManager() = 0;
  virtual IStateMachine* getStateMachine() = 0;
  virtual IBackupRestoreMgr* getBackupRestoreManager() = 0;
  virtual IBootMgr* getBootManager() = 0;
  // A raw pointer gives no share in ownership; do not keep it beyond the service's removal.
  virtual comm::datalayer::IDataLayerFactory* getDataLayer() = 0;
  virtual PersistenceHelperItf const* getPersistenceHelper() = 0;
  virtual common::scheduler::IScheduler2* getScheduler() = 0;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  virtual void setBundlePath(const std::string& path) = 0;
  virtual void clrBundlePath() = 0;
  // Returned by value, so a copy already taken survives clrBundlePath().
  virtual std::string getBundlePath() = 0;
  virtual void setBundleName(const std::string& name) = 0;
  virtual void clrBundleName() = 0;
  virtual std::string getBundleName() = 0;
  virtual std::shared_ptr<AxisprofileCallableFactory> getCallableFactory() = 0;
  virtual std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() = 0;
  // The unit is seconds, so a 2 ms cycle is passed as 0.002.
  virtual void setCycleTime(double seconds) = 0;
  virtual double getCycleTime() = 0;
  virtual AxisProfileResult wakeupBkThread() = 0;
  virtual AxisProfileResult setBkThreadCycleTime(double seconds) = 0;
  // IAxisProfileSystem declares the same signature; a class that derives from both satisfies them
  // with one override.
  virtual double getMaxBootingTimeout() = 0;
};

class IAxisProfileServiceCallbacks {
 public:
  virtual ~IAxisProfileServiceCallbacks() = default;
  virtual void addDataLayer(comm::datalayer::IDataLayerFactory* service) = 0;
  // The pointer tells the receiver which service goes away, so it can be compared with the one in
  // use before that is dropped.
  virtual void removeDatalayer(comm::datalayer::IDataLayerFactory* service) = 0;
  virtual void datalayerServiceChanged(comm::datalayer::IDataLayerFactory* service) = 0;
  virtual void addTrace(common::log::trace::IRegistrationRealTime3* service) = 0;
  virtual void removeTrace(common::log::trace::IRegistrationRealTime3* service) = 0;
  virtual void traceServiceChanged(common::log::trace::IRegistrationRealTime3* service) = 0;
  virtual void addDiagnosis(common::log::diagnosis::IRegistration4* service) = 0;
  virtual void removeDiagnosis(common::log::diagnosis::IRegistration4* service) = 0;
  virtual void diagnosisServiceChanged(common::log::diagnosis::IRegistration4* service) = 0;
  virtual void addScheduler(common::scheduler::IScheduler2* service) = 0;
  virtual void removeScheduler(common::scheduler::IScheduler2* service) = 0;
  virtual void schedulerServiceChanged(common::scheduler::IScheduler2* service) = 0;
  virtual void addPersistenceHelper(PersistenceHelperItf const* service) = 0;
  virtual void removePersistenceHelper(PersistenceHelperItf const* service) = 0;
  virtual void persistenceHelperServiceChanged(PersistenceHelperItf const* service) = 0;
  // System state has add and remove but no change callback, unlike the other five services.
  virtual void addSystemState(common::systemhandler::ISystemState2* service) = 0;
  virtual void removeSystemState(common::systemhandler::ISystemState2* service) = 0;
};

class IAxisProfileSystem {
 public:
  virtual ~IAxisProfileSystem() = default;
  virtual const char* getAxisProfileState() = 0;
  // States are chosen by text; take the spelling from getAxisProfileStateNames().
  virtual AxisProfileResult requestAxisProfileState(const char* name) = 0;
  virtual AxisProfileResult getAxisProfileStateNames(std::vector<std::string>& names) = 0;
  virtual double getMaxBootingTimeout() = 0;
};

}  // namespace comm::axisprofile
