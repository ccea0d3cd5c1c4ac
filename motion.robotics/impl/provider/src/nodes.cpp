/*
 * Answers data-layer requests for stored points and for the two move-to-point commands. A point
 * request checks its service pointers, resolves the address to a collection and, where needed, a
 * unit helper, then edits or converts, and each step that fails answers the callback itself so
 * that the handler just returns. A command request decodes its data, finds the kinematics and the
 * command table, and calls one slot; if the command fails, the answer is built from the
 * kinematics' diagnosis. Results count as failures when negative as int32_t.
 */
#include "motion/robotics/provider/nodes.h"

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/provider/fb_helper.h"

namespace motion::robotics::provider {

namespace core = motion::core;
namespace pc = motion::robotics::point_collection;
namespace dl = comm::datalayer;

namespace {
// Besides unsupported operations, this is the main code for command requests that are refused
// before the motion slot is called.
constexpr std::uint32_t MAIN_NOT_IMPLEMENTED = 0x090F2001u;
constexpr std::uint32_t MAIN_REFUSED = 0x090E0005u;
constexpr std::uint32_t MAIN_INVALID_CMD_DATA = 0x090F2011u;
constexpr std::uint32_t MAIN_FB_CONVERSION = 0x090F0053u;
// Also used when no data came with a request and when a conversion failed, not just for bad
// addresses.
constexpr std::uint32_t DETAIL_ADDRESS = 0x0C570101u;
constexpr std::uint32_t DETAIL_NOT_AVAILABLE = 0x0C57010Bu;
constexpr std::uint32_t DETAIL_KIN = 0x0C560050u;
// Covers both a collection that could not be fetched and a missing unit configuration helper.
constexpr std::uint32_t DETAIL_COLLECTION = 0x0C560270u;
constexpr std::uint32_t DETAIL_STRING = 0x0C560294u;
constexpr std::uint32_t DETAIL_INVALID_NAME = 0x0C560410u;
constexpr std::uint32_t DETAIL_EXISTS = 0x0C560411u;
constexpr std::uint32_t DETAIL_NOT_FOUND = 0x0C550411u;
constexpr std::uint32_t DETAIL_CMD_FAILED = 0x0C570103u;
}  // namespace

// The format must contain exactly one "%s", because exactly one C string is passed for it. Fixed
// texts are therefore sent as the argument of a plain "%s".
void NodeBase::error(const Callback& callback, DlResult result, std::uint32_t main, std::uint32_t detail,
                     const char* format, const std::string& argument) const {
  if (m_providerHelper == nullptr || m_providerHelper->sendDlErrorResponse1Impl == nullptr) {
    // Without the helper function the client still gets the result code; only the codes and the
    // text are lost.
    callback(result, nullptr);
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format is a parameter here, so the compiler cannot check it against the argument and the
  // warning is silenced for this call only.
  m_providerHelper->sendDlErrorResponse1Impl(callback, result, main, detail, format, argument.c_str());
#pragma GCC diagnostic pop
}

void NodeBase::handleUnsupported(const Callback& callback, const std::string& operation) const {
  if (m_providerHelper == nullptr) {
    callback(dl::DL_UNSUPPORTED, nullptr);
    return;
  }
  error(callback, dl::DL_UNSUPPORTED, MAIN_NOT_IMPLEMENTED, DETAIL_NOT_AVAILABLE, "%s not implemented", operation);
}

// The parameters without names are not used: the answer depends on the operation alone, not on the
// address or the data.
void NodeBase::onCreate(const std::string&, const Variant*, const Callback& c) { handleUnsupported(c, "onCreate"); }
void NodeBase::onRemove(const std::string&, const Callback& c) { handleUnsupported(c, "onRemove"); }
void NodeBase::onBrowse(const std::string&, const Callback& c) { handleUnsupported(c, "onBrowse"); }
void NodeBase::onRead(const std::string&, const Variant*, const Callback& c) { handleUnsupported(c, "onRead"); }
void NodeBase::onWrite(const std::string&, const Variant*, const Callback& c) { handleUnsupported(c, "onWrite"); }
void NodeBase::onMetadata(const std::string&, const Callback& c) { handleUnsupported(c, "onMetadata"); }

// The manager and the converter are moved into the members, so the parameters are empty afterwards
// and must not be used in the body.
PointCollectionNodeBase::PointCollectionNodeBase(const std::string& description, std::int8_t nodeClass,
                                                 std::uint32_t flags,
                                                 std::shared_ptr<const pc::IPointCollectionManager> mgr,
                                                 std::shared_ptr<const IFbHelper> fbHelper,
                                                 const ProviderHelperT* helper)
    : NodeBase(helper), m_pointCollectionManager(std::move(mgr)), m_fbHelper(std::move(fbHelper)) {
  m_metaDataInfo.description = description;
  m_metaDataInfo.nodeClass = nodeClass;
  m_metaDataInfo.flags = flags;
}

// Answers with the bare code, since the helper that would format an error may be the pointer that
// is missing.
bool PointCollectionNodeBase::checkServicePointers(const Callback& callback) const {
  if (m_providerHelper == nullptr || !m_pointCollectionManager || !m_fbHelper) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return false;
  }
  return true;
}

// Works in a fixed order: kinematics name, point name, collection, units. The first failure is the
// one reported, and a false result means that the callback has been answered.
bool PointCollectionNodeBase::findData(const Callback& callback, const std::string& address,
                                       std::shared_ptr<pc::PointCollection>& collection,
                                       std::unique_ptr<pc::IUnitCfgHelper>* units, std::string* pointName) const {
  std::string kin;
  // The function pointer is tested before the call. For motion/kin/Robot/cfg/points/p1 the
  // kinematics name is Robot.
  bool ok = m_providerHelper->getKinName != nullptr && m_providerHelper->getKinName(address, kin);
  if (ok && pointName != nullptr) {
    // Runs only if the kinematics name was found, so both kinds of bad address end in the one
    // answer below. For the same address the point name is p1.
    ok = m_providerHelper->extractWildcardContentFromAddress != nullptr &&
         m_providerHelper->extractWildcardContentFromAddress(address, uri_parts::POINT_COLLECTION, *pointName);
  }
  if (!ok) {
    error(callback, dl::DL_INVALID_ADDRESS, MAIN_REFUSED, DETAIL_ADDRESS, "%s", "node address is invalid");
    return false;
  }
  const pc::IPointCollectionManager::Result r = m_pointCollectionManager->getPointCollection(kin, collection);
  // An unknown kinematics gets its own answer with the name in it, as the client can correct that.
  // Other manager errors share the general text.
  if (r == pc::IPointCollectionManager::E_KIN_NOT_FOUND) {
    error(callback, dl::DL_INVALID_ADDRESS, MAIN_REFUSED, DETAIL_KIN, "kinematic %s", kin);
    return false;
  }
  // A success code with an empty pointer is refused too, because the handlers use the collection
  // without a further test.
  if (r != pc::IPointCollectionManager::STS_OK || !collection) {
    error(callback, dl::DL_INVALID_HANDLE, MAIN_REFUSED, DETAIL_COLLECTION, "%s", "could not retrieve point collection");
    return false;
  }
  // Requests that do not convert values stop here, so a missing unit configuration does not block
  // creating, removing or browsing points.
  if (units == nullptr) return true;
  const pc::IPointCollectionManager::Result u = m_pointCollectionManager->getUnitCfgHelper(kin, *units);
  DlResult mapped = ResultHelper::toDlResult(u);
  // Turns success without a helper into a failure, which lets the callers dereference the units
  // freely.
  if (static_cast<int32_t>(mapped) >= 0 && !*units) mapped = dl::DL_INVALID_HANDLE;
  if (static_cast<int32_t>(mapped) < 0) {
    error(callback, mapped, MAIN_REFUSED, DETAIL_COLLECTION, "%s", "unit cfg helper");
    return false;
  }
  return true;
}

bool NodeBase::conversionDone(const Callback& callback, DlResult result, const DiagCollectorPtr& diag,
                              std::uint32_t main, const char* text) const {
  // Both conditions have to hold: a non-negative code and no collected diagnosis. A null collector
  // counts as no diagnosis, and then the code alone decides.
  if (static_cast<int32_t>(result) >= 0 && (!diag || diag->getAllDiag().empty())) return true;
  // A diagnosis next to a success code must not reach the client as success.
  if (static_cast<int32_t>(result) >= 0) result = dl::DL_INVALID_VALUE;
  // A null collector is tested first, which also keeps the dereference below valid. The provider
  // helper itself is not tested, so callers must have done that before.
  if (!diag || m_providerHelper->sendDlErrorResponse2Impl == nullptr) {
    error(callback, result, main, DETAIL_ADDRESS, "%s", text);
    return false;
  }
  // Response 2 takes the collector as well, so that the client sees each diagnosis of a partly bad
  // value and not just the summary text.
  m_providerHelper->sendDlErrorResponse2Impl(callback, result, main, DETAIL_ADDRESS, *diag, "%s", text);
  return false;
}

PointCollectionNode::PointCollectionNode(const std::string& description,
                                         std::shared_ptr<const pc::IPointCollectionManager> mgr,
                                         std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper)
    : PointCollectionNodeBase(description, 4, 5, std::move(mgr), std::move(fbHelper), helper) {}

// Reads all points in one value. One point that cannot be written fails the whole answer, because
// the converter stops at the first error.
void PointCollectionNode::onRead(const std::string& address, const Variant*, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  std::shared_ptr<pc::PointCollection> collection;
  std::unique_ptr<pc::IUnitCfgHelper> units;
  if (!findData(callback, address, collection, &units, nullptr)) return;
  Variant value;
  // A fresh collector for each request keeps diagnoses of earlier requests out of this answer.
  const DiagCollectorPtr diag = Frame::getInstance().createDiagCollector();
  const DlResult r = m_fbHelper->toFlatbuffer(collection->getAllPoints(), *units, value, diag);
  // Must be tested before the answer, since the value is filled only on success.
  if (!conversionDone(callback, r, diag, MAIN_FB_CONVERSION, "error serializing flatbuffer")) return;
  callback(dl::DL_OK, &value);
}

void PointCollectionNode::onMetadata(const std::string& address, const Callback& callback) {
  // Metadata needs neither the manager nor the converter, so only the helper is tested and the
  // answer works without them.
  if (m_providerHelper == nullptr || m_providerHelper->createMetaData4Impl == nullptr) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  m_providerHelper->createMetaData4Impl(address, cfg::TYPES_KIN_CFG_POINT_COLLECTION, "types/datalayer/string",
                                        m_metaDataInfo, callback, "", true, "");
}

PointNode::PointNode(const std::string& description, std::shared_ptr<const pc::IPointCollectionManager> mgr,
                     std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper)
    : PointCollectionNodeBase(description, 5, 11, std::move(mgr), std::move(fbHelper), helper) {}

// Adds a point with default data. The client sends just the name as a string; the data follows
// with a later write.
void PointNode::onCreate(const std::string& address, const Variant* data, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  if (data == nullptr) {
    error(callback, dl::DL_INVALID_HANDLE, MAIN_REFUSED, DETAIL_ADDRESS, "%s", "no data given for create");
    return;
  }
  // The type is checked before getString is used, and a null text is refused because std::string
  // cannot be built from null.
  if (data->getType() != dl::VariantType::STRING || data->getString() == nullptr) {
    error(callback, dl::DL_TYPE_MISMATCH, MAIN_REFUSED, DETAIL_STRING, "%s", "string expected");
    return;
  }
  std::shared_ptr<pc::PointCollection> collection;
  // Neither units nor a point name are asked for: the new name comes from the data, not from the
  // address.
  if (!findData(callback, address, collection, nullptr, nullptr)) return;
  const std::string name = data->getString();
  const DlResult r = ResultHelper::toDlResult(collection->addPoint(name, pc::PointData{}));
  if (static_cast<int32_t>(r) < 0) {
    error(callback, r, MAIN_REFUSED, r == static_cast<uint32_t>(dl::DL_INVALID_VALUE) ? DETAIL_INVALID_NAME : DETAIL_EXISTS,
          "point name: '%s'", name);
    return;
  }
  Variant answer;
  // The client gets the address of the new point. A create at motion/kin/Robot/cfg/points with the
  // name p1 answers motion/kin/Robot/cfg/points/p1.
  answer.setValue(address + "/" + name);
  callback(dl::DL_OK, &answer);
}

void PointNode::onRemove(const std::string& address, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  std::shared_ptr<pc::PointCollection> collection;
  std::string point;
  // The point name is required here, so an address from which none can be taken is refused before
  // the collection is touched.
  if (!findData(callback, address, collection, nullptr, &point)) return;
  const DlResult r = ResultHelper::toDlResult(collection->deletePoint(point));
  if (static_cast<int32_t>(r) < 0) {
    error(callback, r, MAIN_REFUSED, DETAIL_NOT_FOUND, "point name: '%s'", point);
    return;
  }
  // A success without a value, which is why no data pointer is passed.
  callback(dl::DL_OK_NO_CONTENT, nullptr);
}

void PointNode::onBrowse(const std::string& address, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  std::shared_ptr<pc::PointCollection> collection;
  if (!findData(callback, address, collection, nullptr, nullptr)) return;
  Variant answer;
  // Lists the names of the whole collection; nothing after the kinematics name in the address
  // narrows the list.
  answer.setValue(collection->getAllPointNames());
  callback(dl::DL_OK, &answer);
}

// Needs both optional parts of findData: the point name to fetch the data and the units to express
// it.
void PointNode::onRead(const std::string& address, const Variant*, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  std::shared_ptr<pc::PointCollection> collection;
  std::unique_ptr<pc::IUnitCfgHelper> units;
  std::string point;
  if (!findData(callback, address, collection, &units, &point)) return;
  pc::PointData data;
  // The data goes into a local first, and the conversion works on that.
  const DlResult r = ResultHelper::toDlResult(collection->getPointData(point, data));
  if (static_cast<int32_t>(r) < 0) {
    error(callback, r, MAIN_REFUSED, DETAIL_NOT_FOUND, "point name: '%s'", point);
    return;
  }
  Variant value;
  const DiagCollectorPtr diag = Frame::getInstance().createDiagCollector();
  // The name is paired with the data because it is part of the serialized point. A client can
  // change it there and write the value back to rename the point.
  const DlResult c = m_fbHelper->toFlatbuffer(std::make_pair(point, data), *units, value, diag);
  if (!conversionDone(callback, c, diag, MAIN_FB_CONVERSION, "error serializing flatbuffer")) return;
  callback(dl::DL_OK, &value);
}

// Replaces a point's data and renames it if the name in the data differs from the one in the
// address. The data is fully converted before the collection is changed, so a bad value alters
// nothing.
void PointNode::onWrite(const std::string& address, const Variant* data, const Callback& callback) {
  if (!checkServicePointers(callback)) return;
  if (data == nullptr) {
    error(callback, dl::DL_INVALID_HANDLE, MAIN_REFUSED, DETAIL_ADDRESS, "%s", "no data given for write");
    return;
  }
  std::shared_ptr<pc::PointCollection> collection;
  std::unique_ptr<pc::IUnitCfgHelper> units;
  std::string oldName;
  if (!findData(callback, address, collection, &units, &oldName)) return;
  std::pair<std::string, pc::PointData> point;
  const DiagCollectorPtr diag = Frame::getInstance().createDiagCollector();
  const DlResult c = m_fbHelper->fromFlatbuffer(*data, *units, point, diag);
  // Comes before the first change to the collection. Any diagnosis ends the request here.
  if (!conversionDone(callback, c, diag, MAIN_FB_CONVERSION, "error deserializing flatbuffer")) return;
  const std::string& newName = point.first;
  // With an address ending in p1 and p2 in the data, p1 is first renamed to p2. With equal names
  // the rename is skipped, since a name that is already taken is refused.
  if (newName != oldName) {
    const pc::PointCollectionResult r = collection->renamePoint(oldName, newName);
    switch (r) {
      case pc::STS_OK: break;
      case pc::E_INVALID_POINT_NAME:
        // The answers name the point that caused the refusal: the new name here and for a
        // duplicate, the old one when it was not found.
        error(callback, dl::DL_INVALID_VALUE, MAIN_REFUSED, DETAIL_INVALID_NAME,
              "renaming failed: new name '%s' is invalid", newName);
        return;
      case pc::E_POINT_ALREADY_EXISTS:
        error(callback, dl::DL_ALREADY_EXISTS, MAIN_REFUSED, DETAIL_EXISTS, "renaming failed: point '%s' already exists",
              newName);
        return;
      default:
        error(callback, dl::DL_INVALID_ADDRESS, MAIN_REFUSED, DETAIL_NOT_FOUND, "renaming failed: point '%s' not found",
              oldName);
        return;
    }
  }
  // Has to follow the rename, because the data is stored under the new name. Moving point.second
  // leaves point.first intact, so the reference newName stays valid for the error text below.
  const DlResult u = ResultHelper::toDlResult(collection->updatePointData(newName, std::move(point.second)));
  if (static_cast<int32_t>(u) < 0) {
    error(callback, u, MAIN_REFUSED, DETAIL_NOT_FOUND, "update failed: '%s' not found", newName);
    return;
  }
  callback(dl::DL_OK_NO_CONTENT, nullptr);
}

void PointNode::onMetadata(const std::string& address, const Callback& callback) {
  // Uses another helper function than the collection node, with a single type address, so the test
  // is for that pointer.
  if (m_providerHelper == nullptr || m_providerHelper->createMetaData3Impl == nullptr) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  m_providerHelper->createMetaData3Impl(address, cfg::TYPES_KIN_CFG_POINT_COLLECTION_POINT, m_metaDataInfo, callback,
                                        "", false);
}

// Both commands share the node class and flags set here; the derived classes add their type
// address.
CmdMoveToPointNodeBase::CmdMoveToPointNodeBase(const std::string& description, std::string typeAddress,
                                               std::shared_ptr<const IFbHelper> fbHelper,
                                               const ProviderHelperT* helper)
    : NodeBase(helper), m_fbHelper(std::move(fbHelper)), m_typeAddress(std::move(typeAddress)) {
  m_metaDataInfo.description = description;
  m_metaDataInfo.nodeClass = 6;
  m_metaDataInfo.flags = 4;
}

namespace {
// Calls a move-to-point slot with the table's handle.
core::MotionResult callMoveToPoint(MovExtSlot slot, const MotionCmdIf2T& table, const core::dia::CmdSourceInfo& source,
                                   const std::string& kinName, const std::string& pointName,
                                   const core::cmd::DynamicLimitsT& limits, bool buffered, unsigned long& cmdId) {
  // The table stores the slot under a general function type. The cast is valid only if the
  // function behind it really has the signature of MoveToPointFn, so the two must be changed
  // together.
  auto fn = reinterpret_cast<cmd::MoveToPointFn>(slot);
  // The C strings belong to the caller's std::string objects and are valid for the duration of
  // this call. The id is passed by reference for the slot to fill.
  return fn(table.handle, source, kinName.c_str(), pointName.c_str(), limits, buffered, cmdId);
}
}  // namespace

core::MotionResult CmdMoveToPointLinNode::executeMotion(const MotionCmdIf2T& table,
                                                        const core::dia::CmdSourceInfo& source,
                                                        const std::string& kinName, const std::string& pointName,
                                                        const core::cmd::DynamicLimitsT& limits, bool buffered,
                                                        unsigned long& cmdId) const {
  // Reads the slot directly; onCreate has already tested table.kin and this slot through
  // isMotionCmdAvailable.
  return callMoveToPoint(table.kin->kinMoveToPointLin, table, source, kinName, pointName, limits, buffered, cmdId);
}

core::MotionResult CmdMoveToPointDirectNode::executeMotion(const MotionCmdIf2T& table,
                                                           const core::dia::CmdSourceInfo& source,
                                                           const std::string& kinName, const std::string& pointName,
                                                           const core::cmd::DynamicLimitsT& limits, bool buffered,
                                                           unsigned long& cmdId) const {
  return callMoveToPoint(table.kin->kinMoveToPointDirect, table, source, kinName, pointName, limits, buffered, cmdId);
}

// The checks run from the data to the address to the command table, and only then is the slot
// called. A request that is refused on the way has started no motion.
void CmdMoveToPointNodeBase::onCreate(const std::string& address, const Variant* data, const Callback& callback) {
  // Only these two are needed here; point data is not looked up, as the point name is just passed
  // on to the command.
  if (m_providerHelper == nullptr || !m_fbHelper) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  if (data == nullptr) {
    error(callback, dl::DL_INVALID_HANDLE, MAIN_NOT_IMPLEMENTED, DETAIL_ADDRESS, "%s",
          "no data provided, expected flatbuffer");
    return;
  }
  cmd::CmdKinMoveToPointData cmdData;
  const DiagCollectorPtr diag = Frame::getInstance().createDiagCollector();
  const DlResult r = m_fbHelper->fromFlatbuffer(*data, cmdData, diag);
  // Ends the request on a decoding error, for example when the dynamic limits are missing from the
  // data.
  if (!conversionDone(callback, r, diag, MAIN_NOT_IMPLEMENTED, "error deserializing flatbuffer")) return;
  std::string kin;
  if (m_providerHelper->getKinName == nullptr || !m_providerHelper->getKinName(address, kin)) {
    error(callback, dl::DL_INVALID_ADDRESS, MAIN_NOT_IMPLEMENTED, DETAIL_ADDRESS, "%s", "Object not found");
    return;
  }
  const MotionCmdIf2T* table = Frame::getInstance().getMotionCmdIF();
  // The table pointer is tested first because the availability check takes a reference.
  if (table == nullptr || !isMotionCmdAvailable(*table)) {
    error(callback, dl::DL_INVALID_HANDLE, MAIN_NOT_IMPLEMENTED, DETAIL_NOT_AVAILABLE, "%s",
          "Motion command is not available");
    return;
  }
  // Marks the command as coming from the data layer and gives the request's address as its origin.
  const core::dia::CmdSourceInfo source{core::dia::CmdSourceType::DATALAYER, 0, address.c_str()};
  // The id is sent only when the command was accepted; the starting zero never reaches the client
  // as a failure value.
  unsigned long id = 0;
  const core::MotionResult result =
      executeMotion(*table, source, kin, cmdData.pointName, cmdData.limits, cmdData.buffered, id);
  if (!core::isMotionFailure(result)) {
    Variant answer;
    // Widened to 64 bits because unsigned long may have 32 bits, and the metadata announces
    // types/datalayer/uint64.
    answer.setValue(static_cast<std::uint64_t>(id));
    callback(dl::DL_OK, &answer);
    return;
  }
  char text[32];
  // Fallback text for the two answers without a usable diagnosis. It needs at most 28 bytes: 19
  // for the fixed part, 8 hex digits and the ending zero, so 32 are enough.
  std::snprintf(text, sizeof text, "cmd returnValue: 0x%x", result);
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  // Each step of this chain can give null, and a null is carried on to the one test below.
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  core::IObj* obj = objs != nullptr ? objs->findObject(kin.c_str(), core::ObjectType::Kinematics) : nullptr;
  if (obj == nullptr) {
    // Without the kinematics object there is no diagnosis to read, so the command's return value
    // is the only detail.
    error(callback, dl::DL_INVALID_ADDRESS, MAIN_INVALID_CMD_DATA, DETAIL_KIN, "%s", text);
    return;
  }
  core::dia::IDia* d = obj->getDiagnosis();
  // A main code of 0 counts as no diagnosis. Sending it on would give the client an error without
  // a code.
  if (d == nullptr || d->getMainDiagCode() == 0) {
    error(callback, dl::DL_CREATION_FAILED, MAIN_INVALID_CMD_DATA, DETAIL_CMD_FAILED, "%s", text);
    return;
  }
  // The description goes on as plain text, never as a format.
  error(callback, dl::DL_CREATION_FAILED, d->getMainDiagCode(), d->getDetailedDiagCode(), "%s", d->getDescription());
}

void CmdMoveToPointNodeBase::onMetadata(const std::string& address, const Callback& callback) {
  // Needs only the helper, so the metadata stays available even when the motion command is not.
  if (m_providerHelper == nullptr || m_providerHelper->createMetaData4Impl == nullptr) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  // The same address is given for both type arguments; the last argument is the type of the
  // command id that onCreate answers with.
  m_providerHelper->createMetaData4Impl(address, m_typeAddress, m_typeAddress, m_metaDataInfo, callback, "", true,
                                        "types/datalayer/uint64");
}

}  // namespace motion::robotics::provider
