/*
 * Gathers what the sync extension depends on: the bundle's path and name, then table and service
 * pointers that arrive through callbacks chosen by type. The activator sets the two texts first
 * and then registers init, start, stop and deinit as lifecycle callbacks, so control enters this
 * class from the dependency manager. The extension table is held by plain pointer, while the
 * extension object is owned.
 */
#pragma once
// The sync bundle's component: hands the kernel's tables and the services
// to the sync frame, registers the extension at the kernel at start and
// everything of synchronised motion after it; stop undoes it in reverse.

#include <cstdint>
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
namespace common::log::diagnosis {
class IRegistration4;
}
namespace common::log::trace {
class IRegistrationRealTime3;
}
namespace motion::core {
class IMotionExt;
struct ComponentVersionAdd;
}  // namespace motion::core

namespace motion::sync::bundle {

inline constexpr std::int32_t START_REFUSED = 70001;
inline constexpr std::int32_t START_FAILED = 70006;

// The bundle keeps its component class to itself.
class __attribute__((visibility("hidden"))) MotionSyncBundle {
 public:
  MotionSyncBundle();
  // Needs an out-of-line body: m_ext is a unique_ptr to IMotionExt, which is only forward-declared
  // here, and deleting it requires the complete type.
  virtual ~MotionSyncBundle();

  // Null becomes an empty path, which is how the activator passes on a missing one. The text is
  // copied, so the caller's buffer may go away after the call.
  void setBundlePath(const char* path) { m_bundlePath = path != nullptr ? path : ""; }
  void setBundleName(const char* name) { m_bundleName = name != nullptr ? name : ""; }
  void clrBundlePath() { m_bundlePath.clear(); }
  void clrBundleName() { m_bundleName.clear(); }

  void cMotionServiceAdded(const MotionCmdIfT* t);
  void cMotionServiceAdded(const MotionCmdIf2T* t);
  void cMotionServiceAdded(const MotionSysIfT* t);
  void cMotionServiceAdded(const MotionSysIf2T* t);
  void cMotionServiceAdded(const MotionDataIfT* t);
  void cMotionServiceAdded(const MotionExtensionIfT* t);
  void cMotionServiceRemoved(const MotionCmdIfT* t);
  void cMotionServiceRemoved(const MotionCmdIf2T* t);
  void cMotionServiceRemoved(const MotionSysIfT* t);
  void cMotionServiceRemoved(const MotionSysIf2T* t);
  void cMotionServiceRemoved(const MotionDataIfT* t);
  void cMotionServiceRemoved(const MotionExtensionIfT* t);
  void addBundleTrace(common::log::trace::IRegistrationRealTime3* r);
  void removeBundleTrace(common::log::trace::IRegistrationRealTime3* r);
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory* f);
  void removeDataLayerFactory(comm::datalayer::IDataLayerFactory* f);
  void addPersistenceHelper(const PersistenceHelperItf* p);
  void removePersistenceHelper(const PersistenceHelperItf* p);
  std::string getDiagnosticsJsonFilePath() const;
  void registerDiagnostics(common::log::diagnosis::IRegistration4* r);
  void unregisterDiagnostics(common::log::diagnosis::IRegistration4* r);

  int init();
  int start();
  int stop();
  int deinit();

 private:
  std::string m_bundlePath;
  std::string m_bundleName;
  // Borrowed: destroying the component leaves the table itself alone.
  const MotionExtensionIfT* m_extTable = nullptr;
  // Declared last, so it is destroyed first, while the members above still exist.
  std::unique_ptr<motion::core::IMotionExt> m_ext;
};

}  // namespace motion::sync::bundle
