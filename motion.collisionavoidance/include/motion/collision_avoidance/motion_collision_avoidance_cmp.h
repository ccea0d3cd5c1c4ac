/*
 * Ties the guard, the data-layer provider and the borrowed kernel tables to one life cycle. The
 * caller hands in services, path and name through the setters, then runs init, start, stop and
 * deinit in that order. init creates the guard and the provider manager, start runs both, stop
 * ends the provider and deinit deletes its manager. Programs without the bundle use the two C
 * entries, which keep one component in a static pointer and hold its mutex during creation and
 * shutdown.
 */
#pragma once
// The collision-avoidance component: its life cycle, the service setters
// the bundle framework calls, and the C entries for programs without the
// bundle.

#include <functional>
#include <memory>
#include <string>

#include "common/log/trace/i_registration_real_time3.h"
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"
#include "motion/collision_avoidance/provider_mgr.h"
#include "motion/core/semaphore.h"

namespace comm::datalayer {
class IDataLayerFactory;
}

namespace motion::collision_avoidance {

// What start returns when there is no provider manager, when its run fails or when the guard's own
// start fails; the caller cannot tell these apart by the number.
inline constexpr int CA_START_FAILED = 71005;
inline constexpr const char* CA_VERSION = "2.2.14-unknown_branch-unknown_commit.0";

// The creator returns this interface and the static pointer holds it, so another implementation
// can take the component's place without a change to create or shutdown.
class IMotionCollisionAvoidanceCmpInternal {
 public:
  // Must stay virtual: shutdown and a failed creation delete the component through a pointer to
  // this interface.
  virtual ~IMotionCollisionAvoidanceCmpInternal() = default;
  virtual MotionCollisionAvoidanceIfT* getIF() = 0;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual void addBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) = 0;
  virtual void removeBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) = 0;
  virtual void setMotionCmdIf(const MotionCmdIfT* table) = 0;
  virtual void removeMotionCmdIf(const MotionCmdIfT* table) = 0;
  virtual void setMotionSysIf(const MotionSysIfT* table) = 0;
  virtual void removeMotionSysIf(const MotionSysIfT* table) = 0;
  virtual void setBundlePath(const char* path) = 0;
  virtual void clrBundlePath() = 0;
  virtual std::string getBundlePath() const = 0;
  virtual void setBundleName(const char* name) = 0;
  virtual void clrBundleName() = 0;
  virtual std::string getBundleName() const = 0;
  // This interface is not related to MotionCollisionAvoidance, so the two getters are the way from
  // here to the C++ guard calls without a cast.
  virtual const MotionCollisionAvoidance* getIFClass() const = 0;
  virtual MotionCollisionAvoidance* getIFClass() = 0;
};

// Both bases have an init: the one without arguments is the life-cycle step, the one taking a
// guard comes from MotionCollisionAvoidance and is hidden here, so it has to be called with its
// class name.
class MotionCollisionAvoidanceCmp : public IMotionCollisionAvoidanceCmpInternal, public MotionCollisionAvoidance {
 public:
  using Creator = std::function<IMotionCollisionAvoidanceCmpInternal*()>;

  MotionCollisionAvoidanceCmp() = default;
  // Leaves the provider manager alone: deinit deletes it, and one still
  // running would be deleted under its provider.
  ~MotionCollisionAvoidanceCmp() override = default;
  MotionCollisionAvoidanceCmp(const MotionCollisionAvoidanceCmp&) = delete;
  MotionCollisionAvoidanceCmp& operator=(const MotionCollisionAvoidanceCmp&) = delete;

  MotionCollisionAvoidanceIfT* getIF() override { return getTable(); }
  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setDataLayer(comm::datalayer::IDataLayerFactory* factory) override;
  void addBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) override;
  void removeBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) override;
  void setMotionCmdIf(const MotionCmdIfT* table) override;
  void removeMotionCmdIf(const MotionCmdIfT* table) override;
  void setMotionSysIf(const MotionSysIfT* table) override;
  void removeMotionSysIf(const MotionSysIfT* table) override;
  // A null path becomes the empty string, since a std::string must not be assigned from null. init
  // passes the path to the provider manager, so a path set later reaches it with the next init.
  void setBundlePath(const char* path) override { m_bundlePath = path == nullptr ? "" : path; }
  void clrBundlePath() override { m_bundlePath.clear(); }
  std::string getBundlePath() const override { return m_bundlePath; }
  void setBundleName(const char* name) override { m_bundleName = name == nullptr ? "" : name; }
  void clrBundleName() override { m_bundleName.clear(); }
  std::string getBundleName() const override { return m_bundleName; }
  const MotionCollisionAvoidance* getIFClass() const override { return this; }
  MotionCollisionAvoidance* getIFClass() override { return this; }

  static IMotionCollisionAvoidanceCmpInternal* createAndRunMotionCollisionAvoidanceCmp(
      comm::datalayer::IDataLayerFactory* factory);
  static std::uint32_t shutdownAndDeleteMotionCollisionAvoidanceCmp();
  static void setNewMotionCollisionAvoidanceCmpCreator(const Creator& creator);
  static IMotionCollisionAvoidanceCmpInternal* newMotionCollisionAvoidanceCmp();

  // The component of createAndRunMotionCollisionAvoidanceCmp; null when
  // there is none.
  static IMotionCollisionAvoidanceCmpInternal* g_motionCollisionAvoidanceCmp;
  // Serialises create and shutdown.
  static core::InheritMutex g_motionCollisionAvoidanceCmpMutex;
  static Creator g_cmpCreator;

 private:
  // The component's share of the guard that init also places in g_collisionAvoidance. start goes
  // through this share; giving it up does not end the guard while the global one remains.
  std::shared_ptr<CollisionAvoidance> m_collisionAvoidance;
  // Owned from init until deinit.
  IProviderMgr* m_providerMgr = nullptr;
  std::string m_bundlePath;
  std::string m_bundleName;
};

}  // namespace motion::collision_avoidance

extern "C" {
motion::collision_avoidance::IMotionCollisionAvoidanceCmpInternal* createAndRunMotionCollisionAvoidanceCmp(
    comm::datalayer::IDataLayerFactory* factory);
std::uint32_t shutdownAndDeleteMotionCollisionAvoidanceCmp();
}
