/*
 * Supplies the non-template helpers behind the value nodes; unit lookups go through the helper
 * table and fall back to a plain result when it is absent.
 */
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
  // The variant lives on this stack frame, so the pointer is good only during the callback.
  callback(DL_OK, &v);
}

std::vector<std::string> availableUnits(motion::core::UnitObjType objType, motion::core::UnitValueType valueType) {
  const motion::core::UnitHelperT* t = unitHelperTable();
  if (t == nullptr || t->getAvailableUnitsURI == nullptr) return {};
  return t->getAvailableUnitsURI(objType, valueType);
}

std::string abbreviationOfUri(const std::string& uri) {
  const motion::core::UnitHelperT* t = unitHelperTable();
  Unit unit = NO_UNIT;
  // An unknown URI is returned unchanged, so metadata still shows some unit text.
  if (t == nullptr || !t->uriStringToEnum(uri.c_str(), unit)) return uri;
  const char* abbr = t->unitToString(unit);
  return abbr != nullptr ? abbr : uri;
}

// An empty callback is tolerated; the type is ignored.
void noMetaDataBuilder(const std::string&, const ResponseCallback& callback) {
  if (callback) callback(DL_SUBMODULE_FAILURE, nullptr);
}

}  // namespace motion::sync::provider
