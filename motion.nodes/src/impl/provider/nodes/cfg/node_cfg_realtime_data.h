#pragma once
// realtime/active-data below the configuration of an axis, a kinematics or
// the system: the names of the real-time data the object publishes. A
// written list goes to the kernel whole; the kernel refuses unknown names
// and keeps the active list.

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"

namespace motion::core::provider_new {

template <typename I>
class NodeCfgRealtimeData : public NodeCfgBase {
 public:
  explicit NodeCfgRealtimeData(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
    MetaDataInfo info;
    info.description = "configuration of realtime data";
    m_metaDataInfo = variableInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    cfg::rt::IRTData* record = nullptr;
    if (!resolve(address, record, callback)) return;
    Variant out;
    out.setValue(record->getActiveRTData());
    callback(comm::datalayer::DL_OK, &out);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Invalid data");
      return;
    }
    // The object is looked up before the value's type is looked at.
    cfg::rt::IRTData* record = nullptr;
    if (!resolve(address, record, callback)) return;
    if (data->getType() != dl::VariantType::ARRAY_STRING) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Wrong type of data");
      return;
    }
    std::vector<std::string> names;
    const char* const* texts = data->getStringTable();
    if (texts != nullptr) names.assign(texts, texts + data->getCount());
    if (!record->setRTData(names)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "write to address %s failed", address.c_str());
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_STRING, type, callback, false)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  bool resolve(const std::string& address, cfg::rt::IRTData*& record, const ResponseCallback& callback) {
    I* cfg = nullptr;
    if (!resolveCfg(*this, address, cfg, callback)) return false;
    if constexpr (std::is_same_v<I, ISystem>) {
      record = cfg->getRTData();
    } else {
      record = &cfg->getRTData();
    }
    if (record == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG,
                                          DETAIL_DIAG_DEFAULT, "Object not found");
      return false;
    }
    return true;
  }
};

}  // namespace motion::core::provider_new
