#include "provider/nodes/cmd/kin/node_cmd_kin_opt.h"

#include "kinCmdOptActivePlaneData_generated.h"
#include "kinCmdOptAxsDynLimData_generated.h"
#include "kinCmdOptBlendData_generated.h"
#include "kinCmdOptFeedGroupData_generated.h"
#include "kinCmdOptMCSData_generated.h"
#include "kinCmdOptPCSData_generated.h"
#include "kinCmdOptPolyTransData_generated.h"
#include "kinCmdOptSafeAreaData_generated.h"
#include "kinCmdOptToolLengthData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;
using Variant = NodeBase::Variant;
using cmd::CmdOptPermType;

namespace {

constexpr std::uint32_t MAIN_DIAG_MCS_INVALID = 0x090F2033;
constexpr std::uint32_t DETAIL_DIAG_MCS_INVALID = 0x0C550316;

void setMeta(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// The verifier's refusal text differs between the options.
template <typename T>
const T* readOption(const Variant* data, const NodeBase::ResponseCallback& callback, const char* failed) {
  if (noValue(data)) {
    NodeCmdBase::sendParamError(callback, "no data provided, expected flatbuffer");
    return nullptr;
  }
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    NodeCmdBase::sendParamError(callback, "type of data not flatbuffer");
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  if (bytes == nullptr || data->getSize() < 12) {
    NodeCmdBase::sendParamError(callback, failed);
    return nullptr;
  }
  flatbuffers::Verifier verifier(bytes, data->getSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) {
    NodeCmdBase::sendParamError(callback, failed);
    return nullptr;
  }
  return flatbuffers::GetRoot<T>(bytes);
}

constexpr const char* CHECK_FAILED = "check flatbuffer failed";

// The create path of every option: no command id, object type kinematics.
template <typename Unpack, typename Call>
void optCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
               Unpack&& unpack, Call&& call, const NodeCmdBase::ErrorAnswer& errorAnswer = {}) {
  if (!node.init(&ProviderHelper::getKinName, address, callback)) return;
  if (!unpack()) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  const MotionResult result = call(name);
  node.finish(result, callback, 0, name, ObjectType::Kinematics, errorAnswer);
}

void typeMetadata(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                  const MetaDataInfo& info) {
  std::string type;
  if (!node.createTypeString(address, type, callback, false)) return;
  ProviderHelper::createMetaData3(address, "", type, info, callback, "", true, "types/datalayer/uint64");
}

}  // namespace

CmdOptPermType decodePermType(const flatbuffers::String* text, CmdOptPermType absent) {
  if (text == nullptr) return absent;
  const std::string value = text->str();
  if (value.empty() || value == "Once") return CmdOptPermType::Once;
  if (value == "PermOn") return CmdOptPermType::PermOn;
  return CmdOptPermType::PermOff;
}

// opt-active-plane

NodeCmdOptKinActivePlane::NodeCmdOptKinActivePlane(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic activePlane", "kinCmdOptActivePlaneData.bfbs");
}

bool NodeCmdOptKinActivePlane::unpackData(const Variant* data, const ResponseCallback& callback,
                                          CmdOptPermType& perm, cmd::ActivePlane& plane) {
  const auto* table = readOption<fbt::KinCmdOptActivePlaneData>(data, callback, "invalid flatbuffer received");
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->plane() < 0 || table->plane() > 2) {
    sendParamError(callback, "invalid active plane", dl::DL_INVALID_VALUE);
    return false;
  }
  plane = static_cast<cmd::ActivePlane>(table->plane());
  return true;
}

void NodeCmdOptKinActivePlane::onCreate(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  cmd::ActivePlane plane = cmd::ActivePlane::XY;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, plane); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinActivePlane(m_cmdSource, perm, name.c_str(), plane);
      });
}

void NodeCmdOptKinActivePlane::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-axs-dyn-lim

NodeCmdOptKinAxsDynLim::NodeCmdOptKinAxsDynLim(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic axis dynamic limit lowering", "kinCmdOptAxsDynLimData.bfbs");
}

bool NodeCmdOptKinAxsDynLim::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                        const char*& axis, cmd::DynamicLimitsT& lim) {
  const auto* table = readOption<fbt::KinCmdOptAxsDynLimData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  if (table->axsName() == nullptr) {
    sendParamError(callback, "No axis name in flatbuffer", dl::DL_INVALID_HANDLE);
    return false;
  }
  axis = table->axsName()->c_str();
  // Limits switch the lowering on; none switch it off.
  perm = table->dynLim() != nullptr ? CmdOptPermType::PermOn : CmdOptPermType::PermOff;
  readDynLim(table->dynLim(), lim);
  return true;
}

void NodeCmdOptKinAxsDynLim::onCreate(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOff;
  const char* axis = nullptr;
  cmd::DynamicLimitsT lim{};
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, axis, lim); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinAxsDynLim(m_cmdSource, perm, name.c_str(), axis, lim);
      });
}

void NodeCmdOptKinAxsDynLim::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-blend

NodeCmdOptKinBlend::NodeCmdOptKinBlend(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic blending", "kinCmdOptBlendData.bfbs");
}

bool NodeCmdOptKinBlend::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                    double& dist1, double& dist2) {
  const auto* table = readOption<fbt::KinCmdOptBlendData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::Once);
  dist1 = table->dist1();
  dist2 = table->dist2();
  return true;
}

void NodeCmdOptKinBlend::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::Once;
  double dist1 = 0.0;
  double dist2 = 0.0;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, dist1, dist2); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinBlend(m_cmdSource, perm, name.c_str(), dist1, dist2);
      });
}

void NodeCmdOptKinBlend::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-feed-group

NodeCmdOptKinFeedGroup::NodeCmdOptKinFeedGroup(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic feedGroup", "kinCmdOptFeedGroupData.bfbs");
}

bool NodeCmdOptKinFeedGroup::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                        cfg::FeedGroup& group) {
  const auto* table = readOption<fbt::KinCmdOptFeedGroupData>(data, callback, "invalid flatbuffer received");
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->feedGroup() < 0 || table->feedGroup() > 3) {
    sendParamError(callback, "invalid feedGroup", dl::DL_INVALID_VALUE);
    return false;
  }
  group = static_cast<cfg::FeedGroup>(table->feedGroup());
  return true;
}

void NodeCmdOptKinFeedGroup::onCreate(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  cfg::FeedGroup group = cfg::FG_XYZ;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, group); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinFeedGroup(m_cmdSource, perm, name.c_str(), group);
      });
}

void NodeCmdOptKinFeedGroup::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-mcs

NodeCmdOptKinMCS::NodeCmdOptKinMCS(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic MCS", "kinCmdOptMCSData.bfbs");
}

bool NodeCmdOptKinMCS::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                  const char*& setName) {
  const auto* table = readOption<fbt::KinCmdOptMCSData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->setName() == nullptr) {
    sendParamError(callback, "No set name in flatbuffer", dl::DL_INVALID_HANDLE);
    return false;
  }
  setName = table->setName()->c_str();
  return true;
}

void NodeCmdOptKinMCS::errorHandler(const std::string& setName, const ResponseCallback& callback, DlResult dlResult,
                                    MotionResult, std::uint32_t mainCode, std::uint32_t detailCode,
                                    const std::string& text, IObj* object) {
  std::shared_ptr<IDiagCollector> collector;
  if (mainCode == MAIN_DIAG_MCS_INVALID && detailCode == DETAIL_DIAG_MCS_INVALID && object != nullptr) {
    IObjKin* kin = object->toIObjKin();
    cfg::IKinCfg* cfg = kin != nullptr ? kin->getKinCfg() : nullptr;
    const cfg::IMcs* mcs = cfg != nullptr ? cfg->getMcsInterface() : nullptr;
    if (mcs != nullptr) collector = mcs->getDiagnosesFromLastValidation(setName);
  }
  // The text is the kernel's description or the filled default, never a
  // format.
  if (collector && !collector->getAllDiag().empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dlResult, mainCode, detailCode, *collector, "%s", text.c_str());
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, dlResult, mainCode, detailCode, "%s", text.c_str());
}

void NodeCmdOptKinMCS::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  const char* setName = nullptr;
  MotionResult result = 0;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, setName); },
      [&](const std::string& name) {
        setSource(address);
        result = motionCmd()->kinMCS(m_cmdSource, perm, name.c_str(), setName);
        return result;
      },
      [&](const ResponseCallback& cb, DlResult dlResult, std::uint32_t& mainCode, std::uint32_t& detailCode,
          const std::string& text, IObj* object, dia::IDia*) {
        errorHandler(setName != nullptr ? setName : "", cb, dlResult, result, mainCode, detailCode, text, object);
      });
}

void NodeCmdOptKinMCS::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-pcs, opt-pcs-tool

NodeCmdOptKinPCS::NodeCmdOptKinPCS(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic PCS", "kinCmdOptPCSData.bfbs");
}

bool NodeCmdOptKinPCS::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                  const char*& setName) {
  const auto* table = readOption<fbt::KinCmdOptPCSData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->setName() == nullptr) {
    sendParamError(callback, "type of flatbuffer is false", dl::DL_INVALID_HANDLE);
    return false;
  }
  setName = table->setName()->c_str();
  return true;
}

void NodeCmdOptKinPCS::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  const char* setName = nullptr;
  const bool tool = address.find("/opt-pcs-tool") != std::string::npos;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, setName); },
      [&](const std::string& name) {
        setSource(address);
        return tool ? motionCmd()->kinPCSTool(m_cmdSource, perm, name.c_str(), setName)
                    : motionCmd()->kinPCS(m_cmdSource, perm, name.c_str(), setName);
      });
}

void NodeCmdOptKinPCS::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-poly-trans

NodeCmdOptKinPolyTrans::NodeCmdOptKinPolyTrans(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo,
          "kinematics cmd option for inserting polynomial commands between successively move commands",
          "kinCmdOptPolyTransData.bfbs");
}

bool NodeCmdOptKinPolyTrans::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                        double& dist1, double& dist2, double& eps) {
  const auto* table = readOption<fbt::KinCmdOptPolyTransData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  dist1 = table->dist1();
  dist2 = table->dist2();
  eps = table->eps();
  return true;
}

void NodeCmdOptKinPolyTrans::onCreate(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  double dist1 = 0.0;
  double dist2 = 0.0;
  double eps = 0.0;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, dist1, dist2, eps); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinPolyTrans(m_cmdSource, perm, name.c_str(), dist1, dist2, eps, cmd::POLY_TRANS_BY_DISTANCES);
      });
}

void NodeCmdOptKinPolyTrans::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-safe-area

NodeCmdOptKinSafeZone::NodeCmdOptKinSafeZone(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic safe zone monitoring", "kinCmdOptSafeAreaData.bfbs");
}

bool NodeCmdOptKinSafeZone::unpackData(const Variant* data, const ResponseCallback& callback, CmdOptPermType& perm,
                                       const char*& zone) {
  const auto* table = readOption<fbt::KinCmdOptSafeAreaData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->safeZone() == nullptr) {
    sendParamError(callback, "No safe zone name in flatbuffer", dl::DL_INVALID_HANDLE);
    return false;
  }
  zone = table->safeZone()->c_str();
  return true;
}

void NodeCmdOptKinSafeZone::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  const char* zone = nullptr;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, zone); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinSafeArea(m_cmdSource, perm, name.c_str(), zone);
      });
}

void NodeCmdOptKinSafeZone::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

// opt-tool-length

NodeCmdOptKinToolLength::NodeCmdOptKinToolLength(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd option kinematic tool length", "kinCmdOptToolLengthData.bfbs");
}

bool NodeCmdOptKinToolLength::unpackData(const Variant* data, const ResponseCallback& callback,
                                         CmdOptPermType& perm, const char*& setName) {
  const auto* table = readOption<fbt::KinCmdOptToolLengthData>(data, callback, CHECK_FAILED);
  if (table == nullptr) return false;
  perm = decodePermType(table->permType(), CmdOptPermType::PermOn);
  if (table->setName() == nullptr) {
    sendParamError(callback, "type of flatbuffer is false", dl::DL_INVALID_HANDLE);
    return false;
  }
  setName = table->setName()->c_str();
  return true;
}

void NodeCmdOptKinToolLength::onCreate(const std::string& address, const Variant* data,
                                       const ResponseCallback& callback) {
  CmdOptPermType perm = CmdOptPermType::PermOn;
  const char* setName = nullptr;
  optCreate(
      *this, address, callback, [&] { return unpackData(data, callback, perm, setName); },
      [&](const std::string& name) {
        setSource(address);
        return motionCmd()->kinToolLengths(m_cmdSource, perm, name.c_str(), setName);
      });
}

void NodeCmdOptKinToolLength::onMetadata(const std::string& address, const ResponseCallback& callback) {
  typeMetadata(*this, address, callback, m_metaDataInfo);
}

}  // namespace motion::core::provider_new
