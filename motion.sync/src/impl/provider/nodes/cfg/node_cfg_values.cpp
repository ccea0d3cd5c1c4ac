#include "impl/provider/nodes/cfg/node_cfg_values.h"

#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;

void answerDouble(const ResponseCallback& callback, double value) {
  Variant v;
  v.setValue(value);
  callback(DL_OK, &v);
}

bool createBasicTypeString(NodeBase& node, const std::string& address, VariantType type, std::string& typeAddress,
                           const ResponseCallback& callback) {
  std::string name;
  std::string objectName;
  const auto* h = providerHelper();
  const bool named = h != nullptr && h->getObjectName != nullptr && h->getObjectName(address, objectName);
  if (named && objectName != "*") {
    motion::core::IObj* object = nullptr;
    const DlResult r = node.getObject(address, object, &name);
    if (r != DL_OK) {
      sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object %s does not exist", objectName.c_str());
      return false;
    }
  } else if (!named && address.find("motion/axs") == std::string::npos && address.find("motion/kin") == std::string::npos &&
             address.find("motion/cfg") == std::string::npos && address.find("motion/cmd") == std::string::npos &&
             address.find("motion/state") == std::string::npos) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_NODE, dc::DETAIL_DEFAULT,
              "motion/cfg or motion/cmd or motion/state not found in address %s and it is not motion/axs or motion/kin",
              address.c_str());
    return false;
  }
  if (type == VariantType::UNKNOWN) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "%s", "no variant type");
    return false;
  }
  typeAddress = std::string("types/datalayer/") + Variant::getTypeName(type);
  return true;
}

std::vector<std::string> availableUnits(motion::core::UnitObjType objType, motion::core::UnitValueType valueType) {
  const motion::core::UnitHelperT* t = Frame::getInstance().getUnitHelperTable();
  if (t == nullptr || t->getAvailableUnitsURI == nullptr) return {};
  return t->getAvailableUnitsURI(objType, valueType);
}

std::string abbreviationOfUri(const std::string& uri) {
  const motion::core::UnitHelperT* t = Frame::getInstance().getUnitHelperTable();
  Unit unit = NO_UNIT;
  if (t == nullptr || !t->uriStringToEnum(uri.c_str(), unit)) return uri;
  const char* abbr = t->unitToString(unit);
  return abbr != nullptr ? abbr : uri;
}

}  // namespace motion::sync::provider
