#include "provider/nodes/cfg/node_cfg_validation.h"

#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "capability_generated.h"
#include "provider/nodes/cfg/node_cfg_helper.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fb = motion::core::fbtypes;

NodeCfgValidation<IObjKin>::NodeCfgValidation(IProviderMgr* providerMgr, Validate validate, const MetaDataInfo& info)
    : NodeCfgBase(providerMgr), m_validate(std::move(validate)) {
  m_metaDataInfo = info;
  m_metaDataInfo.bfbsPath = "capability.bfbs";
  m_metaDataInfo.nodeClass = 1;
  m_metaDataInfo.flags = 1;
}

void NodeCfgValidation<IObjKin>::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  IObjKin* kin = nullptr;
  DlResult result = getObjectData(address, kin);
  if (static_cast<int32_t>(result) < 0 || kin == nullptr) {
    if (static_cast<int32_t>(result) >= 0) result = dl::DL_INVALID_HANDLE;
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                        "Object with address %s does not exist", address.c_str());
    return;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  const auto uri = builder.CreateString(address);
  const std::unique_ptr<IDiagCollector> findings = m_validate(*kin);
  const std::vector<IDiagCollector::DiagInfo> list =
      findings != nullptr ? findings->getAllDiag() : std::vector<IDiagCollector::DiagInfo>{};
  if (list.empty()) {
    const auto text = builder.CreateString("Validation successful");
    builder.Finish(fb::CreateCapability(builder, 1, 0, 0, text, uri));
  } else {
    IObj* object = nullptr;
    ObjectType type = ObjectType::Undefined;
    std::uint32_t mainCode = MAIN_DIAG_SYS_CFG;
    if (static_cast<int32_t>(getObject(address, object, nullptr, &type)) >= 0 && object != nullptr) {
      mainCode = type == ObjectType::Kinematics ? MAIN_DIAG_KIN_CFG : MAIN_DIAG_AXS_CFG;
    }
    std::vector<flatbuffers::Offset<fb::Capability>> entries;
    for (const auto& d : list) {
      const auto text = builder.CreateString(d.text);
      const auto entryUri = builder.CreateString(d.uri);
      entries.push_back(fb::CreateCapability(builder, 0, d.mainCode, d.detailedCode, text, entryUri));
    }
    const auto errors = builder.CreateVector(entries);
    const auto text = builder.CreateString("Validation failed");
    builder.Finish(fb::CreateCapability(builder, 0, mainCode, DETAIL_DIAG_VALIDATION_FAILED, text, uri, errors));
  }
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(dl::DL_OK, &value);
}

void NodeCfgValidation<IObjKin>::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", false);
}

}  // namespace motion::core::provider_new
