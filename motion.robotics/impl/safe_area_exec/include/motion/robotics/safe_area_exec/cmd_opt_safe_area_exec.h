#pragma once
// The command option "SafeAreaExec": switches monitoring of named safe zones
// and work areas during execution on and off for one kinematics. It only
// keeps the merged list of names; the job object does the monitoring.

#include <string>
#include <vector>

#include "motion/core/cmd/cmd_option.h"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IDiagCollector;
namespace job {
class IJobDataIDMgr;
}
}  // namespace motion::core

namespace motion::robotics {

class CmdOptSafeAreaExec : public motion::core::cmd::GenericCmdOption {
 public:
  using CmdResult = motion::core::cmd::CmdResult;
  using CmdOptPermType = motion::core::cmd::CmdOptPermType;

  static constexpr const char* NAME = "SafeAreaExec";
  static constexpr const char* SCHEMA = "kinCmdOptSafeAreaData.bfbs";
  static constexpr CmdResult OK = 0x00110000u;
  static constexpr CmdResult E_MISSING = 0xF0110004u;
  static constexpr CmdResult E_REGISTER_JOB = 0xF0110007u;
  static constexpr CmdResult E_CONTAINER = 0xF011000Eu;
  static constexpr CmdResult E_VALUE_TYPE = 0xF011000Fu;
  static constexpr CmdResult E_NO_VALUE = 0xF0110011u;
  static constexpr CmdResult E_INVALID_VALUES = 0xF011001Du;
  static constexpr CmdResult E_NOT_ACTIVE = 0xF011001Fu;
  static constexpr std::uint32_t DIAG_MAIN = 0x090F2037u;
  static constexpr std::uint32_t DETAIL_FLATBUFFER = 0x0C570101u;
  static constexpr std::uint32_t DETAIL_EMPTY = 0x0C5701B1u;
  static constexpr std::uint32_t DETAIL_GET_DATA = 0x0C5701B2u;
  static constexpr std::uint32_t DETAIL_ACTIVE_INVALID = 0x0C5701B0u;
  static constexpr std::uint32_t DETAIL_NOT_CONFIGURED = 0x0C550335u;

  ~CmdOptSafeAreaExec() override = default;

  static motion::core::cmd::CmdTypeID getCmdId();
  static CmdResult registerCmdOption(const motion::core::IMotionExt& ext, const std::string& schemaFolder);
  static CmdResult unregisterCmdOption(const motion::core::IMotionExt& ext);
  static void registerSafeAreaExecDataTypes(motion::core::job::IJobDataIDMgr& mgr);
  static CmdResult onCreate(motion::core::cmd::GenericCmdOption*& option, std::string& error);
  static CmdResult onMarshall(const comm::datalayer::Variant* value, motion::core::IContainer*& data,
                              CmdOptPermType& perm, motion::core::IDiagCollector& diag);
  // Stacking: names of a setting other than PermOff are appended once, those
  // of a PermOff removed.
  static void getResultingSafeAreas(CmdOptPermType perm, const std::vector<std::string>& add,
                                    std::vector<std::string>& list);
  static CmdResult checkCmdOptValues(const SafeAreaExecList* data, motion::core::IObj& obj,
                                     const motion::core::dia::CmdSourceInfo& source);
  // The C entry of the kinematics option table: switches the option with one
  // safe-area name for kinName through the kernel's generic option call.
  static std::uint32_t kinSafeAreaExecCmdOpt(void* handle, const motion::core::dia::CmdSourceInfo& source,
                                             CmdOptPermType perm, const char* kinName, const char* safeArea);
  static motion::core::job::IJobObject* createJobObj(motion::core::IObjFactory* factory,
                                                     const motion::core::IContainer* data);

  CmdResult prepareStackableCmdOption(motion::core::IObj* obj, const motion::core::cmd::ICmdOptHandler* handler,
                                      motion::core::IContainer*& data, CmdOptPermType& perm,
                                      const motion::core::dia::CmdSourceInfo& source) const override;
  CmdResult setParameter(const motion::core::IContainer* data, motion::core::IObjFactory& factory,
                         const motion::core::IObj& obj, motion::core::dia::IDia& dia) override;
  CmdResult getParameter(const motion::core::IContainer*& data) override;
  std::vector<motion::core::job::IJobObject*> createJobs(motion::core::IObjFactory* factory) const override;

 private:
  SafeAreaExecList m_data;
};

}  // namespace motion::robotics
