/*
 * Declares the object whose members an activator binds as lifecycle and service callbacks.
 * Services arrive and leave through set and remove pairs, while init, start, stop and deinit mark
 * the phases of its life. Apart from the extension table and the extension object, it holds no
 * service itself. Everything bound is virtual, so a derived class can be registered through
 * pointers to these members.
 */
#pragma once
// The drive-command library's component: hands the host's services to the
// frame, registers the library with the kernel as an extension at start
// and gives the extension interface back at stop. Callbacks answer 0 or
// 70001.

#include <memory>
#include <string>

struct MotionCmdIfT;
struct MotionCmdIf2T;
struct MotionSysIfT;
struct MotionSysIf2T;
struct MotionDataIfT;
struct MotionExtensionIfT;
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace common::scheduler {
class IScheduler;
}
namespace common::log::trace {
class IRegistrationRealTime3;
}
namespace motion::core {
class IMotionExt;
}

namespace motion::drivecmd {

inline constexpr int CMP_OK = 0;
// The frame's steps answer 0x100000 or a negative result instead, so a frame result must be
// translated before a callback returns it.
inline constexpr int CMP_FAILED = 70001;

class DriveCmdsCmp {
 public:
  DriveCmdsCmp();
  virtual ~DriveCmdsCmp();
  DriveCmdsCmp(const DriveCmdsCmp&) = delete;
  DriveCmdsCmp& operator=(const DriveCmdsCmp&) = delete;

  virtual int init();
  virtual int start();
  virtual int stop();
  virtual int deinit();
  // Overloaded by table type, so taking the address needs a cast to the exact signature.
  virtual void setMotionCmdIF(MotionCmdIfT* t);
  virtual void removeMotionCmdIF(MotionCmdIfT* t);
  virtual void setMotionCmdIF(MotionCmdIf2T* t);
  virtual void removeMotionCmdIF(MotionCmdIf2T* t);
  virtual void setMotionSysIF(MotionSysIfT* t);
  virtual void removeMotionSysIF(MotionSysIfT* t);
  virtual void setMotionSysIF(MotionSysIf2T* t);
  virtual void removeMotionSysIF(MotionSysIf2T* t);
  virtual void setMotionDataIF(MotionDataIfT* t);
  virtual void removeMotionDataIF(MotionDataIfT* t);
  virtual void setMotionExtIF(MotionExtensionIfT* t);
  virtual void removeMotionExtIF(MotionExtensionIfT* t);
  virtual void setSchedulerIF(common::scheduler::IScheduler* s);
  virtual void removeSchedulerIF(common::scheduler::IScheduler* s);
  virtual void setTraceIF(common::log::trace::IRegistrationRealTime3* r);
  virtual void removeTraceIF(common::log::trace::IRegistrationRealTime3* r);
  virtual void setPersistenceHelper(PersistenceHelperItf* p);
  virtual void removePersistenceHelper(PersistenceHelperItf* p);
  virtual void setDataLayerFactory(comm::datalayer::IDataLayerFactory* f);
  virtual void removeDataLayerFactory(comm::datalayer::IDataLayerFactory* f);
  virtual void setBundlePath(const std::string& path);
  virtual void setBundleName(const std::string& name);
  virtual void setbfbsPath(const std::string& path);

 private:
  [[gnu::visibility("hidden")]] void releaseMotionExt();

  MotionExtensionIfT* m_motionExtIF = nullptr;
  // Owned here, while the table above is a plain pointer. IMotionExt is only forward declared, so
  // the constructor and destructor must be defined where the type is complete.
  std::unique_ptr<core::IMotionExt> m_motionExt;
};

}  // namespace motion::drivecmd

// C linkage keeps the symbol name unmangled, so it can be looked up by this plain name.
extern "C" motion::drivecmd::DriveCmdsCmp* createDriveCmdCmp();
