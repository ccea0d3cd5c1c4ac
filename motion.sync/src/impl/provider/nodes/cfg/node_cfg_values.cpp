#include "impl/provider/nodes/cfg/node_cfg_values.h"

#include <iterator>

#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "frame/helper_tables.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;

void answerDouble(const ResponseCallback& callback, double value) {
  Variant v;
  v.setValue(value);
  callback(DL_OK, &v);
}

namespace {

// The data layer's type names of the basic values, by type code; the
// FlatBuffers code has none.
const char* const BASIC_TYPE_NAMES[] = {
    nullptr,         "bool8",          "int8",            "uint8",           "int16",
    "uint16",        "int32",          "uint32",          "int64",           "uint64",
    "float32",       "float64",        "string",          "array-of-bool8",  "array-of-int8",
    "array-of-uint8", "array-of-int16", "array-of-uint16", "array-of-int32",  "array-of-uint32",
    "array-of-int64", "array-of-uint64", "array-of-float32", "array-of-float64", "array-of-string",
    "raw",           nullptr,          "timestamp",       "array-of-timestamp", "empty"};

std::string basicTypeAddress(VariantType type) {
  const auto code = static_cast<std::size_t>(type);
  const char* name = code < std::size(BASIC_TYPE_NAMES) ? BASIC_TYPE_NAMES[code] : nullptr;
  return std::string("types/datalayer/") + (name != nullptr ? name : "unknown");
}

}  // namespace

bool createBasicTypeString(NodeBase& node, const std::string& address, VariantType type, std::string& typeAddress,
                           const ResponseCallback& callback) {
  std::string objectName;
  const auto* h = providerHelper();
  const bool named = h != nullptr && h->getObjectName != nullptr && h->getObjectName(address, objectName);
  if (named && objectName != "*") {
    motion::core::IObj* object = nullptr;
    const DlResult r = node.getObject(address, object);
    if (r != DL_OK || object == nullptr) {
      sendError(callback, r != DL_OK ? r : DlResult(DL_INVALID_ADDRESS), dc::MAIN_NODE, dc::DETAIL_DEFAULT,
                "object %s does not exist", objectName.c_str());
      return false;
    }
  } else if (!named && address.find("motion/state") == std::string::npos &&
             address.find("motion/cfg") == std::string::npos && address.find("motion/cmd") == std::string::npos &&
             address != "motion/axs" && address != "motion/kin") {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_NODE, dc::DETAIL_DEFAULT,
              "motion/cfg or motion/cmd or motion/state not found in address %s and it is not motion/axs or motion/kin",
              address.c_str());
    return false;
  }
  typeAddress = basicTypeAddress(type);
  if (type == VariantType::UNKNOWN) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "%s", "no variant type");
    return false;
  }
  return true;
}

std::vector<std::string> availableUnits(motion::core::UnitObjType objType, motion::core::UnitValueType valueType) {
  const motion::core::UnitHelperT* t = unitHelperTable();
  if (t == nullptr || t->getAvailableUnitsURI == nullptr) return {};
  return t->getAvailableUnitsURI(objType, valueType);
}

std::string abbreviationOfUri(const std::string& uri) {
  const motion::core::UnitHelperT* t = unitHelperTable();
  Unit unit = NO_UNIT;
  if (t == nullptr || !t->uriStringToEnum(uri.c_str(), unit)) return uri;
  const char* abbr = t->unitToString(unit);
  return abbr != nullptr ? abbr : uri;
}

}  // namespace motion::sync::provider
