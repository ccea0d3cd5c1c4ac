/*
 * Declares the object through which the bundle drives the library. Setters collect services and
 * names, start uses what has been collected to register with the kernel, and stop withdraws it.
 * The service pointers are borrowed; the extension handle obtained in start is the one kernel
 * object owned here.
 */
#pragma once
// The robotics library's component: holds the services the bundle hands
// in, announces the library to the kernel as an extension in start and
// registers everything; stop undoes it in reverse. start and stop answer
// 0 or 70001.

#include <memory>
#include <string>

#include "motion/robotics/debug_trace.h"

struct MotionCmdIf2T;
struct MotionSysIf2T;
struct MotionDataIfT;
struct MotionExtensionIfT;
struct PersistenceHelperItf;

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
// A forward declaration is enough for the unique_ptr member as long as the code that destroys it
// sees the full type.
class IMotionExt;
}

namespace motion::robotics {

inline constexpr int CMP_OK = 0;
inline constexpr int CMP_FAILED = 70001;

// The version text of the record start hands to the kernel,
// "2.22.4-<branch>.2723"; the bundle prints it.
std::string getVersionText();

class RoboticsCmp {
 public:
  RoboticsCmp();
  // Defined in the source file, where IMotionExt is complete; defaulting it here would make the
  // unique_ptr delete an incomplete type.
  virtual ~RoboticsCmp();
  RoboticsCmp(const RoboticsCmp&) = delete;
  RoboticsCmp& operator=(const RoboticsCmp&) = delete;

  // Neither init nor deinit does any work; registration happens in start and stop.
  virtual int init();
  virtual int start();
  virtual int stop();
  virtual int deinit();
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory* f);
  virtual comm::datalayer::IDataLayerFactory* getDataLayer() const { return m_dlFactory; }
  virtual void setFlatbufferJson(comm::datalayer::IFlatbufferJson* j);
  virtual comm::datalayer::IFlatbufferJson* getFlatbufferJson() const { return m_json; }
  // Like the other service setters it just stores the pointer. The frame receives its copy in
  // start, so a table set later doesn't reach it until the next start.
  virtual void setMotionCmdIf(const MotionCmdIf2T* t);
  virtual void removeMotionCmdIf(const MotionCmdIf2T* t);
  virtual const MotionCmdIf2T* getMotionCmdIf() const { return m_cmd; }
  virtual void setMotionSysIf(const MotionSysIf2T* t);
  virtual void removeMotionSysIf(const MotionSysIf2T* t);
  virtual const MotionSysIf2T* getMotionSysIf() const { return m_sys; }
  virtual void setMotionDataIf(const MotionDataIfT* t);
  virtual void removeMotionDataIf(const MotionDataIfT* t);
  virtual const MotionDataIfT* getMotionDataIf() const { return m_data; }
  virtual void setMotionExt(const MotionExtensionIfT* t);
  virtual void removeMotionExt(const MotionExtensionIfT* t);
  // Null before a successful start and again after stop; the component keeps ownership.
  virtual motion::core::IMotionExt* getMotionExt() const { return m_ext.get(); }
  virtual void addPersistenceHelper(const PersistenceHelperItf* p);
  virtual void removePersistenceHelper(const PersistenceHelperItf* p);
  virtual const PersistenceHelperItf* getPersistenceHelper() const { return m_persistence; }
  virtual void addTraceBundle(common::log::trace::IRegistrationRealTime3* r);
  virtual void removeTraceBundle(common::log::trace::IRegistrationRealTime3* r);
  virtual void setDiagnosisHandler(common::log::diagnosis::IRegistration4* r);
  virtual void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* r);
  virtual void setBundlePath(const char* path);
  // Clearing means passing null to the setter, which stores an empty text; the same holds for the
  // name.
  virtual void clrBundlePath() { setBundlePath(nullptr); }
  virtual const std::string& getBundlePath() const { return m_bundlePath; }
  virtual void setBundleName(const char* name);
  virtual void clrBundleName() { setBundleName(nullptr); }
  virtual const std::string& getBundleName() const { return m_bundleName; }

 private:
  std::string m_bundlePath;
  std::string m_bundleName;
  DebugTrace m_trace;  // all of its state is static
  // Borrowed service pointers, null while the service is absent. Their providers must keep them
  // valid until the matching remove call.
  const MotionCmdIf2T* m_cmd = nullptr;
  const MotionSysIf2T* m_sys = nullptr;
  const MotionDataIfT* m_data = nullptr;
  // The kernel's table for announcing extensions, needed by start; m_ext is the handle obtained
  // through it.
  const MotionExtensionIfT* m_extIf = nullptr;
  std::unique_ptr<motion::core::IMotionExt> m_ext;
  const PersistenceHelperItf* m_persistence = nullptr;
  // Handed to the frame in start, which builds the provider manager with it.
  comm::datalayer::IDataLayerFactory* m_dlFactory = nullptr;
  comm::datalayer::IFlatbufferJson* m_json = nullptr;
};

}  // namespace motion::robotics

// C linkage gives the factory an unmangled name. The caller owns the object, and gets null if
// memory runs out.
extern "C" motion::robotics::RoboticsCmp* createRoboticsCmp();
