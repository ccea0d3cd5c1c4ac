#pragma once
// An enumeration of a configuration interface as a FlatBuffers table FbT
// with one enumeration field FbE at field 0.

#include <functional>

#include "provider/nodes/cfg/templates/node_cfg_fb.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

template <typename E, typename FbE, typename I, typename FbT>
class NodeCfgSimpleEnum : public NodeCfgBase {
 public:
  using Getter = std::function<E(const I&)>;
  using Setter = std::function<bool(I&, E)>;
  using FromFb = std::function<bool(FbE, E&, const ResponseCallback&)>;
  using CreateFb = std::function<flatbuffers::Offset<FbT>(flatbuffers::FlatBufferBuilder&, FbE)>;

  NodeCfgSimpleEnum(IProviderMgr* providerMgr, Getter getter, Setter setter, FromFb fromFb, CreateFb createFb,
                    const MetaDataInfo& info)
      : NodeCfgBase(providerMgr),
        m_getter(std::move(getter)),
        m_setter(std::move(setter)),
        m_fromFb(std::move(fromFb)),
        m_createFb(std::move(createFb)) {
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.Finish(m_createFb(builder, static_cast<FbE>(m_getter(*cfg))));
    Variant out;
    setFlatbuffersValue(out, builder);
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not write address: %s", address.c_str());
      return;
    }
    if (data->getType() != dl::VariantType::FLATBUFFERS) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data");
      return;
    }
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return;
    const FbT* table = verifiedCfgTable<FbT>(data);
    if (table == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid configuration data for %s.", address.c_str());
      return;
    }
    E value{};
    if (!m_fromFb(field0(*table), value, callback)) return;
    if (!m_setter(*cfg, value)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Value can't be written to configuration");
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createTypeString(address, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  // The table's one field, a signed byte at field 0; absent, the schema's
  // default, which the table's object form starts with.
  static FbE field0(const FbT& table) {
    const auto [fieldDefault] = typename FbT::NativeTableType{};
    const auto* raw = reinterpret_cast<const flatbuffers::Table*>(&table);
    return static_cast<FbE>(raw->GetField<std::int8_t>(4, static_cast<std::int8_t>(fieldDefault)));
  }

  Getter m_getter;
  Setter m_setter;
  FromFb m_fromFb;
  CreateFb m_createFb;
};

}  // namespace motion::core::provider_new
