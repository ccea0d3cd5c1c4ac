#include "provider/nodes/cmd/kin/node_cmd_kin.h"

#include <cstring>

#include "kinCmd2dCircleData_generated.h"
#include "kinCmd3dCircleData_generated.h"
#include "kinCmdAbortData_generated.h"
#include "kinCmdContourData_generated.h"
#include "kinCmdJogData_generated.h"
#include "kinCmdMoveData_generated.h"
#include "kinCmdMoveDirectAsyncData_generated.h"
#include "kinCmdMoveDirectAsyncExData_generated.h"
#include "kinCmdMoveDirectData_generated.h"
#include "kinCmdMoveDirectExData_generated.h"
#include "kinCmdMoveExData_generated.h"
#include "kinCmdPathSmoothData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;
using Variant = NodeBase::Variant;
using cmd::kin::CmdTargetCOS;

namespace {

constexpr std::uint32_t TARGET_VALUES = 16;

const char* kinTypeName(KinCmdType type) {
  switch (type) {
    case KinCmdType::MOVE_ABS:
      return "MoveAbs";
    case KinCmdType::MOVE_REL:
      return "MoveRel";
    case KinCmdType::MOVE_DIRECT_ABS:
      return "MoveDirectAbs";
    case KinCmdType::MOVE_DIRECT_REL:
      return "MoveDirectRel";
    case KinCmdType::MOVE_DIRECT_ASYNC_ABS:
      return "MoveDirectAsyncAbs";
    case KinCmdType::MOVE_DIRECT_ASYNC_REL:
      return "MoveDirectAsyncRel";
    case KinCmdType::CIRCLE_3D:
      return "KinCmdCircle3D";
    case KinCmdType::CIRCLE_2D_CW:
      return "KinCmdCircle2D_CW";
    case KinCmdType::CIRCLE_2D_CCW:
      return "KinCmdCircle2D_CCW";
    default:
      return "";
  }
}

void setMeta(MetaDataInfo& info, const std::string& description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// The create path shared by every kinematics node.
template <typename Unpack, typename Call>
void kinCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
               Unpack&& unpack, Call&& call) {
  if (!node.init(&ProviderHelper::getKinName, address, callback)) return;
  if (!unpack()) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  std::uint64_t id = 0;
  const MotionResult result = call(name, id);
  node.finish(result, callback, id, name, ObjectType::Kinematics, {});
}

// A fixed target of exactly 16 values; `what` names the field in the texts.
bool readTarget(const flatbuffers::Vector<double>* values, const char* what, const char* missing,
                const NodeBase::ResponseCallback& callback, double (&out)[16]) {
  if (values == nullptr) {
    NodeCmdBase::sendParamError(callback, missing);
    return false;
  }
  if (values->size() != TARGET_VALUES) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "require %u double values in %s, but found %u", TARGET_VALUES, what,
                                        static_cast<unsigned>(values->size()));
    return false;
  }
  for (std::uint32_t i = 0; i < TARGET_VALUES; ++i) out[i] = values->Get(i);
  return true;
}

const char* coordSysText(const flatbuffers::String* text) {
  return text != nullptr && text->size() > 0 ? text->c_str() : "PCS";
}

CmdTargetCOS coordSysOrPcs(fbt::CoordSys cos) {
  return static_cast<std::uint8_t>(cos) == 0 ? CmdTargetCOS::PCS : ParameterHelper::getCoordSys(cos);
}

// A pair without its meaning table is refused: it cannot say what it is.
bool readPairs(const flatbuffers::Vector<flatbuffers::Offset<fbt::KinPosePair>>* list,
               const NodeBase::ResponseCallback& callback, std::vector<cmd::CmdKinPosePair>& out) {
  if (list == nullptr) return true;
  out.reserve(list->size());
  for (const auto* pair : *list) {
    if (pair->meaning() == nullptr) {
      NodeCmdBase::sendParamError(callback, "meaning of kinPos not provided");
      return false;
    }
    cmd::CmdKinPosePair p;
    p.value = pair->value();
    p.meaning = static_cast<std::uint16_t>(ParameterHelper::getMeaning(pair->meaning()->meaning()));
    p.attribute = static_cast<std::uint16_t>(ParameterHelper::getAttributes(pair->meaning()->attributes()));
    out.push_back(p);
  }
  return true;
}

template <typename Pair, typename Convert>
bool readCircle(const flatbuffers::Vector<flatbuffers::Offset<Pair>>* list, const NodeBase::ResponseCallback& callback,
                Convert&& convert, std::vector<job::CircleDataPair>& out) {
  out.reserve(list->size());
  for (const auto* pair : *list) {
    if (pair->meaning() == nullptr) {
      NodeCmdBase::sendParamError(callback, "meaning of cmdCircleData not provided");
      return false;
    }
    job::CircleDataPair p;
    p.value = pair->value();
    p.meaning = convert(pair->meaning()->meaning());
    p.attribute = static_cast<std::uint16_t>(ParameterHelper::getAttributes(pair->meaning()->attributes()));
    out.push_back(p);
  }
  return true;
}

// Limits of a node whose dynLim is optional: velocity 1 and the rest 0
// when absent.
void readDynLimOrVelocity(const fbt::DynamicLimits* table, cmd::DynamicLimitsT& lim) {
  if (table != nullptr) {
    NodeCmdBase::readDynLim(table, lim);
  } else {
    lim = cmd::DynamicLimitsT{};
    lim.vel = 1.0;
  }
}

template <typename Table>
bool unpackExMove(const Variant* data, const NodeBase::ResponseCallback& callback,
                  std::vector<cmd::CmdKinPosePair>& pairs, CmdTargetCOS& cos, cmd::DynamicLimitsT& lim,
                  bool& buffered, int limits) {
  const auto* table = NodeCmdBase::readTable<Table>(data, callback);
  if (table == nullptr) return false;
  if (!readPairs(table->kinPos(), callback, pairs)) return false;
  cos = coordSysOrPcs(table->coordSys());
  if (limits == 0 && table->dynLim() == nullptr) {
    NodeCmdBase::sendParamError(callback, "dynLim not provided");
    return false;
  }
  if (limits == 2) {
    readDynLimOrVelocity(table->dynLim(), lim);
  } else {
    NodeCmdBase::readDynLim(table->dynLim(), lim);
  }
  buffered = table->buffered();
  return true;
}

// The move nodes also want the command and system interfaces before they
// answer; the other nodes only the object manager.
void typeMetadata(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                  const MetaDataInfo& info, bool kernelRequired = false) {
  std::string type;
  if (!node.createTypeString(address, type, callback, kernelRequired)) return;
  ProviderHelper::createMetaData3(address, "", type, info, callback, "", true, "types/datalayer/uint64");
}

}  // namespace

CmdTargetCOS coordSysFromText(const char* text) {
  static constexpr struct {
    const char* name;
    CmdTargetCOS cos;
  } names[] = {{"ACS", CmdTargetCOS::ACS}, {"MCS", CmdTargetCOS::MCS}, {"WCS", CmdTargetCOS::WCS},
               {"PCS", CmdTargetCOS::PCS}, {"CCS", CmdTargetCOS::CCS}, {"TCS", CmdTargetCOS::TCS}};
  if (text == nullptr) return CmdTargetCOS::UNDEF;
  for (const auto& n : names) {
    if (std::strcmp(text, n.name) == 0) return n.cos;
  }
  return CmdTargetCOS::UNDEF;
}

// move-abs, move-rel

NodeCmdKinMove::NodeCmdKinMove(IProviderMgr* providerMgr, KinCmdType type)
    : NodeCmdBase(providerMgr), m_type(type), m_description(std::string("cmd kinematic move: ") + kinTypeName(type)) {
  setMeta(m_metaDataInfo, m_description, "kinCmdMoveData.bfbs");
}

bool NodeCmdKinMove::unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                                const char*& coordSys, bool& buffered, cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::KinCmdMoveData>(data, callback);
  if (table == nullptr) return false;
  if (!readTarget(table->kinPos(), "kinPos", "kinPos not provided", callback, pos)) return false;
  coordSys = coordSysText(table->coordSys());
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  readDynLim(table->dynLim(), lim);
  buffered = table->buffered();
  return true;
}

void NodeCmdKinMove::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  double pos[16] = {};
  const char* coordSys = nullptr;
  bool buffered = false;
  cmd::DynamicLimitsT lim{};
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pos, coordSys, buffered, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveCmd(m_cmdSource, name.c_str(), m_type, pos,
                                       coordSysFromText(coordSys), lim, id, buffered);
      });
}

void NodeCmdKinMove::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

// move-direct-abs, move-direct-rel

NodeCmdKinMoveDirect::NodeCmdKinMoveDirect(IProviderMgr* providerMgr, KinCmdType type)
    : NodeCmdBase(providerMgr),
      m_type(type),
      m_description(std::string("cmd kinematic move direct: ") + kinTypeName(type)) {
  setMeta(m_metaDataInfo, m_description, "kinCmdMoveDirectData.bfbs");
}

bool NodeCmdKinMoveDirect::unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                                      const char*& coordSys, bool& buffered) {
  const auto* table = readTable<fbt::KinCmdMoveDirectData>(data, callback);
  if (table == nullptr) return false;
  if (!readTarget(table->kinPos(), "kinPos", "kinPos not provided", callback, pos)) return false;
  coordSys = coordSysText(table->coordSys());
  buffered = table->buffered();
  return true;
}

void NodeCmdKinMoveDirect::onCreate(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  double pos[16] = {};
  const char* coordSys = nullptr;
  bool buffered = false;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pos, coordSys, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveDirectCmd(m_cmdSource, name.c_str(), m_type, pos,
                                             coordSysFromText(coordSys), id, buffered);
      });
}

void NodeCmdKinMoveDirect::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

// move-direct-async-abs, move-direct-async-rel

NodeCmdKinMoveDirectAsync::NodeCmdKinMoveDirectAsync(IProviderMgr* providerMgr, KinCmdType type)
    : NodeCmdBase(providerMgr),
      m_type(type),
      m_description(std::string("cmd kinematic move direct async: ") + kinTypeName(type)) {
  setMeta(m_metaDataInfo, m_description, "kinCmdMoveDirectAsyncData.bfbs");
}

bool NodeCmdKinMoveDirectAsync::unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                                           const char*& coordSys, bool& buffered, cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::KinCmdMoveDirectAsyncData>(data, callback);
  if (table == nullptr) return false;
  if (!readTarget(table->kinPos(), "kinPos", "kinPos not provided", callback, pos)) return false;
  coordSys = coordSysText(table->coordSys());
  readDynLimOrVelocity(table->dynLim(), lim);
  buffered = table->buffered();
  return true;
}

void NodeCmdKinMoveDirectAsync::onCreate(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  double pos[16] = {};
  const char* coordSys = nullptr;
  bool buffered = false;
  cmd::DynamicLimitsT lim{};
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pos, coordSys, buffered, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveDirectAsyncCmd(m_cmdSource, name.c_str(), m_type, pos,
                                                  coordSysFromText(coordSys), lim, id,
                                                  buffered);
      });
}

void NodeCmdKinMoveDirectAsync::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

// move-ex, move-direct-ex, move-direct-async-ex

NodeCmdKinMoveEx::NodeCmdKinMoveEx(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "kinematic extended move command", "kinCmdMoveExData.bfbs");
}

bool NodeCmdKinMoveEx::unpackData(const Variant* data, const ResponseCallback& callback,
                                  std::vector<cmd::CmdKinPosePair>& pairs, CmdTargetCOS& cos, cmd::DynamicLimitsT& lim,
                                  bool& buffered) {
  return unpackExMove<fbt::KinCmdMoveExData>(data, callback, pairs, cos, lim, buffered, 0);
}

void NodeCmdKinMoveEx::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  std::vector<cmd::CmdKinPosePair> pairs;
  CmdTargetCOS cos = CmdTargetCOS::UNDEF;
  cmd::DynamicLimitsT lim{};
  bool buffered = false;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pairs, cos, lim, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveCmdEx(m_cmdSource, name.c_str(), pairs.data(), pairs.size(),
                                         cos, lim, id, buffered);
      });
}

void NodeCmdKinMoveEx::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

NodeCmdKinMoveDirectEx::NodeCmdKinMoveDirectEx(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "kinematic extended move direct command", "kinCmdMoveDirectExData.bfbs");
}

bool NodeCmdKinMoveDirectEx::unpackData(const Variant* data, const ResponseCallback& callback,
                                        std::vector<cmd::CmdKinPosePair>& pairs, CmdTargetCOS& cos,
                                        cmd::DynamicLimitsT& lim, bool& buffered) {
  return unpackExMove<fbt::KinCmdMoveDirectExData>(data, callback, pairs, cos, lim, buffered, 1);
}

void NodeCmdKinMoveDirectEx::onCreate(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  std::vector<cmd::CmdKinPosePair> pairs;
  CmdTargetCOS cos = CmdTargetCOS::UNDEF;
  cmd::DynamicLimitsT lim{};
  bool buffered = false;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pairs, cos, lim, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveDirectCmdEx(m_cmdSource, name.c_str(), pairs.data(), pairs.size(),
                                               cos, lim, id, buffered);
      });
}

void NodeCmdKinMoveDirectEx::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

NodeCmdKinMoveDirectAsyncEx::NodeCmdKinMoveDirectAsyncEx(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "kinematic extended move direct async command", "kinCmdMoveDirectAsyncExData.bfbs");
}

bool NodeCmdKinMoveDirectAsyncEx::unpackData(const Variant* data, const ResponseCallback& callback,
                                             std::vector<cmd::CmdKinPosePair>& pairs, CmdTargetCOS& cos,
                                             cmd::DynamicLimitsT& lim, bool& buffered) {
  return unpackExMove<fbt::KinCmdMoveDirectAsyncExData>(data, callback, pairs, cos, lim, buffered, 2);
}

void NodeCmdKinMoveDirectAsyncEx::onCreate(const std::string& address, const Variant* data,
                                           const ResponseCallback& callback) {
  std::vector<cmd::CmdKinPosePair> pairs;
  CmdTargetCOS cos = CmdTargetCOS::UNDEF;
  cmd::DynamicLimitsT lim{};
  bool buffered = false;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pairs, cos, lim, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinMoveDirectAsyncCmdEx(m_cmdSource, name.c_str(), pairs.data(), pairs.size(),
                                                    cos, lim, id, buffered);
      });
}

void NodeCmdKinMoveDirectAsyncEx::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo, true);
}

// move-3D-circle, circle2d-cw, circle2d-ccw

NodeCmdKinCircle::NodeCmdKinCircle(IProviderMgr* providerMgr, KinCmdType type)
    : NodeCmdBase(providerMgr), m_type(type), m_description(std::string("cmd kinematiccircle: ") + kinTypeName(type)) {
  setMeta(m_metaDataInfo, m_description,
          type == KinCmdType::CIRCLE_3D ? "kinCmd3dCircleData.bfbs" : "kinCmd2dCircleData.bfbs");
}

namespace {
template <typename Table, typename Convert>
bool unpackCircle(const Variant* data, const NodeBase::ResponseCallback& callback,
                  std::vector<cmd::CmdKinPosePair>& pairs, std::vector<job::CircleDataPair>& circle,
                  CmdTargetCOS& cos, cmd::DynamicLimitsT& lim, Convert&& convert) {
  const auto* table = NodeCmdBase::readTable<Table>(data, callback);
  if (table == nullptr) return false;
  if (table->cmdCircleData() == nullptr) {
    NodeCmdBase::sendParamError(callback, "cmdCircleData not provided");
    return false;
  }
  if (!readPairs(table->kinPos(), callback, pairs)) return false;
  if (!readCircle(table->cmdCircleData(), callback, convert, circle)) return false;
  cos = coordSysOrPcs(table->coordSys());
  if (table->dynLim() == nullptr) {
    NodeCmdBase::sendParamError(callback, "dynLim not provided");
    return false;
  }
  NodeCmdBase::readDynLim(table->dynLim(), lim);
  return true;
}
}  // namespace

bool NodeCmdKinCircle::unpack3dCircleData(const Variant* data, const ResponseCallback& callback,
                                          std::vector<cmd::CmdKinPosePair>& pairs,
                                          std::vector<job::CircleDataPair>& circle, CmdTargetCOS& cos,
                                          cmd::DynamicLimitsT& lim) {
  return unpackCircle<fbt::KinCmd3dCircleData>(
      data, callback, pairs, circle, cos, lim,
      [](fbt::CircleMeaning3d m) { return static_cast<std::uint16_t>(ParameterHelper::get3dCircleMeaning(m)); });
}

bool NodeCmdKinCircle::unpack2dCircleData(const Variant* data, const ResponseCallback& callback,
                                          std::vector<cmd::CmdKinPosePair>& pairs,
                                          std::vector<job::CircleDataPair>& circle, CmdTargetCOS& cos,
                                          cmd::DynamicLimitsT& lim) {
  return unpackCircle<fbt::KinCmd2dCircleData>(
      data, callback, pairs, circle, cos, lim,
      [](fbt::CircleMeaning2d m) { return static_cast<std::uint16_t>(ParameterHelper::get2dCircleMeaning(m)); });
}

bool NodeCmdKinCircle::unpackData(const Variant* data, const ResponseCallback& callback,
                                  std::vector<cmd::CmdKinPosePair>& pairs, std::vector<job::CircleDataPair>& circle,
                                  CmdTargetCOS& cos, cmd::DynamicLimitsT& lim) const {
  return m_type == KinCmdType::CIRCLE_3D ? unpack3dCircleData(data, callback, pairs, circle, cos, lim)
                                         : unpack2dCircleData(data, callback, pairs, circle, cos, lim);
}

void NodeCmdKinCircle::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  std::vector<cmd::CmdKinPosePair> pairs;
  std::vector<job::CircleDataPair> circle;
  CmdTargetCOS cos = CmdTargetCOS::UNDEF;
  cmd::DynamicLimitsT lim{};
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, pairs, circle, cos, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        if (m_type == KinCmdType::CIRCLE_3D) {
          return motionCmd()->kinMove3DCircleCmd(m_cmdSource, name.c_str(), pairs.data(), pairs.size(), circle.data(),
                                                 circle.size(), cos, lim, false, id);
        }
        return motionCmd()->kinMove2DCircleCmd(m_cmdSource, name.c_str(), m_type,
                                               pairs.data(), pairs.size(), circle.data(), circle.size(), lim, id);
      });
}

void NodeCmdKinCircle::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// contour

NodeCmdKinContour::NodeCmdKinContour(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "kinematics command contour", "kinCmdContourData.bfbs");
}

bool NodeCmdKinContour::unpackData(const Variant* data, const ResponseCallback& callback, bool& isStart,
                                   std::uint32_t& prepCmds) {
  // Verified like every other table: a crafted buffer must not be read
  // past its end.
  const auto* table = readTable<fbt::KinCmdContourData>(data, callback);
  if (table == nullptr) return false;
  isStart = table->isStart();
  prepCmds = table->prepCmds();
  return true;
}

void NodeCmdKinContour::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  bool isStart = true;
  std::uint32_t prepCmds = 0;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, isStart, prepCmds); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinContourCmd(m_cmdSource, name.c_str(), isStart, prepCmds, id);
      });
}

void NodeCmdKinContour::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// path-smooth

NodeCmdKinPathSmooth::NodeCmdKinPathSmooth(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "kinematic path smooth command", "kinCmdPathSmoothData.bfbs");
}

bool NodeCmdKinPathSmooth::unpackData(const Variant* data, const ResponseCallback& callback, bool& isStart,
                                      double& eps, std::uint32_t& prepCmds) {
  const auto* table = readTable<fbt::KinCmdPathSmoothData>(data, callback);
  if (table == nullptr) return false;
  if (table->roundingType() != 0) {
    sendParamError(callback, "unknown rounding type");
    return false;
  }
  isStart = table->isStart();
  eps = table->eps();
  prepCmds = table->prepCmds();
  return true;
}

void NodeCmdKinPathSmooth::onCreate(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  bool isStart = true;
  double eps = 0.0;
  std::uint32_t prepCmds = 0;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, isStart, eps, prepCmds); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        std::uint64_t written = 0;
        const MotionResult result =
            motionCmd()->kinPathSmoothCmd(m_cmdSource, name.c_str(), isStart, eps, prepCmds,
                                           ::motion::core::cmd::kin::RoundingType::POLY_TRANS, written);
        id = 0;  // the answer carries 0 whatever the kernel wrote
        return result;
      });
}

void NodeCmdKinPathSmooth::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// jog-cont, jog-incr

NodeCmdKinJog::NodeCmdKinJog(IProviderMgr* providerMgr, KinCmdType type) : NodeCmdBase(providerMgr), m_type(type) {
  setMeta(m_metaDataInfo, "cmd kinematics jogging", "kinCmdJogData.bfbs");
}

bool NodeCmdKinJog::unpackData(const Variant* data, const ResponseCallback& callback, double (&dir)[16],
                               const char*& coordSys, double& incr, cmd::DynamicLimitsT& lim) {
  const auto* table = readTable<fbt::KinCmdJogData>(data, callback);
  if (table == nullptr) return false;
  incr = table->jogIncr();
  if (!readTarget(table->jogDir(), "jogDir", "jogDirection not provided", callback, dir)) return false;
  coordSys = coordSysText(table->coordSys());
  if (table->dynLim() == nullptr) {
    sendParamError(callback, "dynLim not provided");
    return false;
  }
  readDynLim(table->dynLim(), lim);
  return true;
}

void NodeCmdKinJog::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  double dir[16] = {};
  const char* coordSys = nullptr;
  double incr = 0.0;
  cmd::DynamicLimitsT lim{};
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, dir, coordSys, incr, lim); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinJogCmd(m_cmdSource, name.c_str(), m_type, dir,
                                      coordSysFromText(coordSys), incr, lim, id);
      });
}

void NodeCmdKinJog::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// abort, interrupt

NodeCmdKinAbort::NodeCmdKinAbort(IProviderMgr* providerMgr, BrakeCmdType kind, const std::string& description)
    : NodeCmdBase(providerMgr), m_kind(kind) {
  setMeta(m_metaDataInfo, description, "kinCmdAbortData.bfbs");
}

bool NodeCmdKinAbort::unpackData(const Variant* data, const ResponseCallback& callback,
                                 ipo::IVAJBrakeLimit& limit) {
  limit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
  if (noValue(data)) return true;
  const auto* table = readTable<fbt::KinCmdAbortData>(data, callback);
  if (table == nullptr) return false;
  switch (table->brakeLimit()) {
    case 0:
      limit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
      return true;
    case 1:
      limit = ipo::BRAKE_WITH_AXS_REDUCED_LIMITS;
      return true;
    case 2:
      limit = ipo::BRAKE_WITH_AXS_CFG_LIMITS;
      return true;
    default:
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "%s",
                                          "invalid brake limit");
      return false;
  }
}

void NodeCmdKinAbort::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  ipo::IVAJBrakeLimit limit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
  kinCreate(
      *this, address, callback, [&] { return unpackData(data, callback, limit); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return m_kind == BrakeCmdType::Abort ? motionCmd()->kinAbortCmdEx(m_cmdSource, name.c_str(), limit, id)
                                             : motionCmd()->kinInterruptCmdEx(m_cmdSource, name.c_str(), limit, id);
      });
}

void NodeCmdKinAbort::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// group-ena, group-dis

NodeCmdKinGroup::NodeCmdKinGroup(IProviderMgr* providerMgr, KinCmdType type, const MetaDataInfo& info)
    : NodeCmdBase(providerMgr), m_type(type) {
  m_metaDataInfo.description = info.description;
  m_metaDataInfo.descriptionUrl = info.descriptionUrl;
  m_metaDataInfo.bfbsPath = info.bfbsPath;
}

void NodeCmdKinGroup::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  // A value sent with the request is ignored.
  kinCreate(
      *this, address, callback, [] { return true; },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->kinGroupCmd(m_cmdSource, name.c_str(), m_type, id);
      });
}

void NodeCmdKinGroup::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createNoDataTypeString(address, type, callback, false)) return;
  ProviderHelper::createMetaData3(address, type, "", m_metaDataInfo, callback, "", true, "types/datalayer/uint64");
}

}  // namespace motion::core::provider_new
