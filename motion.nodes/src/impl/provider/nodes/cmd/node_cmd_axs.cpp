/*
 * Turns requests on the axis command nodes into calls of the kernel's motion command interface.
 * Each onCreate keeps the parameters in locals and passes two lambdas to axisCreate, one that
 * unpacks the request into those locals and one that issues the command with them. axisCreate runs
 * them in that order and only after the node's init has passed, then reports the result and
 * command id through finish. onMetadata is a separate path that builds a type string and answers
 * with the metadata set in the constructor.
 */
#include "provider/nodes/cmd/node_cmd_axs.h"

#include "axsCmdAbortData_generated.h"
#include "axsCmdJogData_generated.h"
#include "axsCmdPosData_generated.h"
#include "axsCmdStopData_generated.h"
#include "axsCmdTrqData_generated.h"
#include "axsCmdVelData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {

// Covers only the position types. A jog type would fall to the default and leave the description
// without a type name.
const char* posTypeName(AxsCmdType type) {
  switch (type) {
    case AxsCmdType::PosAbs:
      return "PosAbs";
    case AxsCmdType::PosAdd:
      return "PosAdd";
    case AxsCmdType::PosRel:
      return "PosRel";
    default:
      return "";
  }
}

// Runs in each constructor, so the metadata is complete before the first request can reach the
// node.
void setMeta(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// The create path shared by every axis node: name check and interfaces,
// then the parameters, then the kernel call and the answer.
template <typename Unpack, typename Call>
void axisCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                Unpack&& unpack, Call&& call) {
  // A failed init ends the request before the data is looked at, so with a wrong address and wrong
  // data it is the address that counts. The command interface is used only in call, which lies
  // behind this check.
  if (!node.init(&ProviderHelper::getAxisName, address, callback)) return;
  // The kernel is never called with half-read parameters: when unpack returns false, neither call
  // nor finish runs.
  if (!unpack()) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  // Filled by the kernel call through a reference; it stays 0 if the call doesn't set it.
  std::uint64_t id = 0;
  const MotionResult result = call(name, id);
  // Reached for a refused command as well as an accepted one, because the result is passed on
  // without a test here.
  node.finish(result, callback, id, name, ObjectType::Axis, {});
}

}  // namespace

// power

NodeCmdAxsPower::NodeCmdAxsPower(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis power", "");
}

// Expects a bare bool and not a flatbuffers table, so it checks the variant itself instead of
// using readTable. On failure the caller's on keeps its value.
bool NodeCmdAxsPower::unpackData(const Variant* data, const ResponseCallback& callback, bool& on) {
  // Asked before data is dereferenced for its type below.
  if (noValue(data)) {
    sendParamError(callback, "no data provided, expected bool");
    return false;
  }
  // No conversion is tried: an integer 1 is refused just like a text.
  if (data->getType() != dl::VariantType::BOOL8) {
    sendParamError(callback, "type of data not bool");
    return false;
  }
  // Any nonzero word counts as true, so the result is a proper bool whatever bit pattern arrived.
  on = data->getValueWord() != 0;
  return true;
}

void NodeCmdAxsPower::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  bool on = false;
  // Both lambdas capture locals by reference. That works because axisCreate runs them before it
  // returns; they must not be stored for later.
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, on); },
      [&](const std::string& name, std::uint64_t& id) {
        // Set inside the call lambda, so the source changes only for requests that passed the
        // checks, and before m_cmdSource goes to the kernel.
        setSource(address);
        return motionCmd()->axsPowerCmd(m_cmdSource, name.c_str(), on, id);
      });
}

void NodeCmdAxsPower::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  // Names BOOL8 as the type, which must stay in step with the check in unpackData. If no type
  // string can be built, answerMetadata is skipped.
  if (!createBasicTypeString(address, dl::VariantType::BOOL8, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// pos-abs, pos-add, pos-rel

NodeCmdAxsPosition::NodeCmdAxsPosition(IProviderMgr* providerMgr, AxsCmdType type)
    : NodeCmdBase(providerMgr), m_type(type), m_description(std::string("cmd axis position: ") + posTypeName(type)) {
  // m_description is a member and already built when this body runs; for PosAdd it reads "cmd axis
  // position: PosAdd".
  setMeta(m_metaDataInfo, m_description.c_str(), "axsCmdPosData.bfbs");
}

// The required limits are checked before the first output is written, so a failure leaves the
// caller's values as they were. posDir isn't range checked: a byte of -1 goes on as 4294967295,
// and judging it is left to the kernel.
bool NodeCmdAxsPosition::unpackData(const Variant* data, const ResponseCallback& callback, double& pos,
                                    bool& buffered, cmd::DynamicLimitsT& lim, cmd::axs::CmdPosAbsDir& dir) {
  const auto* table = readTable<fbt::AxsCmdPosData>(data, callback);
  if (table == nullptr) return false;
  // The table accessor gives nullptr for an absent sub-table, so this test must come before
  // readDynLim gets it.
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  pos = table->pos();
  buffered = table->buffered();
  readDynLim(table->dynLim(), lim);
  // The byte goes on as the kernel's 32-bit rule, a negative one sign-extended.
  dir = static_cast<cmd::axs::CmdPosAbsDir>(static_cast<std::uint32_t>(static_cast<std::int32_t>(table->posDir())));
  return true;
}

void NodeCmdAxsPosition::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  // These starting values don't reach the kernel: unpackData overwrites position, buffering and
  // direction, or fails and ends the request.
  double pos = 0.0;
  bool buffered = true;
  cmd::DynamicLimitsT lim{};
  cmd::axs::CmdPosAbsDir dir = cmd::axs::CmdPosAbsDir::SHORTEST_WAY;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pos, buffered, lim, dir); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // The cast keeps the number and changes only the enum type: PosRel goes out as 3. One node
        // class can therefore serve all three position commands.
        return motionCmd()->axsPosCmdEx(m_cmdSource, name.c_str(), static_cast<cmd::axs::AxsCmdType>(m_type), pos,
                                        lim, dir, buffered, id);
      });
}

void NodeCmdAxsPosition::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  // The type string comes from the address and not from m_type. On failure the method returns
  // without calling answerMetadata.
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// velocity

NodeCmdAxsVelocity::NodeCmdAxsVelocity(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis velocity", "axsCmdVelData.bfbs");
}

// Limits are mandatory as for a position command, but the velocity and the two flags aren't tested
// for presence; an absent scalar reads as its schema default.
bool NodeCmdAxsVelocity::unpackData(const Variant* data, const ResponseCallback& callback, double& vel,
                                    bool& driveVelMode, bool& buffered, cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::AxsCmdVelData>(data, callback);
  if (table == nullptr) return false;
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  vel = table->targetVel();
  driveVelMode = table->driveVelMode();
  buffered = table->buffered();
  readDynLim(table->dynLim(), lim);
  return true;
}

// The flags lie next to each other as bools, driveVelMode before buffered, both in unpackData and
// in axsVelCmd. A swap would compile, so keep the order in both calls.
void NodeCmdAxsVelocity::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  double vel = 0.0;
  bool driveVelMode = false;
  bool buffered = true;
  cmd::DynamicLimitsT lim{};
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, vel, driveVelMode, buffered, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsVelCmd(m_cmdSource, name.c_str(), vel, lim, driveVelMode, buffered, id);
      });
}

void NodeCmdAxsVelocity::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// jog-cont, jog-incr

NodeCmdAxsJog::NodeCmdAxsJog(IProviderMgr* providerMgr, AxsCmdType type) : NodeCmdBase(providerMgr), m_type(type) {
  setMeta(m_metaDataInfo, "cmd axis jogging", "axsCmdJogData.bfbs");
}

// Needs both the direction text and the limits. The direction is checked first, so a request that
// lacks both is answered with "dir not provided" alone.
bool NodeCmdAxsJog::unpackData(const Variant* data, const ResponseCallback& callback, cmd::axs::CmdJogDir& dir,
                               double& incr, cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::AxsCmdJogData>(data, callback);
  if (table == nullptr) return false;
  if (table->dir() == nullptr) {
    sendParamError(callback, "dir not provided");
    return false;
  }
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  // Exactly "+" or "-"; anything else is direction 2, which the kernel refuses.
  const std::string text = table->dir()->str();
  using Dir = cmd::axs::CmdJogDir;
  // The comparison is exact: "+ " with a trailing blank gives NO_DIRECTION. Unpacking still
  // succeeds then, so the request goes on to the kernel.
  dir = text == "+" ? Dir::POSITIVE_DIRECTION : text == "-" ? Dir::NEGATIVE_DIRECTION : Dir::NO_DIRECTION;
  // Read for either jog type; which commands make use of the increment isn't decided here.
  incr = table->incr();
  readDynLim(table->dynLim(), lim);
  return true;
}

void NodeCmdAxsJog::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  cmd::axs::CmdJogDir dir = cmd::axs::CmdJogDir::NO_DIRECTION;
  double incr = 0.0;
  cmd::DynamicLimitsT lim{};
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, dir, incr, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // As with positions, the type goes over by number: JogRel arrives as 12.
        return motionCmd()->axsJogCmd(m_cmdSource, name.c_str(), static_cast<cmd::axs::AxsCmdType>(m_type), dir,
                                      incr, lim, id);
      });
}

void NodeCmdAxsJog::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// torque

NodeCmdAxsTorque::NodeCmdAxsTorque(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis torque", "axsCmdTrqData.bfbs");
}

// Takes the torque and its ramp as they stand, without a range or sign check; only the presence of
// the limits is tested.
bool NodeCmdAxsTorque::unpackData(const Variant* data, const ResponseCallback& callback, double& trq, double& ramp,
                                  cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::AxsCmdTrqData>(data, callback);
  if (table == nullptr) return false;
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  trq = table->targetTrq();
  ramp = table->trqRamp();
  readDynLim(table->dynLim(), lim);
  return true;
}

void NodeCmdAxsTorque::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  double trq = 0.0;
  double ramp = 0.0;
  cmd::DynamicLimitsT lim{};
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, trq, ramp, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // Torque and ramp are both doubles, so their order here is guarded by nothing but care.
        return motionCmd()->axsTorqueCmd(m_cmdSource, name.c_str(), trq, ramp, lim, id);
      });
}

void NodeCmdAxsTorque::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// stop

NodeCmdAxsStop::NodeCmdAxsStop(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis stop", "axsCmdStopData.bfbs");
}

// Stop takes its braking values straight from the table, so there is no dynLim to require here.
bool NodeCmdAxsStop::unpackData(const Variant* data, const ResponseCallback& callback, bool& doStop,
                                cmd::DynamicBreakLimitsT& lim) {
  const auto* table = readTable<fbt::AxsCmdStopData>(data, callback);
  if (table == nullptr) return false;
  // Cleared first, so that nothing from the caller stays in fields other than the two set below.
  lim = cmd::DynamicBreakLimitsT{};
  doStop = table->doStop();
  lim.dec = table->dec();
  lim.jerkDec = table->jrkDec();
  return true;
}

void NodeCmdAxsStop::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  bool doStop = true;
  cmd::DynamicBreakLimitsT lim{};
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, doStop, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // doStop is passed on as it came: a false doesn't end the request here but reaches the
        // kernel as a command.
        return motionCmd()->axsStopCmd(m_cmdSource, name.c_str(), doStop, lim, id);
      });
}

void NodeCmdAxsStop::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// abort

NodeCmdAxsAbort::NodeCmdAxsAbort(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis abort", "axsCmdAbortData.bfbs");
}

// Differs from the stop node only in the missing doStop flag; dec and jrkDec are handled the same
// way.
bool NodeCmdAxsAbort::unpackData(const Variant* data, const ResponseCallback& callback,
                                 cmd::DynamicBreakLimitsT& lim) {
  const auto* table = readTable<fbt::AxsCmdAbortData>(data, callback);
  if (table == nullptr) return false;
  lim = cmd::DynamicBreakLimitsT{};
  lim.dec = table->dec();
  lim.jerkDec = table->jrkDec();
  return true;
}

// The braking limits are the whole parameter set, and readTable still has to succeed, so an abort
// can fail on its data before the kernel sees it.
void NodeCmdAxsAbort::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  cmd::DynamicBreakLimitsT lim{};
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsAbortCmd(m_cmdSource, name.c_str(), lim, id);
      });
}

void NodeCmdAxsAbort::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

}  // namespace motion::core::provider_new
