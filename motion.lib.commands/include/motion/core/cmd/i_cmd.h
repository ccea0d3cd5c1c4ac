#pragma once
// Commands, their frames, buffers, option handlers and factories as the
// kernel calls them. The command library implements them; only the
// operations the kernel uses stand here.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class IObjAxs;
namespace job {
class IJobDataHandler;
class IJobObject;
}  // namespace job
}  // namespace motion::core

namespace motion::core::cmd {

using CmdResult = MotionResult;

class ICmdFrame;
class IContainer;

namespace axs {
class IAxsCmd;
}
namespace kin {
class IKinCmd;
}

class ICmd {
 public:
  virtual ~ICmd() = default;
  virtual CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                                 bool buffered) = 0;
  virtual CmdResult mayBeDeleted() const = 0;
  virtual ICmdFrame* getFrame() = 0;
  virtual void setFrame(ICmdFrame* frame) = 0;
  virtual std::uint32_t getPrepLevel() const = 0;
  virtual job::IJobDataHandler* getJobDataHandler() = 0;
  virtual job::IJobObject* getJobObjectWithIndex(const std::string& name, std::uint32_t index) = 0;
  virtual std::string getCmdOptString() const = 0;
  virtual bool isBuffered() const = 0;
  virtual const char* getCmdName() const = 0;
  virtual axs::IAxsCmd* toIAxsCmd() = 0;
  virtual kin::IKinCmd* toIKinCmd() = 0;
};

class ICmdFrame {
 public:
  virtual ~ICmdFrame() = default;
  virtual ICmd* getCommand() = 0;
  virtual std::uint64_t getId() const = 0;
  virtual ICmdFrame* getNext() = 0;  // the older neighbour
  virtual ICmdFrame* getPrev() = 0;  // the newer neighbour
  virtual dia::CmdSourceInfoInternal getSourceInfo() const = 0;
  virtual CmdState getCmdState() const = 0;
  virtual bool getCmdFrameFlag(std::uint32_t flag) const = 0;
};

class ICmdBuffer {
 public:
  virtual ~ICmdBuffer() = default;
  virtual CmdResult init(std::uint32_t executedFramesKept) = 0;
  virtual CmdResult addCommandToPreparation(ICmd* cmd) = 0;
  virtual ICmdFrame* getNewestPrepCmd() = 0;
  virtual std::uint64_t getCmdCntInPrepBuffer() const = 0;
};

class ICmdOption {
 public:
  virtual ~ICmdOption() = default;
  virtual CmdResult setDuration(CmdOptPermType permanence) = 0;
  virtual CmdResult setParameter(const IContainer* data, IObj* obj, dia::IDia* dia) = 0;
};

class ICmdOptHandler {
 public:
  virtual ~ICmdOptHandler() = default;
  virtual CmdResult insertOption(const std::string& name, ICmdOption* option) = 0;
  virtual CmdResult removeOption(const std::string& name) = 0;
  virtual CmdResult getDataOfOption(const std::string& name, const IContainer*& data) = 0;
  virtual void increaseCOSVersion(kin::CmdTargetCOS cos) = 0;
  virtual std::string getCmdOptString() const = 0;
};

class IGenericCmdFactory {
 public:
  virtual ~IGenericCmdFactory() = default;
  virtual CmdResult createCmd(const CmdTypeID& type, IObj* obj, bool buffered, ICmd*& cmd, std::string& error) = 0;
  virtual void deleteCmd(ICmd* cmd) = 0;
  virtual std::vector<CmdTypeID> getAllCmdsByBufferedType(std::uint32_t kind) const = 0;
};

class IGenericCmdOptionFactory {
 public:
  virtual ~IGenericCmdOptionFactory() = default;
  virtual CmdResult createCmdOption(const CmdTypeID& type, ICmdOption*& option, std::string& error) = 0;
};

namespace axs {
class IAxsCmd {
 public:
  virtual ~IAxsCmd() = default;
  virtual ICmd* toICmd() = 0;
  virtual std::uint32_t getCmdType() const = 0;
  virtual bool deviceHasToFollow() const = 0;
};
}  // namespace axs

namespace kin {
class IKinCmd {
 public:
  virtual ~IKinCmd() = default;
  virtual ICmd* toICmd() = 0;
  virtual std::uint32_t getCmdType() const = 0;
  // The command's transformation job lists: forward from axis towards
  // Cartesian coordinates, backward the other way; negative on failure.
  virtual CmdResult runFwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) = 0;
  virtual CmdResult runBwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) = 0;
};
}  // namespace kin

}  // namespace motion::core::cmd
