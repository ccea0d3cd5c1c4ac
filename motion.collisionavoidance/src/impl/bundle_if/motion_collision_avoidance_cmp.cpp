#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"

#include <mutex>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"

namespace motion::collision_avoidance {

namespace {
IMotionCollisionAvoidanceCmpInternal* g_motionCollisionAvoidanceCmp = nullptr;

core::InheritMutex& cmpMutex() {
  static core::InheritMutex mutex;
  return mutex;
}

std::mutex g_creatorMutex;
MotionCollisionAvoidanceCmp::Creator g_cmpCreator = &MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp;
MotionCollisionAvoidanceCmp::ProviderMgrCreator g_providerMgrCreator;

IProviderMgr* newProviderMgr() {
  std::lock_guard<std::mutex> lock(g_creatorMutex);
  return g_providerMgrCreator ? g_providerMgrCreator() : new ProviderMgr();
}
}  // namespace

int MotionCollisionAvoidanceCmp::init() {
  CA_TRACE_MSG("Init bundle %s", m_bundleName.c_str());
  CA_TRACE_MSG("Running Motion.CollisionAvoidance %s", CA_VERSION);
  ExtDepMgr::getInstance().setVersionString(CA_VERSION);
  m_collisionAvoidance = std::make_shared<CollisionAvoidance>();
  MotionCollisionAvoidance::init(m_collisionAvoidance);
  ExtDepMgr::getInstance().setIF(getTable());
  m_providerMgr.reset(newProviderMgr());
  if (m_providerMgr) m_providerMgr->init(m_bundlePath);
  return 0;
}

int MotionCollisionAvoidanceCmp::start() {
  CA_TRACE_MSG("Start bundle %s", m_bundleName.c_str());
  if (!m_providerMgr || !m_providerMgr->run()) return CA_START_FAILED;
  if (!m_collisionAvoidance || static_cast<std::int32_t>(m_collisionAvoidance->start()) < 0) return CA_START_FAILED;
  return 0;
}

int MotionCollisionAvoidanceCmp::stop() {
  CA_TRACE_MSG("Stop bundle %s", m_bundleName.c_str());
  // Empty the slot this component wrote, also when the table was removed
  // from the holder first: the kernel must not call into a guard that goes.
  if (m_guardSlotTable != nullptr) {
    deregisterMovKernel(*m_guardSlotTable);
    m_guardSlotTable = nullptr;
  }
  if (const MotionSysIfT* sys = ExtDepMgr::getInstance().getMotionSysIF()) {
    deregisterMovKernel(*const_cast<MotionSysIfT*>(sys));
  }
  if (m_providerMgr) m_providerMgr->stop();
  return 0;
}

int MotionCollisionAvoidanceCmp::deinit() {
  CA_TRACE_MSG("Deinit bundle %s", m_bundleName.c_str());
  m_providerMgr.reset();
  return 0;
}

void MotionCollisionAvoidanceCmp::setDataLayer(comm::datalayer::IDataLayerFactory* factory) {
  CA_TRACE_MSG("Add datalayer service dependency.");
  ExtDepMgr::getInstance().setDatalayerFactory(factory);
}

void MotionCollisionAvoidanceCmp::addBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) {
  CA_TRACE_MSG("Add trace service dependency.");
  ExtDepMgr::getInstance().registerTraceHandler(registration);
}

void MotionCollisionAvoidanceCmp::removeBundleTrace(::common::log::trace::IRegistrationRealTime3* registration) {
  CA_TRACE_MSG("Remove trace service dependency.");
  ExtDepMgr::getInstance().removeTraceHandler(registration);
}

void MotionCollisionAvoidanceCmp::setMotionCmdIf(const MotionCmdIfT* table) {
  CA_TRACE_MSG("set MotionCmdIfT dependency");
  ExtDepMgr::getInstance().setMotionCmdIF(table);
}

void MotionCollisionAvoidanceCmp::removeMotionCmdIf(const MotionCmdIfT*) {
  CA_TRACE_MSG("remove MotionCmdIfT dependency");
  ExtDepMgr::getInstance().setMotionCmdIF(nullptr);
}

void MotionCollisionAvoidanceCmp::setMotionSysIf(const MotionSysIfT* table) {
  CA_TRACE_MSG("set MotionSysIfT dependency");
  if (table != nullptr) {
    auto* writable = const_cast<MotionSysIfT*>(table);
    registerMovKernel(*writable);
    m_guardSlotTable = writable;
  }
  ExtDepMgr::getInstance().setMotionSysIF(table);
}

void MotionCollisionAvoidanceCmp::removeMotionSysIf(const MotionSysIfT*) {
  CA_TRACE_MSG("remove MotionSysIfT dependency");
  ExtDepMgr::getInstance().setMotionSysIF(nullptr);
}

void MotionCollisionAvoidanceCmp::setProviderMgrCreator(const ProviderMgrCreator& creator) {
  std::lock_guard<std::mutex> lock(g_creatorMutex);
  g_providerMgrCreator = creator;
}

IMotionCollisionAvoidanceCmpInternal* MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp() {
  return new MotionCollisionAvoidanceCmp();
}

void MotionCollisionAvoidanceCmp::setNewMotionCollisionAvoidanceCmpCreator(const Creator& creator) {
  std::lock_guard<std::mutex> lock(g_creatorMutex);
  g_cmpCreator = creator ? creator : Creator(&MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp);
}

IMotionCollisionAvoidanceCmpInternal* MotionCollisionAvoidanceCmp::createAndRunMotionCollisionAvoidanceCmp(
    comm::datalayer::IDataLayerFactory* factory) {
  std::lock_guard<core::InheritMutex> lock(cmpMutex());
  if (g_motionCollisionAvoidanceCmp != nullptr) return g_motionCollisionAvoidanceCmp;
  Creator creator;
  {
    std::lock_guard<std::mutex> creatorLock(g_creatorMutex);
    creator = g_cmpCreator;
  }
  IMotionCollisionAvoidanceCmpInternal* cmp = creator();
  if (cmp == nullptr) return nullptr;
  cmp->setDataLayer(factory);
  if (cmp->init() != 0) {
    delete cmp;
    return nullptr;
  }
  if (cmp->start() != 0) {
    cmp->deinit();
    delete cmp;
    return nullptr;
  }
  g_motionCollisionAvoidanceCmp = cmp;
  return cmp;
}

std::uint32_t MotionCollisionAvoidanceCmp::shutdownAndDeleteMotionCollisionAvoidanceCmp() {
  std::lock_guard<core::InheritMutex> lock(cmpMutex());
  if (g_motionCollisionAvoidanceCmp != nullptr) {
    g_motionCollisionAvoidanceCmp->stop();
    g_motionCollisionAvoidanceCmp->deinit();
    delete g_motionCollisionAvoidanceCmp;
    g_motionCollisionAvoidanceCmp = nullptr;
  }
  return 0;
}

}  // namespace motion::collision_avoidance

extern "C" motion::collision_avoidance::IMotionCollisionAvoidanceCmpInternal* createAndRunMotionCollisionAvoidanceCmp(
    comm::datalayer::IDataLayerFactory* factory) {
  return motion::collision_avoidance::MotionCollisionAvoidanceCmp::createAndRunMotionCollisionAvoidanceCmp(factory);
}

extern "C" std::uint32_t shutdownAndDeleteMotionCollisionAvoidanceCmp() {
  return motion::collision_avoidance::MotionCollisionAvoidanceCmp::shutdownAndDeleteMotionCollisionAvoidanceCmp();
}
