/*
 * Runs the component through its life cycle and passes borrowed services on to ExtDepMgr, where
 * the rest of the library finds them. init builds guard, table and provider manager; start runs
 * the provider before the guard; stop takes the guard out of the kernel's table before the
 * provider ends. The static functions at the end do the same for programs without the bundle,
 * under one mutex, and undo a creation that fails halfway.
 */
#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"

#include <mutex>
#include <new>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"

namespace motion::collision_avoidance {

IMotionCollisionAvoidanceCmpInternal* MotionCollisionAvoidanceCmp::g_motionCollisionAvoidanceCmp = nullptr;
core::InheritMutex MotionCollisionAvoidanceCmp::g_motionCollisionAvoidanceCmpMutex;
MotionCollisionAvoidanceCmp::Creator MotionCollisionAvoidanceCmp::g_cmpCreator =
    &MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp;

int MotionCollisionAvoidanceCmp::init() {
  CA_TRACE_MSG("Init bundle %s", m_bundleName.c_str());
  CA_TRACE_MSG("Running Motion.CollisionAvoidance %s", CA_VERSION);
  m_collisionAvoidance = std::make_shared<CollisionAvoidance>();
  MotionCollisionAvoidance::init(m_collisionAvoidance);
  // Published after the base's init, so that whoever fetches the table from the holder finds its
  // functions and handle filled in.
  ExtDepMgr::getInstance().setIF(getTable());
  delete m_providerMgr;  // the one of an earlier init
  m_providerMgr = new (std::nothrow) ProviderMgr();
  // A failed allocation is not reported here: init still returns 0, and start then finds no
  // manager and returns CA_START_FAILED.
  if (m_providerMgr) m_providerMgr->init(m_bundlePath);
  return 0;
}

int MotionCollisionAvoidanceCmp::start() {
  CA_TRACE_MSG("Start bundle %s", m_bundleName.c_str());
  if (!m_providerMgr || !m_providerMgr->run()) return CA_START_FAILED;
  // Results with the top bit set count as failure: 0xF010000E is negative as a signed number,
  // while 0x100000 is positive and passes.
  if (!m_collisionAvoidance || static_cast<std::int32_t>(m_collisionAvoidance->start()) < 0) return CA_START_FAILED;
  return 0;
}

int MotionCollisionAvoidanceCmp::stop() {
  CA_TRACE_MSG("Stop bundle %s", m_bundleName.c_str());
  // The table is taken from the holder; without one there is no slot to clear. The const is cast
  // away because the holder hands out read-only tables, and the guard slot is the one word
  // written.
  if (const MotionSysIfT* sys = ExtDepMgr::getInstance().getMotionSysIF()) {
    deregisterMovKernel(*const_cast<MotionSysIfT*>(sys));
  }
  if (m_providerMgr) m_providerMgr->stop();
  return 0;
}

int MotionCollisionAvoidanceCmp::deinit() {
  CA_TRACE_MSG("Deinit bundle %s", m_bundleName.c_str());
  // The manager's destructor does not touch the provider, so stop has to have run before this if
  // the provider is running.
  delete m_providerMgr;
  m_providerMgr = nullptr;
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

// The argument is ignored: whichever table is named, the holder is set to null.
void MotionCollisionAvoidanceCmp::removeMotionCmdIf(const MotionCmdIfT*) {
  CA_TRACE_MSG("remove MotionCmdIfT dependency");
  ExtDepMgr::getInstance().setMotionCmdIF(nullptr);
}

void MotionCollisionAvoidanceCmp::setMotionSysIf(const MotionSysIfT* table) {
  CA_TRACE_MSG("set MotionSysIfT dependency");
  if (table != nullptr) {
    // The slot is filled before the table is published, so code that gets the table from the
    // holder finds the guard function in place. A null table skips this and just clears the
    // holder.
    registerMovKernel(*const_cast<MotionSysIfT*>(table));
  }
  ExtDepMgr::getInstance().setMotionSysIF(table);
}

void MotionCollisionAvoidanceCmp::removeMotionSysIf(const MotionSysIfT*) {
  CA_TRACE_MSG("remove MotionSysIfT dependency");
  ExtDepMgr::getInstance().setMotionSysIF(nullptr);
}

IMotionCollisionAvoidanceCmpInternal* MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp() {
  return new MotionCollisionAvoidanceCmp();
}

void MotionCollisionAvoidanceCmp::setNewMotionCollisionAvoidanceCmpCreator(const Creator& creator) {
  // An empty creator restores the default one; calling an empty std::function would throw in
  // createAndRunMotionCollisionAvoidanceCmp.
  g_cmpCreator = creator ? creator : Creator(&MotionCollisionAvoidanceCmp::newMotionCollisionAvoidanceCmp);
}

IMotionCollisionAvoidanceCmpInternal* MotionCollisionAvoidanceCmp::createAndRunMotionCollisionAvoidanceCmp(
    comm::datalayer::IDataLayerFactory* factory) {
  std::lock_guard<core::InheritMutex> lock(g_motionCollisionAvoidanceCmpMutex);
  // A second call gets the component already there, and its factory argument is ignored.
  if (g_motionCollisionAvoidanceCmp != nullptr) return g_motionCollisionAvoidanceCmp;
  g_motionCollisionAvoidanceCmp = g_cmpCreator();
  if (g_motionCollisionAvoidanceCmp == nullptr) return nullptr;
  // Has to come before start: without a factory the provider manager's run has nothing to provide
  // and still reports success.
  g_motionCollisionAvoidanceCmp->setDataLayer(factory);
  if (g_motionCollisionAvoidanceCmp->init() != 0) {
    delete g_motionCollisionAvoidanceCmp;
    g_motionCollisionAvoidanceCmp = nullptr;
    return nullptr;
  }
  if (g_motionCollisionAvoidanceCmp->start() != 0) {
    // init has already created the provider manager and the component's destructor leaves it
    // alone, so deinit must delete it first.
    g_motionCollisionAvoidanceCmp->deinit();
    delete g_motionCollisionAvoidanceCmp;
    g_motionCollisionAvoidanceCmp = nullptr;
    return nullptr;
  }
  return g_motionCollisionAvoidanceCmp;
}

std::uint32_t MotionCollisionAvoidanceCmp::shutdownAndDeleteMotionCollisionAvoidanceCmp() {
  std::lock_guard<core::InheritMutex> lock(g_motionCollisionAvoidanceCmpMutex);
  // With no component there is nothing to do, so a repeated shutdown also returns 0.
  if (g_motionCollisionAvoidanceCmp != nullptr) {
    // stop must precede deinit, which deletes the manager that stop still needs; the pointer is
    // reset last, so a later create starts afresh.
    g_motionCollisionAvoidanceCmp->stop();
    g_motionCollisionAvoidanceCmp->deinit();
    delete g_motionCollisionAvoidanceCmp;
    g_motionCollisionAvoidanceCmp = nullptr;
  }
  return 0;
}

}  // namespace motion::collision_avoidance

// Plain C linkage for callers that look the function up by name; locking and failure handling are
// in the static member, and null means that nothing is running.
extern "C" motion::collision_avoidance::IMotionCollisionAvoidanceCmpInternal* createAndRunMotionCollisionAvoidanceCmp(
    comm::datalayer::IDataLayerFactory* factory) {
  return motion::collision_avoidance::MotionCollisionAvoidanceCmp::createAndRunMotionCollisionAvoidanceCmp(factory);
}

extern "C" std::uint32_t shutdownAndDeleteMotionCollisionAvoidanceCmp() {
  return motion::collision_avoidance::MotionCollisionAvoidanceCmp::shutdownAndDeleteMotionCollisionAvoidanceCmp();
}
