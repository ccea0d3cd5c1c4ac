#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/state/obj_stm_kin.h"

namespace motion::core::joint_trafo {
class IJointTrafo;
}

namespace motion::core::ipo {
// Who asks for a brake limit: 0 abort, 1 interrupt; 2 the effective one.
enum IVAJBrakeLimitSelector : std::uint32_t {
  BRAKE_LIMIT_ABORT = 0,
  BRAKE_LIMIT_INTERRUPT = 1,
  BRAKE_LIMIT_EFFECTIVE = 2,
};
}  // namespace motion::core::ipo

namespace motion::core::statemachine {
// The group state is the state machine's own type; these names are the
// kinematics data's shorthand for it.
inline constexpr PlcOpenStateGroup GROUP_DISABLED = PlcOpenStateGroup::DISABLED;
inline constexpr PlcOpenStateGroup GROUP_STANDBY = PlcOpenStateGroup::STANDBY;
inline constexpr PlcOpenStateGroup GROUP_MOVING = PlcOpenStateGroup::MOVING;
inline constexpr PlcOpenStateGroup GROUP_STOPPING = PlcOpenStateGroup::STOPPING;
inline constexpr PlcOpenStateGroup GROUP_ERRORSTOP = PlcOpenStateGroup::ERRORSTOP;
inline constexpr PlcOpenStateGroup GROUP_OUTDATED = PlcOpenStateGroup::OUTDATED;
}  // namespace motion::core::statemachine

namespace motion::core::data {

using KinCoords = std::array<double, 16>;

struct IpoKinDataT {
  KinCoords pos{};
  KinCoords mcs{};
  KinCoords wcs{};
  KinCoords pcs{};
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
};

struct ActualKinDataT {
  KinCoords pos{};
  double vel = 0.0;
  double acc = 0.0;
  double jrk = 0.0;
};

struct ActiveKinCmdDataT {
  KinCoords pos{};
  cmd::DynamicLimitsT limits;
  cmd::kin::CmdTargetCOS cos = cmd::kin::CmdTargetCOS::PCS;
};

struct IpoKinAdditionalDataT {
  double distFromStart = 0.0;
  double distToTarget = 0.0;
  double timeFromStart = 0.0;
  double timeToTarget = 0.0;
};

struct ActiveJointTrafoDataT {
  std::shared_ptr<joint_trafo::IJointTrafo> trafo[3];  // by type: base, orientation, additional
};

// States of a kinematics' belt synchronisation, kept in BeltSyncData
// across commands; the robotics library drives them.
enum BeltSyncExecStateMachine : std::int32_t {
  DESYNCHRONIZED = 0,
  WAIT_FOR_START_PLANE_PASSED = 1,
  SYNCHRONIZING = 2,
  SYNCHRONIZED = 3,
  DESYNCHRONIZING = 4,
  DECOUPLING = 5,
  DECOUPLED = 6,
  RESYNC_FROM_DECOUPLED = 7,
  RESYNC_FROM_DECOUPLING = 8,
};

enum BeltSyncErrStateMachine : std::int32_t {
  NO_ERROR_STATE = 0,
  ERR_DESYNC = 1,
  ERR_RETRACT = 2,
  ERR_RETRACT_AND_DESYNC_SIM = 3,
  ERR_DESYNCHRONIZED = 4,
};

struct BeltSyncData {
  std::int32_t state = 0;
  std::int32_t errorState = 0;
  std::string name;
  // The kernel stores, copies and resets these; the belt synchronisation
  // gives them their meaning.
  std::uint64_t values[3] = {};
  double value = 0.0;
};

// The joint-transformation data of a kinematics (kin_joint_trafo_data.h).
class KinJointTrafoData;

}  // namespace motion::core::data
