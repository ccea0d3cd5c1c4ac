/*
 * Puts the kernel's own ObjKin behind the object creator the tests use, and gives it axes and
 * commands. A creator function builds and initialises the object, while requests for axes go on to
 * the creator passed in. The command functions all end in one queueing routine, which optionally
 * publishes geometry data in a job data handler and then hands a test command to the kinematics.
 * Command and handler are tied by raw pointers, so the job data sit in a static container that
 * outlives each call.
 */
#include "state_kin_seam.h"

#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include <deque>
#include <memory>

#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"
#include "../../mov.kernel/tests/obj_creator_fns.h"
#include "test_axs_cmd.h"

namespace nodes_test {

using namespace motion::core;

namespace {
// The kernel's kinematics as the boot meets it in these tests: consistent,
// reset and ready at once, so that the state a test set stays.
class StateKin : public ObjKin {
 public:
  using ObjKin::ObjKin;
  bool checkConsistency() override { return false; }
  bool kinStopped() override { return true; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }
};
}  // namespace

std::shared_ptr<motion::core::testing::IMotionObjCreator> realKinematics(
    std::shared_ptr<motion::core::testing::IMotionObjCreator> rest) {
  return std::make_shared<systest::FnObjCreator>(
      systest::AxisFn{},
      [](ISystem* sys, const char* name) -> IObj* {
        auto* kin = new StateKin(name, sys->getStateMachine(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // The object is initialised before it leaves the creator, so nobody meets a kinematics
        // that was only constructed.
        kin->init({}, nullptr, nullptr, nullptr);
        return kin;
      },
      std::move(rest));
}

namespace {

// Only the pose information is asked of it.
class FakeGeometry : public job::IGeometryRead {
 public:
  explicit FakeGeometry(const cmd::KinPoseInfo& info) : m_info(info) {}
  job::JobResult getGeoKinPoseFromIpoParam(double, cmd::KinPose&, job::PathReference) override { return 0; }
  job::JobResult getGeoKinPoseStart(cmd::KinPose&) const override { return 0; }
  job::JobResult getGeoKinPoseEnd(cmd::KinPose&) const override { return 0; }
  job::JobResult getGeoDerivFromIpoParam(double, cmd::KinPose&, job::DerivOrder, job::PathReference) override {
    return 0;
  }
  job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double, job::KinPoseAndDerivs&, job::DerivOrder,
                                                    job::PathReference) override {
    return 0;
  }
  job::JobResult getGeoPathLength(double&) override { return 0; }
  job::JobResult getGeoIpoLength(double&) override { return 0; }
  job::JobResult getGeoPosPathLength(double&) override { return 0; }
  job::JobResult getGeoOriPathLength(double&) override { return 0; }
  job::JobResult getGeoAddAxesPathLength(double&) override { return 0; }
  std::uint32_t getGeoPosPathType() const override { return 0; }
  std::uint32_t getGeoOriPathType() const override { return 0; }
  std::uint32_t getGeoAddAxesPathType() const override { return 0; }
  // The one answer with content: it returns the record given to the constructor, while the other
  // getters report 0 or a fixed factor.
  cmd::KinPoseInfo getKinPoseInfo() const override { return m_info; }
  double getRotToLinFactor() const override { return 1.0; }
  job::JobResult getFlagPosMove(bool&) override { return 0; }
  job::JobResult getFlagOriMove(bool&) override { return 0; }
  job::JobResult getFlagAddAxesMove(bool&) override { return 0; }

 private:
  cmd::KinPoseInfo m_info;
};

using GeometryJD = job::JobNamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>;

// Live as long as the test process: the commands keep pointers to them.
struct KinJobData {
  job::JobDataHandler handler;
  std::unique_ptr<FakeGeometry> geometry;
  std::unique_ptr<GeometryJD> datum;
};
// A deque, because emplace_back leaves references to existing elements valid. A vector would move
// its elements when it grows, and the `jdh` pointers of commands queued earlier would dangle.
std::deque<KinJobData>& jobData() {
  static std::deque<KinJobData> all;
  return all;
}

}  // namespace

namespace {
// Returns 0 when the object is no ObjKin, when publishing fails or when the kernel refuses the
// command. With `info` the datum points to a geometry, with `emptyDatum` alone it holds a null
// geometry pointer, and with neither no datum is published at all.
std::uint64_t queueKinCommand(IObj* kin, const cmd::KinPoseInfo* info, int cycles, bool emptyDatum = false) {
  auto* k = dynamic_cast<ObjKin*>(kin);
  if (k == nullptr) return 0;
  KinJobData& data = jobData().emplace_back();
  if (info != nullptr || emptyDatum) {
    if (info != nullptr) data.geometry = std::make_unique<FakeGeometry>(*info);
    data.datum = std::make_unique<GeometryJD>(data.geometry.get());
    if (isMotionFailure(data.handler.registerPublish(GeometryJD::getMyID(), &job::SectionNameList::g_cmdData, "test",
                                                     data.datum.get()))) {
      return 0;
    }
  }
  auto* command = new kernel_test::TestKinCmd(2, true);
  command->cycles = cycles;
  // The command gets the address of the handler inside the stored element, not of a local one,
  // since it runs long after this function has returned.
  command->jdh = &data.handler;
  dia::CmdSourceInfo source{};
  source.type = dia::CmdSourceType::DATALAYER;
  source.name = "test";
  std::uint64_t id = 0;
  if (k->addCommand(source, static_cast<cmd::ICmd*>(command), id) != OBJ_OK) return 0;
  return id;
}
}  // namespace

std::uint64_t addKinCommand(IObj* kin, int geometryCoordSys, int cycles) {
  // A negative code means no geometry datum; 0 is already a code that gets published.
  if (geometryCoordSys < 0) return queueKinCommand(kin, nullptr, cycles);
  cmd::KinPoseInfo info;
  info.axisInfo[0] = static_cast<cmd::AxisInfo>(1);
  info.axisInfo[1] = static_cast<cmd::AxisInfo>(2);
  info.axisInfo[2] = static_cast<cmd::AxisInfo>(9);
  info.posCap = static_cast<cmd::PosCap>(7);
  info.oriCap = static_cast<cmd::OriCap>(1);
  info.coordSys = static_cast<cmd::CoordSys>(geometryCoordSys);
  return queueKinCommand(kin, &info, cycles);
}

std::uint64_t addKinCommand(IObj* kin, const cmd::KinPoseInfo& info) { return queueKinCommand(kin, &info, 1000); }

std::uint64_t addKinCommandWithEmptyGeometryDatum(IObj* kin, int cycles) {
  return queueKinCommand(kin, nullptr, cycles, true);
}

// Gives axis i the meaning i, so the order of the vector decides the slots. Each axis is first
// entered in the configuration by name and then coupled to its master. The first failure returns
// false and leaves the axes before it assigned; an empty vector succeeds.
bool assignKinAxes(IObj* kin, const std::vector<IObj*>& axes) {
  auto* k = dynamic_cast<ObjKin*>(kin);
  if (k == nullptr) return false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    auto* a = dynamic_cast<ObjAxs*>(axes[i]);
    if (a == nullptr || !k->getKinCfg()->addKinAxs(a->getDiagnosis()->getObjName(), static_cast<cfg::KinAxsMeaning>(i), 0)) return false;
    // The top bit of the result marks a failure, so other non-zero results still count as success.
    if ((a->addToKinMaster(k, a->getDiagnosis()->getObjName(), k->getDiagnosis()->getObjName(), true) & 0x80000000u) != 0) return false;
  }
  return true;
}

}  // namespace nodes_test
