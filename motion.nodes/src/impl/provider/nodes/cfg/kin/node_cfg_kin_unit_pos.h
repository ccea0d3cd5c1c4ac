#pragma once
// motion/kin/*/cfg/units/pos: the position unit of each of the 16
// coordinates of a kinematics, as an array of unit names.

#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"

namespace motion::core::provider_new {

class NodeCfgKinUnitPos : public NodeCfgBase {
 public:
  static constexpr std::uint32_t POS_UNITS = 16;

  explicit NodeCfgKinUnitPos(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
    m_metaDataInfo.description = "kinematic unit configuration of positions";
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 3;
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    cfg::IKinCfg* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    const auto* units = cfg->getKinUnitCfg();
    std::vector<std::string> names;
    for (unsigned i = 0; i < POS_UNITS; ++i) {
      const char* text = units != nullptr ? UnitHelper::unitToString(units->getPosUnit(i)) : nullptr;
      if (text == nullptr || *text == '\0') {
        // A damaged configuration is a failure, not a success without value.
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_KIN_CFG,
                                            DETAIL_DIAG_DEFAULT, "read from address %s failed, configuration damaged",
                                            address.c_str());
        return;
      }
      names.emplace_back(text);
    }
    Variant answer;
    answer.setValue(names);
    callback(dl::DL_OK, &answer);
  }

  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override {
    namespace dl = comm::datalayer;
    if (data == nullptr || data->getType() != dl::VariantType::ARRAY_STRING) {
      kinFail(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
      return;
    }
    const std::size_t count = data->getCount();
    if (count != POS_UNITS) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                          "require: %u units, found: %u units", POS_UNITS,
                                          static_cast<unsigned>(count));
      return;
    }
    cfg::IKinCfg* cfg = nullptr;
    if (!resolve(address, cfg, callback)) return;
    auto* units = cfg->getKinUnitCfg();
    const char* const* texts = data->getStringTable();
    for (unsigned i = 0; i < POS_UNITS; ++i) {
      const char* text = texts != nullptr && texts[i] != nullptr ? texts[i] : "";
      Unit unit{};
      if (!UnitHelper::stringToEnum(text, unit)) {
        ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                            "unsupported unit %s (index %u)", text, i);
        return;
      }
      if (units == nullptr || !units->setPosUnit(i, unit)) {
        IObj* object = nullptr;
        getObject(address, object);
        const dia::IDia* diag = object != nullptr ? object->getDiagnosis() : nullptr;
        if (diag != nullptr) {
          ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, diag->getMainDiagCode(),
                                              diag->getDetailedDiagCode(), "%s", diag->getDescription().c_str());
        } else {
          kinFail(callback, dl::DL_SUBMODULE_FAILURE, "unsupported unit " + std::string(text));
        }
        return;
      }
    }
    callback(dl::DL_OK, data);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_STRING, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  bool resolve(const std::string& address, cfg::IKinCfg*& cfg, const ResponseCallback& callback) {
    const DlResult found = getObjectCfg(address, cfg);
    if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(comm::datalayer::DL_INVALID_HANDLE),
                                          MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, "Object at address %s not found",
                                          address.c_str());
      return false;
    }
    return true;
  }
};

}  // namespace motion::core::provider_new
