#pragma once
// The command option "BeltSync": names the belt axis a kinematics follows
// and the belt value. It only holds the data; the job object and the
// belt-sync calculation do the motion work.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/named_type.h"
#include "motion/core/object_type.h"
#include "motion/robotics/belt_sync/belt_sync_types.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IDiagCollector;
namespace cfg {
struct AffCrdTrafoSet;
}
namespace job {
class IJobDataIDMgr;
}
}  // namespace motion::core

namespace motion::robotics {

struct OptionBeltSyncT {
  std::string beltName;
  double beltValue = 0.0;
  OptionBeltSyncCS beltCs;
  OptionBeltSyncCS cameraCs;
};
struct OptBeltSync___t {};

}  // namespace motion::robotics

MOTION_TYPE_NAME(motion::robotics::OptionBeltSyncT);
MOTION_TYPE_NAME(motion::robotics::OptBeltSync___t);

namespace motion::robotics {

using OptBeltSync = motion::core::job::JobNamedType<OptionBeltSyncT, OptBeltSync___t>;

class CmdOptionBeltSync : public motion::core::cmd::GenericCmdOption {
 public:
  using CmdResult = motion::core::cmd::CmdResult;
  using CmdOptPermType = motion::core::cmd::CmdOptPermType;

  static constexpr const char* NAME = "BeltSync";
  static constexpr const char* SCHEMA = "cmdOptionBeltSync.bfbs";
  static constexpr const char* JOB_ID = "motion::core::job::JobObjBeltSync";
  static constexpr const char* DATA_NAME = "::motion::robotics::OptBeltSync";
  static constexpr CmdResult OK = 0x00110000u;
  static constexpr CmdResult E_NOK = 0xF0110004u;
  static constexpr CmdResult E_JOB_REGISTER = 0xF0110007u;
  static constexpr CmdResult E_WRONG_DATA_ID = 0xF011000Eu;
  static constexpr CmdResult E_PARAM_ERR_ID = 0xF011000Fu;
  static constexpr CmdResult E_INVALID_POINTER = 0xF0110011u;
  static constexpr CmdResult E_INVALID_PARAMS = 0xF011001Du;
  static constexpr CmdResult E_OPTION_NOT_ACTIVE = 0xF011001Fu;
  static constexpr std::uint32_t E_NULL_HANDLE = 0xF010000Cu;
  static constexpr std::uint32_t DIAG_MAIN = 0x090F2036u;
  static constexpr std::uint32_t DETAIL_NO_AXIS = 0x0C560201u;
  static constexpr std::uint32_t DETAIL_NOT_BELT = 0x0C570170u;
  static constexpr std::uint32_t DETAIL_VALUE = 0x0C5701B1u;
  static constexpr std::uint32_t DETAIL_CS_SET = 0x0C5502E0u;
  static constexpr std::uint32_t DETAIL_PCS_ACTIVE = 0x0C5502E1u;

  ~CmdOptionBeltSync() override = default;

  static motion::core::cmd::CmdTypeID getCmdId();
  static CmdResult registerCmdOption(const motion::core::IMotionExt& ext, const std::string& schemaFolder);
  static CmdResult unregisterCmdOption(const motion::core::IMotionExt& ext);
  static CmdResult onCreate(motion::core::cmd::GenericCmdOption*& option, std::string& error);
  static CmdResult onMarshall(const comm::datalayer::Variant* value, motion::core::IContainer*& data,
                              CmdOptPermType& perm, motion::core::IDiagCollector& diag);
  // The C entry of the kinematics option table: switches the option for
  // kinName on or off through the kernel's generic option call.
  static std::uint32_t kinBeltSync(void* handle, const motion::core::dia::CmdSourceInfo& source,
                                   CmdOptPermType perm, const char* kinName, const char* beltName, double beltValue);
  static CmdResult checkBeltCmdOptValues(OptionBeltSyncT& data, const motion::core::IObj* kin,
                                         motion::core::dia::IDia* dia);
  // Translation and quaternion (x, y, z, w) of a set; its rotation is Z-Y-Z
  // in degrees.
  static void convertSetToQuaternions(const motion::core::cfg::AffCrdTrafoSet& set, std::array<double, 3>& translation,
                                      std::array<double, 4>& quaternion);
  static motion::core::cmd::OriCap determineRotCapabilities(const std::array<double, 4>& q);
  // The belt system from the belt axis' default set, moved to the start
  // plane; the camera system from the kinematics' camera set of the belt.
  CmdResult setParaBeltCoord(const motion::core::IObj* kin, motion::core::dia::IDia* dia);
  CmdResult setParaCamCoord(const motion::core::IObj* kin, motion::core::dia::IDia* dia);
  void calcBeltCoordSys(const motion::core::IObj* kin, OptionBeltSyncCS& cs) const;

  CmdResult setParameter(const motion::core::IContainer* data, motion::core::IObjFactory& factory,
                         const motion::core::IObj& obj, motion::core::dia::IDia& dia) override;
  CmdResult getParameter(const motion::core::IContainer*& data) override;
  std::vector<motion::core::job::IJobObject*> createJobs(motion::core::IObjFactory* factory) const override;
  std::uint32_t getCmdOptExitStrategy() override { return 1; }

  motion::core::job::IJobObject* createJobObj(motion::core::IObjFactory* factory, const motion::core::IContainer* data) const;

 private:
  OptBeltSync m_data;
};

}  // namespace motion::robotics
