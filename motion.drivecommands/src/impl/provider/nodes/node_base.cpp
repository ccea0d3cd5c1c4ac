/*
 * Supplies what the provider nodes share: default answers for requests a node does not support,
 * the sending of errors and metadata, and the way from an address to the axis object, its probe
 * configuration and its probe status. The probe lookups build on each other, from
 * getAxisProbeCfgByAddress through the probe manager and axisOf down to getObjectByName. Those
 * that take a callback have already answered it when they return a negative result, so the caller
 * just returns. On success the callback is still unanswered. getObject and getObjectByName send
 * nothing and leave the answer to the caller.
 */
#include "provider/nodes/node_base.h"

#include <cstdio>

#include "cfg/drive_cmd_probe_cfg.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::provider {

namespace {
// Gives null when the frame's helper is not a ProviderHelperT. The callers check for that and
// answer the callback directly.
const core::provider_new::ProviderHelperT* helper() {
  return dynamic_cast<const core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
}
}  // namespace

// Answers the callback with an error. Without a helper function the caller still gets the result
// code, but main, detail and the text are lost.
void sendError(const Callback& callback, DlResult result, std::uint32_t main, std::uint32_t detail,
               const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer texts are cut to 255 characters plus the terminating zero, which can happen with long
  // addresses.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const auto* h = helper();
  if (h != nullptr && h->sendDlErrorResponse1Impl != nullptr) {
    // The finished text goes in as an argument, not as the format, so a percent sign in an address
    // is not interpreted a second time.
    h->sendDlErrorResponse1Impl(callback, result, main, detail, "%s", text);
    return;
  }
  callback(result, nullptr);
}

void sendMetadata(const std::string& type, const MetaDataInfo& info, const Callback& callback, bool browse) {
  const auto* h = helper();
  if (h != nullptr && h->createMetaData1Impl != nullptr) {
    h->createMetaData1Impl(type, info, callback, "", browse);
    return;
  }
  // The request has to be answered on this path as well, or the client would wait for a reply.
  callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
}

std::string typeAddressOf(const std::string& pattern) {
  std::string p = pattern;
  for (std::size_t at = p.find("/*"); at != std::string::npos; at = p.find("/*")) p.erase(at, 2);
  return "types/" + p;
}

// The default answer behind the handlers below. A derived node overrides those it supports and
// leaves the rest to this.
void NodeBase::notImplemented(const Callback& callback) {
  sendError(callback, comm::datalayer::DL_UNSUPPORTED, 0x090F2040u, 0x0C57010Bu, "%s", "not implemented");
}
void NodeBase::onCreate(const std::string& address, const Variant*, const Callback& callback) {
  // The trace names its source without path and extension.
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "node_base", __func__, __LINE__, "NodeBase::onCreate(%s)",
                      address.c_str());
  notImplemented(callback);
}
void NodeBase::onRemove(const std::string&, const Callback& callback) { notImplemented(callback); }
void NodeBase::onBrowse(const std::string&, const Callback& callback) { notImplemented(callback); }
void NodeBase::onRead(const std::string&, const Variant*, const Callback& callback) { notImplemented(callback); }
void NodeBase::onWrite(const std::string&, const Variant*, const Callback& callback) { notImplemented(callback); }
void NodeBase::onMetadata(const std::string&, const Callback& callback) { notImplemented(callback); }

// Looks the object up by name and sends no answer. On DL_INVALID_ADDRESS obj is null; on
// DL_INVALID_HANDLE, when there is no object manager, obj is not touched.
DlResult NodeBase::getObjectByName(const std::string& name, core::IObj*& obj, core::ObjectType* type) {
  core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objects = ext != nullptr ? ext->getObjManager() : nullptr;
  if (objects == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
  obj = objects->findObject(name.c_str(), core::ObjectType::Undefined);
  if (obj == nullptr) return comm::datalayer::DL_INVALID_ADDRESS;
  // Optional output, written on success and not otherwise.
  if (type != nullptr) *type = obj->getObjectType();
  return comm::datalayer::DL_OK;
}

DlResult NodeBase::getObject(const std::string& address, core::IObj*& obj, std::string* name,
                             core::ObjectType* type) {
  std::string n;
  if (!core::provider_new::ProviderHelper::getObjectName(address, n)) return comm::datalayer::DL_INVALID_ADDRESS;
  // Filled before the lookup, so the caller has the name even if no such object exists.
  if (name != nullptr) *name = n;
  return getObjectByName(n, obj, type);
}

// Returns the segment that follows element. With /probe, the address
// motion/axs/X/cfg/functions/probe/probe1/signal has its match at 26, so e is 32 and the value is
// the six characters from 33 on, probe1. On false, value is left as it was.
bool NodeBase::getUriPartName(const std::string& address, const std::string& element, std::string& value) {
  if (address.empty() || element.empty()) return false;
  // The leading slash ties the match to the start of a segment. An element containing the motion
  // root is let through without it, since an address may begin there.
  if (element[0] != '/' && element.find(node_tree::MOTION) == std::string::npos) return false;
  if (element.back() == '/') return false;
  const std::size_t at = address.find(element);
  if (at == std::string::npos) return false;
  const std::size_t e = at + element.size();
  // The slash must follow at once, so that /dead-time does not match inside /dead-time-ex, and at
  // least one character must come after it.
  if (!(e + 1 < address.size()) || address[e] != '/') return false;
  const std::size_t next = address.find('/', e + 1);
  // Two slashes in a row would give an empty name.
  if (next == e + 1) return false;
  // Without a further slash the segment runs to the end of the address.
  value = address.substr(e + 1, next == std::string::npos ? std::string::npos : next - (e + 1));
  return true;
}

namespace {
// The axis of the address, answered when it is none. A kinematics under
// motion/axs/ has no axis interface and is answered like a missing object.
DlResult axisOf(const std::string& address, core::IObj*& obj, const Callback& callback) {
  const DlResult r = NodeBase::getObject(address, obj, nullptr, nullptr);
  // After this check a non-negative result guarantees an object with an axis interface, which is
  // why the callers use toIObjAxs() without testing it again.
  if (r == static_cast<uint32_t>(comm::datalayer::DL_INVALID_ADDRESS) || (static_cast<int32_t>(r) >= 0 && (obj == nullptr || obj->toIObjAxs() == nullptr))) {
    sendError(callback, comm::datalayer::DL_INVALID_ADDRESS, 0x090F2001u, 0x0C570101u, "object not found at address %s",
              address.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  // Results are told apart by sign: as a signed number a failure is negative. Other failures keep
  // their own code, for example DL_INVALID_HANDLE for a missing object manager.
  if (static_cast<int32_t>(r) < 0) {
    sendError(callback, r, 0x090F2001u, 0x0C560270u, "%s", "Invalid configuration interface");
    return r;
  }
  return r;
}
}  // namespace

// Goes from the axis to its configuration, to the external parts and to the probe part. A break in
// that chain is answered with DL_INVALID_HANDLE, in contrast to DL_INVALID_ADDRESS for an unknown
// axis.
DlResult NodeBase::getAxisProbeCfgManagerByAddress(const std::string& address,
                                                   std::shared_ptr<probe::IProbeManager>& mgr,
                                                   const Callback& callback) {
  core::IObj* obj = nullptr;
  const DlResult r = axisOf(address, obj, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  core::cfg::IAxsCfg* cfg = obj->toIObjAxs()->getAxsCfg();
  core::cfg::IExtCfg* ext = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  if (ext == nullptr) {
    sendError(callback, comm::datalayer::DL_INVALID_HANDLE, 0x090F2001u, 0x0C560270u, "%s",
              "Invalid external configuration interface");
    return comm::datalayer::DL_INVALID_HANDLE;
  }
  // The cast also gives null when the part stored under this handle has another type, so both
  // cases end in the same error.
  auto* part = dynamic_cast<probe::DriveCmdProbeCfg*>(ext->get(Frame::getInstance().getExtCfgHandleProbe()));
  if (part == nullptr) {
    sendError(callback, comm::datalayer::DL_INVALID_HANDLE, 0x090F2001u, 0x0C560270u, "%s",
              "Invalid probe motion axis configuration");
    return comm::datalayer::DL_INVALID_HANDLE;
  }
  mgr = part->getProbeManager();
  return comm::datalayer::DL_OK;
}

// On success both probeName and probe are set. If the name is unknown to the manager, probeName is
// filled already although the call fails.
DlResult NodeBase::getAxisProbeCfgByAddress(const std::string& address, std::string& probeName,
                                            std::shared_ptr<probe::IProbe>& probe, const Callback& callback) {
  std::shared_ptr<probe::IProbeManager> mgr;
  const DlResult r = getAxisProbeCfgManagerByAddress(address, mgr, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  if (!getUriPartName(address, uri_parts::PROBE, probeName)) {
    sendError(callback, comm::datalayer::DL_INVALID_ADDRESS, 0x090F0051u, 0x0C570101u,
              "Could not extract uri part %s from address %s", uri_parts::PROBE, address.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  probe = mgr->findProbe(probeName);
  if (!probe) {
    sendError(callback, comm::datalayer::DL_INVALID_ADDRESS, 0x090F0051u, 0x0C570101u, "Could not find probe %s",
              probeName.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  return comm::datalayer::DL_OK;
}

// Reads the status from the axis data, not from the configuration, so it works without the probe
// manager.
DlResult NodeBase::getAxisPrbStatusByAddress(const std::string& address, core::cmd::probe::ProbeStatus& status,
                                             const Callback& callback) {
  core::IObj* obj = nullptr;
  const DlResult r = axisOf(address, obj, callback);
  if (static_cast<int32_t>(r) < 0) return r;
  std::string name;
  if (!getUriPartName(address, uri_parts::PROBE, name)) {
    sendError(callback, comm::datalayer::DL_INVALID_ADDRESS, 0x090F0051u, 0x0C570101u,
              "Could not extract uri part %s from address %s", uri_parts::PROBE, address.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  // Only the two probes have a probe value; any other name reads as idle.
  const std::int32_t index = name == probe::PROBE_NAME_1 ? 0 : name == probe::PROBE_NAME_2 ? 1 : -1;
  core::data::IAxsData* data = obj->toIObjAxs()->getData();
  // The index is tested before the cast, so -1 is not turned into a ProbeIndex.
  core::data::IProbeValue* pv =
      index >= 0 && data != nullptr ? data->getProbeValue(static_cast<core::cmd::probe::ProbeIndex>(index)) : nullptr;
  core::data::ActualProbeValueT v;
  v.leading = 100;
  if (pv != nullptr) pv->getValue(v);
  status = static_cast<core::cmd::probe::ProbeStatus>(v.info[4]);
  // Success is 1 here, not DL_OK. Callers must test the sign, as the functions above do, and not
  // compare with DL_OK.
  return DlResult(1u);
}

}  // namespace motion::drivecmd::provider
