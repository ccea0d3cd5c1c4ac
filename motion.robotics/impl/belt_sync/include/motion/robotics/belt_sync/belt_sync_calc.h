#pragma once
// The calculation behind one belt-sync job object: prepares the command
// against the belt (dynamics split, coordinate systems, start plane), then
// every cycle advances the state machines, evaluates the compensation ways,
// adds the offset to the interpolated pose, checks the synchronisation area,
// runs the error reaction and tells whether the command may finish. Used
// from the kinematics' preparation and real-time cycle; no locking.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/data/kin_data_types.h"
#include "motion/core/job/i_job_object.h"
#include "motion/robotics/belt_sync/belt_sync_coord_sys.h"
#include "motion/robotics/belt_sync/belt_sync_statemachine.h"
#include "motion/robotics/belt_sync/belt_sync_way_calc.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"

namespace motion::core {
class IObj;
class IObjFactory;
namespace cfg {
class KinBeltSyncCfg;
class KinBeltSyncErrorCfg;
}  // namespace cfg
namespace data {
class IAxsData;
class IKinData;
}  // namespace data
namespace ipo {
class TrajSVAJ7Ph;
}
namespace job {
class IGeometryReadWrite;
struct KinProgAttributesRecord;
}  // namespace job
namespace modulo {
class ModuloT;
}
namespace spline {
class PolynomialD5;
}
}  // namespace motion::core

namespace motion::robotics {

inline constexpr double BELT_VALUE_PERIOD = 10000.0;

// What passes from one command to the next rides in the kinematics' belt
// record: the belt value of the last synchronisation in its float, the
// distance of the target to the start plane and the belt value at the first
// target position bit for bit in its first and third 64-bit values, which a
// kinematics reset clears together with the states; the second stays unused.
inline double beltRecordDistToStartPlane(const core::data::BeltSyncData& rec) {
  return std::bit_cast<double>(rec.values[0]);
}
inline void setBeltRecordDistToStartPlane(core::data::BeltSyncData& rec, double dist) {
  rec.values[0] = std::bit_cast<std::uint64_t>(dist);
}
inline double beltRecordFirstTarget(const core::data::BeltSyncData& rec) {
  return std::bit_cast<double>(rec.values[2]);
}
inline void setBeltRecordFirstTarget(core::data::BeltSyncData& rec, double beltValue) {
  rec.values[2] = std::bit_cast<std::uint64_t>(beltValue);
}

inline constexpr std::uint32_t JOB_NOT_FINISHED = 0x00001408u;
inline constexpr std::uint32_t JOB_E_NULL = 0xF0000008u;
inline constexpr std::uint32_t JOB_E_PHASES = 0xF000000Du;
inline constexpr std::uint32_t JOB_E_DATA = 0xF0000016u;

class BeltSyncCalc {
 public:
  static constexpr std::uint32_t DIAG_MAIN = 0x090F2036u;
  static constexpr std::uint32_t DETAIL_END_PLANE_BELOW_SYNC = 0x0C550420u;
  static constexpr std::uint32_t DETAIL_SYNC_LENGTH = 0x0C550421u;
  static constexpr std::uint32_t DETAIL_END_PLANE = 0x0C550422u;
  static constexpr std::uint32_t DETAIL_START_PLANE = 0x0C550423u;
  // The velocity stop condition that holds the path until the start plane.
  static constexpr std::uint64_t STOP_BELT_SYNC_WAIT_FOR_START = 2;

  BeltSyncCalc();
  virtual ~BeltSyncCalc();
  BeltSyncCalc(const BeltSyncCalc&) = delete;
  BeltSyncCalc& operator=(const BeltSyncCalc&) = delete;

  virtual std::uint32_t initData(const OptionBeltSyncT* option, const motion::core::data::IAxsData* beltAxsData,
                                 double convFactor, motion::core::IObj* kin, motion::core::job::IGeometryReadWrite* geo,
                                 motion::core::cmd::ICmd* cmd, const motion::core::cmd::DynamicLimitsT& limits,
                                 motion::core::job::OptMetaInfo meta, const double* totalTimeMin, double& factor,
                                 const motion::core::job::KinProgAttributesRecord* attributes);
  virtual std::uint32_t adaptEndPose();
  virtual std::uint32_t preProcessBeltSync();
  virtual std::uint32_t executeBeltSync(const motion::core::cmd::KinPose& pose, motion::core::cmd::KinPose& outPose,
                                        const double& vel, double& outVel, double s);
  virtual std::uint32_t finalProcessBeltSync();
  virtual std::uint32_t bwdTrafoPCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                    const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual std::uint32_t fwdTrafoPCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                    const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual std::uint32_t bwdTrafoCCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                    const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual std::uint32_t fwdTrafoCCS(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                    const motion::core::cmd::KinCapabilitiesT& caps) const;
  virtual BeltSyncResult addMovements(motion::core::cmd::KinPose& outPose, const double& vel, double& outVel);
  virtual BeltSyncResult calcCompensation(double s, const motion::core::cmd::KinPose& pose);

  BeltSyncResult determineDynamicLimits(const motion::core::cmd::DynamicLimitsT& limits, double& velPath,
                                        double& accPath, double& jrkPath, double& accComp, double& jrkComp,
                                        double& factor);
  bool checkAndSetSyncLengthAndEndPlaneValue();
  BeltSyncResult initRetract(const motion::core::IObjFactory* factory);
  BeltSyncResult prepareRetractMovement(motion::core::cmd::KinPose pose);
  BeltSyncResult retractMovement(motion::core::cmd::KinPose pose);
  BeltSyncResult handleRetract(motion::core::cmd::KinPose pose);
  bool allErrorReactionsDone() const;
  bool allCompensationsDone() const;
  std::uint32_t beltSyncResultToJobResult(std::uint32_t result);
  void traceBeltSyncData() const;

 private:
  // The belt way from b to a: the shortest difference modulo 10000.
  [[gnu::visibility("hidden")]] double beltWay(double a, double b) const;
  BeltSyncResult initExecution();
  BeltSyncResult checkStatemachineAndPrepareComp(double v, const motion::core::cmd::KinPose& pose);
  bool checkSyncLength(BeltSyncExecStateMachine state, double x);
  bool checkEndPlane(double x);
  bool checkStartPlaneNegDir(BeltSyncExecStateMachine state, double x);
  void sendDiag(std::uint32_t detail, const char* function, int line, const char* fmt, ...) const
      __attribute__((format(printf, 5, 6)));
  [[gnu::visibility("hidden")]] void raiseErrLevel() const;
  [[gnu::visibility("hidden")]] void setWaitForStart(bool set) const;
  [[gnu::visibility("hidden")]] void storeBeltSyncData();
  [[gnu::visibility("hidden")]] void reloadStates();
  [[gnu::visibility("hidden")]] double beltVel() const;
  std::uint64_t cmdId() const;
  [[gnu::visibility("hidden")]] std::uint64_t cmdSubId() const;

  motion::core::IObj* m_obj = nullptr;
  motion::core::cmd::ICmd* m_cmd = nullptr;
  motion::core::job::IGeometryReadWrite* m_geo = nullptr;
  std::string beltName;
  double beltValue = 0.0;
  std::string prevBeltName;
  double prevBeltValue = 0.0;
  motion::core::job::OptMetaInfo cmdOptMeta = motion::core::job::OPT_META_PERM_FIRST_CMD;
  const motion::core::data::IAxsData* beltAxsData = nullptr;
  const motion::core::data::IAxsData* prevBeltAxsData = nullptr;
  motion::core::data::IKinData* m_kinData = nullptr;
  // The kinematics hands its record out by value: the working copy, read
  // at preparation and at the first cycle, written back on every change.
  motion::core::data::BeltSyncData m_bsData;
  std::int32_t m_storedState = -1;
  std::int32_t m_storedErrState = -1;
  const motion::core::cfg::KinBeltSyncCfg* m_cfg = nullptr;
  bool initializeExecData = true;
  double wayDeSync = 0.0;
  std::array<double, 3> m_wayAllCompPose{0.0, 0.0, 0.0};
  std::shared_ptr<BeltSyncStatemachine> m_stm;
  std::shared_ptr<BeltSyncWayCalc> m_wayCalc;
  std::shared_ptr<BeltSyncCoordSys> m_coordSys;
  double syncLength = 0.0;
  double distToEndPlane = 0.0;
  double cycleTime = 0.0;
  double currentTime = 0.0;
  double currentTimeDecouple = 0.0;
  double currentTimeErr = 0.0;
  double beltValConvFactor = 1.0;
  double wayIpoRel = 0.0;
  bool ipoEndReached = false;
  double beltValueStartPlane = 0.0;
  double beltValueFirstTargetPosition = 0.0;
  double beltValueFirstTargetPositionPrev = 0.0;
  bool syncLengthDiagSent = false;
  bool endPlaneDiagSent = false;
  bool startPlaneDiagSent = false;
  // Error reaction.
  std::unique_ptr<motion::core::ipo::TrajSVAJ7Ph> m_retractProfile;
  const motion::core::cfg::KinBeltSyncErrorCfg* m_errCfg = nullptr;
  std::uint32_t errorTypeCfg = 0;
  std::array<double, 3> retractDir{0.0, 0.0, 0.0};
  double retractVel = 0.1;
  double retractAcc = 2.0;
  double retractDec = 2.0;
  double retractJrkAcc = 0.0;
  double retractJrkDec = 0.0;
  double retractJrkAccCfg = 0.0;
  double retractJrkDecCfg = 0.0;
  double PlaneAbsValue = 0.0;
  double LengthOrig = 0.0;
  double TimeAbs = 0.0;
  double TimeDone = 0.0;
  double WayDoneOrig = 0.0;
  double WayDoneScaled = 0.0;
  std::uint8_t retractCoordIndex = 0;
  std::uint32_t retractState = 0;
  bool isErrStateActive_ = false;
  bool noPathMotion = false;
  bool wayIpoRelPolyInit = false;
  std::unique_ptr<motion::core::spline::PolynomialD5> wayIpoRelPoly;
  const motion::core::IObjFactory* m_factory = nullptr;
  double ipoLength = 0.0;
  bool startPlanePassed = false;
  const motion::core::modulo::ModuloT* m_modulo = nullptr;
  const motion::core::job::KinProgAttributesRecord* m_attributes = nullptr;
};

}  // namespace motion::robotics
