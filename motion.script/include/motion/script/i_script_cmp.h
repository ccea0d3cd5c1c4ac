/*
 * Declares the contract that ScriptCmp implements and that other code can use without its concrete
 * type. Services come in through set and add calls, which the bundle's activator wires to
 * dependency callbacks, and leave through the matching remove calls where there is one; getters
 * return the current pointer. The service types are forward declared, so including this header
 * does not pull in theirs.
 */
#pragma once
// The script component as the rest of the library sees it: the only place
// that holds the services.

#include <string>

#include "script/manager/script_mgr_if.h"

// Declared at global scope; inside motion::script these would be new, different types.
struct MotionCmdIf2T;
struct MotionSysIf2T;
struct MotionDataIfT;
struct MotionExtensionIfT;

namespace comm::datalayer {
class IDataLayerFactory;
class IFlatbufferJson;
}  // namespace comm::datalayer
namespace common::log::trace {
class IRegistrationRealTime3;
}
namespace common::log::diagnosis {
class IRegistration4;
}
namespace motion::core {
class IMotionExt;
}

namespace motion::script {

class MotionRequestManager;

inline constexpr int SCRIPT_CMP_OK = 0;
inline constexpr int SCRIPT_CMP_FAILED = 70001;

class IScriptCmp {
 public:
  virtual ~IScriptCmp() = default;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  virtual void setScriptMgrIf(const ScriptMgrIfT* table) = 0;
  virtual void removeScriptMgrIf(const ScriptMgrIfT* table) = 0;
  virtual const ScriptMgrIfT* getScriptMgrIf() const = 0;
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual comm::datalayer::IDataLayerFactory* getDataLayer() const = 0;
  virtual void setFlatbufferJson(comm::datalayer::IFlatbufferJson* json) = 0;
  virtual comm::datalayer::IFlatbufferJson* getFlatbufferJson() const = 0;
  virtual void setMotionCmdIf(const MotionCmdIf2T* table) = 0;
  virtual void removeMotionCmdIf(const MotionCmdIf2T* table) = 0;
  virtual const MotionCmdIf2T* getMotionCmdIf() const = 0;
  virtual void setMotionSysIf(const MotionSysIf2T* table) = 0;
  virtual void removeMotionSysIf(const MotionSysIf2T* table) = 0;
  virtual const MotionSysIf2T* getMotionSysIf() const = 0;
  virtual void setMotionDataIf(const MotionDataIfT* table) = 0;
  virtual void removeMotionDataIf(const MotionDataIfT* table) = 0;
  virtual const MotionDataIfT* getMotionDataIf() const = 0;
  virtual void setMotionExt(const MotionExtensionIfT* table) = 0;
  virtual void removeMotionExt(const MotionExtensionIfT* table) = 0;
  // Returns the extension object, not the table given to setMotionExt. ScriptCmp owns that object
  // and the framework thread can replace it, so callers should not keep the pointer.
  virtual motion::core::IMotionExt* getMotionExt() const = 0;
  virtual void addTraceBundle(common::log::trace::IRegistrationRealTime3* registration) = 0;
  virtual void removeTraceBundle(common::log::trace::IRegistrationRealTime3* registration) = 0;
  virtual void setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) = 0;
  virtual void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) = 0;
  virtual void setBundlePath(const char* path) = 0;
  virtual void clrBundlePath() = 0;
  // ScriptCmp returns a reference to its own string, so a later setBundlePath or clrBundlePath can
  // change what the caller sees.
  virtual const std::string& getBundlePath() const = 0;
  virtual void setBundleName(const char* name) = 0;
  virtual void clrBundleName() = 0;
  virtual const std::string& getBundleName() const = 0;
  virtual MotionRequestManager* getRequestMgr() const = 0;
  virtual bool registerScriptMgrErrorHandler() = 0;
};

}  // namespace motion::script
