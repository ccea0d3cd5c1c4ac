#include "provider/nodes/cfg/node_cfg_dirty.h"

#include <vector>

#include "motion/core/cfg/i_cfg_base.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {
// The change flag of an object's configuration; false for an object
// without one.
bool dirtyOf(IObj* object) {
  const cfg::ICfgBase* cfg = object != nullptr ? object->getCfg() : nullptr;
  return cfg != nullptr && cfg->getDirtyFlag();
}
}  // namespace

NodeCfgDirty::NodeCfgDirty(IProviderMgr* providerMgr, const MetaDataInfo& info, bool systemWide)
    : NodeCfgBase(providerMgr), m_systemWide(systemWide) {
  m_metaDataInfo = variableInfo(info, 1);
}

void NodeCfgDirty::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  bool dirty = false;
  if (m_systemWide) {
    if (!fillPointers(callback, false)) return;
    std::vector<std::string> names;
    m_objectManager->getMotionObjectNames(names, ObjectType::Undefined);
    for (const auto& name : names) {
      // An object removed meanwhile is skipped.
      dirty = dirtyOf(m_objectManager->findObject(name.c_str(), ObjectType::Undefined)) || dirty;
    }
  } else {
    cfg::ICfgBase* cfg = nullptr;
    DlResult result = getObjectCfg(address, cfg);
    // A lookup that finds nothing without an error (another kind of object
    // under the address) is no configuration either.
    if (static_cast<int32_t>(result) < 0 || cfg == nullptr) {
      if (static_cast<int32_t>(result) >= 0) result = dl::DL_INVALID_ADDRESS;
      ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                          "Can not read configuration: %s", address.c_str());
      return;
    }
    dirty = cfg->getDirtyFlag();
  }
  Variant value;
  value.setValue(dirty);
  callback(dl::DL_OK, &value);
}

void NodeCfgDirty::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::BOOL8, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
