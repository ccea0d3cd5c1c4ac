/*
 * Shared groundwork for the data layer nodes: it resolves a request address to an axis, its
 * configuration or data, a pipeline, a calculation step or a flex profile, converts values between
 * SI and other units, and sends responses. Lookups are layered, so the deeper ones call getObject
 * first and then narrow the result through null-checked interfaces. A lookup that takes a callback
 * normally answers it on failure, so the caller just returns; helpers without one report by return
 * value alone. Kernel services come from function tables fetched through Frame, which may be null
 * and are tested before use in the response helpers.
 */
#include "impl/provider/nodes/node_base.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/diag_collector.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"
#include "motion/sync/node_addresses.h"
#include "frame/helper_tables.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
using motion::core::provider_new::ProviderHelperT;
namespace dc = diag_codes;

namespace {

// The object name after "motion/kin/" or "motion/axs/".
bool objectNameOf(const std::string& address, std::string& name) {
  // The pointer and the function entry are tested separately, since a table can exist with an
  // entry left null. False also means that the address carries no object name, so callers can't
  // tell the two cases apart.
  const ProviderHelperT* h = providerHelper();
  // Without the kernel's helper no name is taken from the address.
  return h != nullptr && h->getObjectName != nullptr && h->getObjectName(address, name);
}

const motion::core::UnitHelperT* units() { return unitHelperTable(); }

// Null never leaves this function: a null table, a unit at or beyond UNIT_TABLE_SIZE or a null
// name gives an empty string. The result can therefore go straight into a "%s" argument. The range
// test comes before the table call, so an out-of-range unit is not handed to it.
const char* unitName(Unit u) {
  const motion::core::UnitHelperT* t = units();
  const char* n = t != nullptr && u < motion::core::UNIT_TABLE_SIZE ? t->unitToNameString(u) : nullptr;
  return n != nullptr ? n : "";
}
// Same guards as unitName, but for the short form. The text variant of getStandardUnit relies on
// the empty string to recognise a unit without an abbreviation.
const char* unitAbbr(Unit u) {
  const motion::core::UnitHelperT* t = units();
  const char* n = t != nullptr && u < motion::core::UNIT_TABLE_SIZE ? t->unitToString(u) : nullptr;
  return n != nullptr ? n : "";
}

}  // namespace

// Fetched from Frame on each call instead of being cached, so callers see the current pointer. It
// may be null, and the entries inside it may be null too; check both before calling through it.
const ProviderHelperT* providerHelper() {
  return static_cast<const ProviderHelperT*>(Frame::getInstance().getProviderHelper());
}

// Formats the message locally first, then hands the finished text to the kernel's helper. If the
// helper or its entry is null, the callback is answered directly with DL_SUBMODULE_FAILURE, and
// the requested result, codes and text are dropped. An empty callback is tolerated on that path.
void sendError(const ResponseCallback& callback, DlResult result, std::uint32_t mainCode, std::uint32_t detailCode,
               const char* format, ...) {
  // vsnprintf cuts at the buffer size, so at most 255 characters of a message survive, terminator
  // excluded. Long addresses in a message may lose their tail, but can't overrun the buffer.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const ProviderHelperT* h = providerHelper();
  if (h == nullptr || h->sendDlErrorResponse1Impl == nullptr) {
    if (callback) callback(DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  // Texts from requests are arguments, never formats.
  h->sendDlErrorResponse1Impl(callback, result, mainCode, detailCode, "%s", text);
}

// Sends an error together with the diagnoses gathered in the module's own collector. The kernel
// takes its own collector type, so the entries are copied one by one into an instance created
// through Frame. Without that instance or the helper entry, the diagnoses are folded into the
// plain message instead.
void sendErrorWithDiag(const ResponseCallback& callback, DlResult result, std::uint32_t mainCode,
                       std::uint32_t detailCode, const IDiagCollector& collector, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const ProviderHelperT* h = providerHelper();
  // Owned here and released when the function returns, so the kernel collector stays alive during
  // the response call below, which gets it by reference. The dynamic_cast yields null both for a
  // failed creation and for an object of another type; one test then covers both.
  std::unique_ptr<motion::core::IAmCreatable> made(Frame::getInstance().createDiagCollectorInstance());
  auto* kernel = dynamic_cast<motion::core::IDiagCollector*>(made.get());
  if (h == nullptr || h->sendDlErrorResponse2Impl == nullptr || kernel == nullptr) {
    std::string all = text;
    // With the message "bad" and two diagnoses "a" and "b", the text becomes "bad; a; b".
    // sendError formats it into its own 256 byte buffer again, so a long list is cut at the end
    // and the first entries are the ones kept.
    for (const auto& d : collector.getAllDiag()) all += "; " + d.m_text;
    sendError(callback, result, mainCode, detailCode, "%s", all.c_str());
    return;
  }
  // Has to come before the loop, because clearing afterwards would drop the entries just added.
  kernel->clear();
  kernel->setUriBasePath(std::string());
  for (const auto& d : collector.getAllDiag()) {
    // The diagnosis text is passed as an argument to "%s", so a percent sign within it is printed
    // and not read as a format.
    kernel->addDiagnosis(d.m_mainDiag, d.m_detailDiag, d.m_objName, "%s", d.m_text.c_str());
  }
  h->sendDlErrorResponse2Impl(callback, result, mainCode, detailCode, *kernel, "%s", text);
}

// Forwards to the kernel, which builds the metadata and gets the callback for its answer. If that
// service is absent the callback is answered here with DL_SUBMODULE_FAILURE, so the request does
// not stay open.
void sendMetaData(const std::string& type, const MetaDataInfo& info, const ResponseCallback& callback,
                  const std::string& unit, bool browse) {
  const ProviderHelperT* h = providerHelper();
  if (h == nullptr || h->createMetaData1Impl == nullptr) {
    if (callback) callback(DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  h->createMetaData1Impl(type, info, callback, unit, browse);
}

// Variant of sendMetaData for nodes whose create type, and the type returned by a create, differ
// from the plain type. It depends on a different helper entry, so one of the two functions can
// work while the other falls back to DL_SUBMODULE_FAILURE.
void sendMetaData2(const std::string& type, const std::string& createType, const MetaDataInfo& info,
                   const ResponseCallback& callback, const std::string& unit, bool browse,
                   const std::string& createOutType) {
  const ProviderHelperT* h = providerHelper();
  if (h == nullptr || h->createMetaData2Impl == nullptr) {
    if (callback) callback(DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  h->createMetaData2Impl(type, createType, info, callback, unit, browse, createOutType);
}

// Chooses the main diagnosis code by the kind of object in the address. The kernel's own mapping
// has priority; the text search is the fallback. There, "motion/axs/X/cfg" gives 0x090F0051 and
// "motion/kin/K/cfg" gives 0x090F0052. The trailing slash in the search text matters: the bare
// "motion/axs" matches neither and gives 0x090F0053.
std::uint32_t configMainDiag(const std::string& address) {
  if (const ProviderHelperT* h = providerHelper(); h != nullptr && h->getConfigMainDiag != nullptr) {
    return h->getConfigMainDiag(address);
  }
  if (address.find("motion/axs/") != std::string::npos) return 0x090F0051;
  if (address.find("motion/kin/") != std::string::npos) return 0x090F0052;
  return 0x090F0053;
}

// The builder must already be finished, since FlatBuffers hands out the buffer pointer and size of
// the final message only then. The callback receives the address of a local Variant, which is gone
// once this function returns, so a receiver has to take the content during the call.
void answerFlatbuffer(const ResponseCallback& callback, flatbuffers::FlatBufferBuilder& builder) {
  Variant v;
  if (v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize()) != DL_OK) {
    sendError(callback, DL_SUBMODULE_FAILURE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Answer could not be stored");
    return;
  }
  callback(DL_OK, &v);
}

// Stores the list as a string array and answers with DL_OK; an empty list is a valid answer too.
// As in answerFlatbuffer, the Variant lives only for the duration of the callback.
void answerStrings(const ResponseCallback& callback, const std::vector<std::string>& texts) {
  Variant v;
  v.setValue(texts);
  callback(DL_OK, &v);
}

// Returns a copy, so the text stays valid after the collector is cleared or destroyed. An empty
// collector gives an empty string, which spares callers a check before front().
std::string firstDiagText(const IDiagCollector& collector) {
  const auto& all = collector.getAllDiag();
  return all.empty() ? std::string() : all.front().m_text;
}

// A request can come without a Variant or with one that holds no type; both count as having no
// value. The null test must stay first, as getType() is called on the pointer.
bool hasValue(const Variant* value) {
  return value != nullptr && value->getType() != VariantType::UNKNOWN;
}

const char* unitAbbreviation(Unit unit) { return unitAbbr(unit); }

// Returns false for a null text or a null unit table without calling the converter. In those two
// cases unit keeps the value the caller gave it.
bool unitFromAbbreviation(const char* text, Unit& unit) {
  const motion::core::UnitHelperT* t = units();
  return t != nullptr && text != nullptr && t->stringToEnum(text, unit);
}

NodeBase::NodeBase(IProviderMgr& providerMgr) : m_providerMgr(providerMgr) {}
NodeBase::~NodeBase() = default;

namespace {
// Common answer of the default handlers below. A node class overrides the operations it supports;
// the others still answer their callback with DL_UNSUPPORTED, so the client gets a response
// instead of waiting.
void notImplemented(const ResponseCallback& callback) {
  sendError(callback, DL_UNSUPPORTED, dc::MAIN_NOT_IMPLEMENTED, dc::DETAIL_NOT_IMPLEMENTED, "not implemented");
}
}  // namespace

void NodeBase::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  SYNC_TRACE_MSG("NodeBase::onCreate(%s)", address.c_str());
  notImplemented(callback);
}
void NodeBase::onRemove(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onBrowse(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onMetadata(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }

// Takes the address segment that follows part. With "motion/axs/X/cfg" and "motion/axs", the match
// ends at index 10, the next slash is at 12, and the segment is the one character "X". Nothing is
// sent on failure and segment is left unchanged, so callers word their own error.
bool NodeBase::getUriPartName(const std::string& address, const std::string& part, std::string& segment) {
  if (address.empty() || part.empty()) return false;
  // A part has to begin with a slash or contain "motion". This keeps a bare word from matching in
  // the middle of an object name, for example "steps" inside an axis called "mysteps".
  if (part.front() != '/' && part.find("motion") == std::string::npos) return false;
  // The separator is checked below as the character after the match, so a part that already ends
  // in a slash would make that check look one place too far.
  if (part.back() == '/') return false;
  // Only the first occurrence is examined. If it is not followed by a slash, the result is false
  // even when a later occurrence would fit.
  const std::size_t at = address.find(part);
  if (at == std::string::npos) return false;
  const std::size_t start = at + part.size();
  // Demands a slash right after the match and at least one character behind it. "motion/axsOld/X"
  // fails on the first condition, "motion/axs/" on the second. The length test comes first and so
  // also guards the index access.
  if (start + 1 >= address.size() || address[start] != '/') return false;
  const std::size_t end = address.find('/', start + 1);
  std::string s = address.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  // Two slashes in a row, as in "motion/axs//cfg", give an empty segment, which is not accepted as
  // a name.
  if (s.empty()) return false;
  segment = std::move(s);
  return true;
}

// Builds the configuration address of a pipeline on the same axis as the given address. Returns an
// empty string if the address has no axis segment, so callers must test for that before using the
// result.
std::string pipelineConfigAddress(const std::string& address, const std::string& pipelineName) {
  std::string axis;
  if (!NodeBase::getUriPartName(address, "motion/axs", axis)) return std::string();
  std::string result = cfg::SINGLE_PIPELINE;
  // The template needs one '*' for the axis and a later one for the pipeline. The first search
  // runs from the front and the second from the back: if the axis segment is itself "*", the
  // second replacement still hits the pipeline's place and not the axis just inserted.
  result.replace(result.find('*'), 1, axis);
  result.replace(result.rfind('*'), 1, pipelineName);
  return result;
}

// Resolves the object named in the address and sends no response itself; pair it with
// answerObjectFailure or a message of your own. DL_INVALID_ADDRESS covers both an address without
// a name and a name without an object.
DlResult NodeBase::getObject(const std::string& address, motion::core::IObj*& object, std::string* name,
                             motion::core::ObjectType* type) {
  std::string objectName;
  if (!objectNameOf(address, objectName)) return DL_INVALID_ADDRESS;
  // Filled in before the lookup, so a caller can put the name in its error text even when no
  // object is found.
  if (name != nullptr) *name = objectName;
  return getObjectByName(objectName, object, type);
}

// Two failures are kept apart: DL_INVALID_HANDLE means that the motion extension or its object
// manager is not available, DL_INVALID_ADDRESS that the manager has no object of this name. In the
// second case object has been set to null. On success it is a plain pointer that the caller does
// not own.
DlResult NodeBase::getObjectByName(const std::string& name, motion::core::IObj*& object,
                                   motion::core::ObjectType* type) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  motion::core::obj_manager::IObjectManager* mgr = ext != nullptr ? ext->getObjManager() : nullptr;
  if (mgr == nullptr) return DL_INVALID_HANDLE;
  object = mgr->findObject(name.c_str(), motion::core::ObjectType::Undefined);
  if (object == nullptr) return DL_INVALID_ADDRESS;
  if (type != nullptr) *type = object->getObjectType();
  return DL_OK;
}

// Turns a failed getObject into a response. A bad address is reported with the address itself,
// anything else with otherText and the interface detail code. The result is passed through
// unchanged, so callers can answer and return in one statement.
DlResult NodeBase::answerObjectFailure(DlResult result, const std::string& address, const ResponseCallback& callback,
                                       const char* otherText) {
  if (result == static_cast<uint32_t>(DL_INVALID_ADDRESS)) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object not found at address %s",
              address.c_str());
  } else {
    sendError(callback, result, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", otherText);
  }
  return result;
}

// Entry point of the axis lookups. If the return value is not DL_OK, the callback has already been
// answered and the caller must not answer it again.
DlResult NodeBase::getAxsObjByAddress(const std::string& address, motion::core::IObjAxs*& axis,
                                      const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  if (r != DL_OK) return answerObjectFailure(r, address, callback);
  // A kinematics below "motion/axs" has no axis view: refused, never cast.
  axis = object->toIObjAxs();
  if (axis == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid external configuration interface");
    return DL_INVALID_HANDLE;
  }
  return DL_OK;
}

// Goes one step further than getAxsObjByAddress, to the axis configuration. axsCfg is null after a
// failed last step, so use it only when DL_OK is returned.
DlResult NodeBase::getAxsConfig(const std::string& address, motion::core::cfg::IAxsCfg*& axsCfg,
                                const ResponseCallback& callback) {
  motion::core::IObjAxs* axis = nullptr;
  const DlResult r = getAxsObjByAddress(address, axis, callback);
  if (r != DL_OK) return r;
  axsCfg = axis->getAxsCfg();
  if (axsCfg == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_AXS_CFG, dc::DETAIL_INTERFACE, "%s",
              "Invalid external configuration interface");
    return DL_INVALID_HANDLE;
  }
  return DL_OK;
}

// Fetches this module's part of an axis configuration by the handle Frame holds for it. A null
// axsCfg is the one case that returns an error without answering the callback, so callers check
// the pointer first, as getSyncAxsConfigByAddress does through getAxsConfig.
DlResult NodeBase::getSyncAxsConfig(motion::core::cfg::IAxsCfg* axsCfg, ISyncAxsCfg*& syncCfg,
                                    const ResponseCallback& callback) {
  if (axsCfg == nullptr) return DL_INVALID_HANDLE;
  motion::core::cfg::IExtCfg* ext = axsCfg->getExtCfg();
  if (ext == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid external configuration interface");
    return DL_INVALID_HANDLE;
  }
  // dynamic_cast passes null through, so the test below catches both a handle with nothing stored
  // under it and a stored part of another type.
  syncCfg = dynamic_cast<ISyncAxsCfg*>(ext->get(Frame::getInstance().getExtCfgHandleAxs()));
  if (syncCfg == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid sync motion axis configuration");
    return DL_INVALID_HANDLE;
  }
  return DL_OK;
}

DlResult NodeBase::getSyncAxsConfigByAddress(const std::string& address, ISyncAxsCfg*& syncCfg,
                                             const ResponseCallback& callback) {
  motion::core::cfg::IAxsCfg* axsCfg = nullptr;
  const DlResult r = getAxsConfig(address, axsCfg, callback);
  if (r != DL_OK) return r;
  return getSyncAxsConfig(axsCfg, syncCfg, callback);
}

// Collects the interfaces of an axis in one lookup, so a node need not resolve the address
// repeatedly. DL_OK states only that the axis exists: the configuration, data and system pointers
// are stored as delivered, without a null test here.
DlResult NodeBase::getCommonInterfacesByAddress(const std::string& address, CommonInterfaces& interfaces,
                                                const ResponseCallback& callback) {
  motion::core::IObjAxs* axis = nullptr;
  const DlResult r = getAxsObjByAddress(address, axis, callback);
  if (r != DL_OK) return r;
  interfaces.m_obj = axis->toIObj();
  interfaces.m_axsCfg = axis->getAxsCfg();
  interfaces.m_axsData = axis->getData();
  interfaces.m_system = extSystem();
  return DL_OK;
}

// Gives the extension stored under a handle as its base interface; the caller casts it to the type
// it expects. A null at the axis, its configuration or the extension container falls through the
// chain to a single error, so an object that is no axis ends there as well.
DlResult NodeBase::getExtCfgPart(const std::string& address, std::uint64_t handle,
                                 motion::core::cfg::IExtCfgBase*& part, const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  if (r != DL_OK) return answerObjectFailure(r, address, callback);
  motion::core::IObjAxs* axis = object->toIObjAxs();
  motion::core::cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = axsCfg != nullptr ? axsCfg->getExtCfg() : nullptr;
  if (ext == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid external configuration interface");
    return DL_INVALID_HANDLE;
  }
  part = ext->get(handle);
  if (part == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid sync motion axis configuration");
    return DL_INVALID_HANDLE;
  }
  return DL_OK;
}

// Needs the concrete SyncAxsCfg, because the pipeline manager is taken from that class; a part of
// another type is answered as an invalid configuration. The manager is a borrowed pointer to what
// the configuration refers to: don't delete it or keep it beyond the configuration.
DlResult NodeBase::getAxisPipelineManagerByAddress(const std::string& address, CalculationPipelineMgr*& manager,
                                                   const ResponseCallback& callback) {
  motion::core::cfg::IExtCfgBase* part = nullptr;
  const DlResult r = getExtCfgPart(address, Frame::getInstance().getExtCfgHandleAxs(), part, callback);
  if (r != DL_OK) return r;
  auto* cfg = dynamic_cast<SyncAxsCfg*>(part);
  if (cfg == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid sync motion axis configuration");
    return DL_INVALID_HANDLE;
  }
  manager = &cfg->getPipelineMgr();
  return DL_OK;
}

// Resolves the axis first and the pipeline segment second, so a bad axis is reported before a bad
// pipeline name. name is already set when the pipeline itself is not found. The shared pointer
// lets the caller go on using the pipeline while it holds it.
DlResult NodeBase::getCalcPipelineByAddress(const std::string& address, std::string& name,
                                            std::shared_ptr<ICalculationPipeline>& pipeline,
                                            const ResponseCallback& callback) {
  CalculationPipelineMgr* mgr = nullptr;
  const DlResult r = getAxisPipelineManagerByAddress(address, mgr, callback);
  if (r != DL_OK) return r;
  if (!getUriPartName(address, uri_parts::PIPELINE, name)) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_PIPELINE, dc::DETAIL_DEFAULT,
              "Could not extract uri part %s from address %s", uri_parts::PIPELINE, address.c_str());
    return DL_INVALID_ADDRESS;
  }
  pipeline = mgr->findPipeline(name);
  if (pipeline == nullptr) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_PIPELINE, dc::DETAIL_DEFAULT, "Could not find pipeline %s",
              name.c_str());
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

// Finds the step whose number follows the steps part of the address. Both outputs are written only
// after the number and the step have passed, so they keep their old values on failure. step is a
// plain pointer into the pipeline and is not owned by the caller.
DlResult NodeBase::getCalcStepStepIDByAddress(const std::string& address, std::uint32_t& stepId,
                                              ICalculationStep*& step, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  const DlResult r = getCalcPipelineByAddress(address, name, pipeline, callback);
  if (r != DL_OK) return r;
  std::string text;
  if (!getUriPartName(address, uri_parts::STEPS, text)) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_PIPELINE, dc::DETAIL_DEFAULT,
              "Could not extract uri part %s from address %s", uri_parts::STEPS, address.c_str());
    return DL_INVALID_ADDRESS;
  }
  // As strtol reads it: an out-of-range number is its clamped value, cut to
  // 32 bits like any other.
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  ICalculationStep* found = pipeline->getCalcStep(static_cast<std::uint32_t>(number));
  // The text must be a number from start to end. "12" leaves end at the terminator and passes if
  // step 12 exists; "12a" stops at 'a' and is refused. "abc" reads as 0 with end at the start, so
  // it is refused even if the pipeline has a step 0.
  if (found == nullptr || end == text.c_str() || *end != '\0') {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "Could not get calculation step %s",
              text.c_str());
    return DL_INVALID_ADDRESS;
  }
  stepId = static_cast<std::uint32_t>(number);
  step = found;
  return DL_OK;
}

// Copies the parameters out of the handler, which is destroyed when this function returns; a
// reference to it would dangle. The static_cast does no check at run time, so it depends on step
// handlers really being AllCalcStepParam objects.
DlResult NodeBase::getAllCalcStepParamsByAddress(const std::string& address, AllCalcStepParam& params,
                                                 const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  const DlResult r = getCalcStepStepIDByAddress(address, id, step, callback);
  if (r != DL_OK) return r;
  std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  params = static_cast<const AllCalcStepParam&>(*handler);
  return DL_OK;
}

// Maps the pipeline result codes to message texts. The returned strings are literals, so they need
// no release and stay valid. A code without a case gives "UNKNOWN" and not null, which keeps the
// result usable as a "%s" argument; add a case here when a new code is introduced.
const char* pipelineResultText(MotionResult result) {
  switch (result) {
    case 0xF0720001: return "Invalid parameter name";
    case 0xF0720002: return "Invalid parameter type";
    case 0xF0720003: return "Invalid parameter value";
    case 0xF0720004: return "Parameter not set";
    case 0xF0720005: return "Mandatory parameter not set";
    case 0xF0720006: return "Both mutual excluding parameter are set";
    case 0xF0720010: return "Calculation pipeline not in EDIT mode";
    case 0xF0720011: return "Calculation pipeline not in RUN mode";
    case 0xF0720012: return "Invalid calculation step ID";
    case 0xF0720013: return "At least one input of calculation step is unconnected";
    case 0xF0720014: return "Inputs of calculation step does not match type";
    case 0xF0720015: return "Invalid number of calculation step inputs given";
    case 0xF0720016:
      return "all output of all calculation steps are inputs to other ones, but there is no final result";
    case 0xF0720017: return "multiple outputs are unconnected; expect exactly one as final result";
    case 0xF0720018: return "circular dependency in the calculation steps";
    case 0xF0720020: return "inputs for calculations are missing";
    case 0xF0720021: return "the execution of a calculation step failed";
    case 0xF0720022: return "the calculation pipeline is unvalidated and can't be locked for RUN";
    case 0xF0720023: return "the calculation pipeline is currently in EDIT mode and can't be locked for RUN";
    default: return "UNKNOWN";
  }
}

// Reads the configured inputs of the addressed step. The pipeline is needed for the query and the
// step lookup for the ID; the latter also rejects a bad or unknown step number before the pipeline
// is asked.
DlResult NodeBase::getCfgStepInputByAddress(const std::string& address, std::vector<InputData>& inputs,
                                            const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  DlResult r = getCalcPipelineByAddress(address, name, pipeline, callback);
  if (r != DL_OK) return r;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  r = getCalcStepStepIDByAddress(address, id, step, callback);
  if (r != DL_OK) return r;
  // A failure here comes as a MotionResult, which is no data layer code. It is therefore answered
  // as DL_INVALID_VALUE, with the cause kept as text.
  const MotionResult mr = pipeline->getCalcStepConfInputs(id, inputs);
  if (isMotionFailure(mr)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, dc::DETAIL_DEFAULT, "%s", pipelineResultText(mr));
    return DL_INVALID_VALUE;
  }
  return DL_OK;
}

// For addresses that name a type of calculation step, not a step within a pipeline. name is set as
// soon as the segment is read, even if no such type is then found.
DlResult NodeBase::getCalcStepCalcStepNameByAddress(const std::string& address, std::string& name,
                                                    const ICalculationStep*& stepType,
                                                    const ResponseCallback& callback) {
  if (!getUriPartName(address, uri_parts::CALC_STEP, name)) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_CALC_STEP, dc::DETAIL_DEFAULT,
              "Could not extract uri part %s from address %s", uri_parts::CALC_STEP, address.c_str());
    return DL_INVALID_ADDRESS;
  }
  const DlResult r = getSystemCalcStepByName(name, stepType, callback);
  // Failure codes are negative when read as signed 32 bit numbers. Those go back to the caller,
  // while a result without the sign bit is reduced to plain DL_OK.
  return static_cast<int32_t>(r) < 0 ? r : DlResult(DL_OK);
}

// Asks the object factory for its constant object registered under the name as a calculation step.
// The caller gets const access for queries and does not own the object, so it must not delete it.
DlResult NodeBase::getSystemCalcStepByName(const std::string& name, const ICalculationStep*& stepType,
                                           const ResponseCallback& callback) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  motion::core::IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid object Factory");
    return DL_INVALID_HANDLE;
  }
  const motion::core::IAmCreatable* obj = nullptr;
  const MotionResult r = factory->getConstObj(name.c_str(), motion::core::ObjFactoryType::CALCULATION_STEP, obj);
  // obj is looked at only if the factory call succeeded. A failed call, a null object and an
  // object of another type all end as a null stepType and get the same answer.
  stepType = isMotionFailure(r) ? nullptr : dynamic_cast<const ICalculationStep*>(obj);
  if (stepType == nullptr) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "%s", "Invalid Address");
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

// Narrows the IDs to one byte each, keeping order and duplicates; an empty input gives an empty
// vector. The enum values must fit into the int8 range of -128 to 127 to be kept as they are.
std::vector<std::int8_t> NodeBase::convertEnumDataID(const std::vector<DataID>& dataIds) {
  std::vector<std::int8_t> out;
  out.reserve(dataIds.size());
  for (const DataID id : dataIds) out.push_back(static_cast<std::int8_t>(id));
  return out;
}

// Counterpart of the configuration lookups for the axis data: it goes through getData and
// getExtData with the data handle from Frame. Handles for configuration and data are separate and
// must not be exchanged.
DlResult NodeBase::getAxisFlexprofileDataByAddress(const std::string& address, data::IAxsFlexData*& flexData,
                                                   const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  if (r != DL_OK) return answerObjectFailure(r, address, callback, "Invalid data interface");
  motion::core::IObjAxs* axis = object->toIObjAxs();
  motion::core::data::IAxsData* axsData = axis != nullptr ? axis->getData() : nullptr;
  motion::core::data::IExtData* ext = axsData != nullptr ? axsData->getExtData() : nullptr;
  if (ext == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid external data interface");
    return DL_INVALID_HANDLE;
  }
  flexData = dynamic_cast<data::IAxsFlexData*>(ext->get(Frame::getInstance().getExtDataHandleFlex()));
  if (flexData == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid sync motion axis data");
    return DL_INVALID_HANDLE;
  }
  return DL_OK;
}

// Flex profiles ----------------------------------------------------------

DlResult NodeBase::getAxisFlexprofileManagerByAddress(const std::string& address,
                                                      std::shared_ptr<IFlexprofileMgr>& manager,
                                                      const ResponseCallback& callback) {
  motion::core::IObj* object = nullptr;
  const DlResult r = getObject(address, object);
  if (r != DL_OK) return answerObjectFailure(r, address, callback);
  motion::core::IObjAxs* axis = object->toIObjAxs();
  motion::core::cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = axsCfg != nullptr ? axsCfg->getExtCfg() : nullptr;
  if (ext == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid external configuration interface");
    return DL_INVALID_HANDLE;
  }
  auto* flexCfg = dynamic_cast<SyncFlexCfg*>(ext->get(Frame::getInstance().getExtCfgHandleFlex()));
  std::shared_ptr<IFlexprofileMgr> mgr = flexCfg != nullptr ? flexCfg->getFlexprofileMgr() : nullptr;
  if (mgr == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s",
              "Invalid sync motion axis configuration");
    return DL_INVALID_HANDLE;
  }
  manager = std::move(mgr);
  return DL_OK;
}

// The address selects the axis and objectName the profile object in that axis's manager, so the
// name does not have to appear in the address. The overload without a name and
// getCamInObjByAddress fix it to "flexprofileBasic" and "flexprofileCamIn".
DlResult NodeBase::getFlexprofileObjByAddress(const std::string& address, const std::string& objectName,
                                              std::shared_ptr<IFlexprofile>& profileObject,
                                              const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> mgr;
  const DlResult r = getAxisFlexprofileManagerByAddress(address, mgr, callback);
  if (r != DL_OK) return r;
  profileObject = mgr->findProfile(objectName);
  if (profileObject == nullptr) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Could not find flexprofile object %s",
              objectName.c_str());
    return DL_INVALID_ADDRESS;
  }
  return DL_OK;
}

DlResult NodeBase::getFlexprofileObjByAddress(const std::string& address, std::shared_ptr<IFlexprofile>& profileObject,
                                              const ResponseCallback& callback) {
  return getFlexprofileObjByAddress(address, "flexprofileBasic", profileObject, callback);
}

DlResult NodeBase::getCamInObjByAddress(const std::string& address, std::shared_ptr<IFlexprofile>& profileObject,
                                        const ResponseCallback& callback) {
  return getFlexprofileObjByAddress(address, "flexprofileCamIn", profileObject, callback);
}

// Wraps getUriPartName and adds the response for a failure. It only cuts the name out of the
// address; whether such a profile exists is for findSingleFlexprofileInObject to decide.
bool NodeBase::getSingleFlexprofileNameFromAddress(const std::string& address, const std::string& part,
                                                   std::string& name, const ResponseCallback& callback) {
  if (getUriPartName(address, part, name)) return true;
  sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
            "Could not extract uri part %s from address %s", part.c_str(), address.c_str());
  return false;
}

bool NodeBase::getSingleFlexprofileNameFromAddress(const std::string& address, std::string& name,
                                                   const ResponseCallback& callback) {
  // Both parts are joined before the search, so they must stand directly one after the other in
  // the address. A segment between them makes the extraction fail.
  return getSingleFlexprofileNameFromAddress(address, std::string(uri_parts::FLEX_PROFILE) + uri_parts::PROFILES,
                                             name, callback);
}

bool NodeBase::getSingleCamInFlexprofileNameFromAddress(const std::string& address, std::string& name,
                                                        const ResponseCallback& callback) {
  return getSingleFlexprofileNameFromAddress(address, std::string(uri_parts::CAM_IN) + uri_parts::PROFILES, name,
                                             callback);
}

// Compares the name exactly, including case, with the group names of the object. The caller
// supplies the result code for a miss, since an unknown name may come from the address or from the
// written value.
bool NodeBase::findSingleFlexprofileInObject(const IFlexprofile& profileObject, const std::string& name,
                                             DlResult result, const ResponseCallback& callback) {
  std::vector<std::string> names;
  profileObject.getAllGroupNames(names);
  for (const auto& n : names) {
    if (n == name) return true;
  }
  sendError(callback, result, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Could not find single flexprofile %s",
            name.c_str());
  return false;
}

// Units ------------------------------------------------------------------

const char* NodeBaseUnits::valueCheck(double value) {
  // NaN has to be tested explicitly, because its comparisons with the limits are false and it
  // would pass as usable. Infinity is tested before the limits so that it gets its own text.
  if (std::isnan(value)) return "is not a number";
  if (std::isinf(value)) return "is infinite";
  if (value < -1e15) return "less than default numerical limit";
  if (value > 1e15) return "greater than default numerical limit";
  return nullptr;
}

// Finds the unit configured for a value type on the addressed axis, and whether the axis counts as
// rotational or linear for the conversion. A false return means that the callback has been
// answered. unit may already hold the rejected value then.
bool NodeBaseUnits::getStandardUnit(const std::string& address, UnitValueType valueType, Unit& unit,
                                    motion::core::UnitObjType& objType, const ResponseCallback& callback) {
  const std::uint32_t mainCode = configMainDiag(address);
  motion::core::IObj* object = nullptr;
  std::string name;
  const DlResult r = getObject(address, object, &name);
  if (r == static_cast<uint32_t>(DL_INVALID_ADDRESS)) {
    sendError(callback, DL_INVALID_ADDRESS, mainCode, dc::DETAIL_DEFAULT, "Invalid address: %s", address.c_str());
    return false;
  }
  if (r != DL_OK) {
    sendError(callback, r, mainCode, dc::DETAIL_DEFAULT, "object %s not found", name.c_str());
    return false;
  }
  motion::core::IObjAxs* axis = object->toIObjAxs();
  motion::core::cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  if (axsCfg == nullptr || axsCfg->getUnitCfg() == nullptr) {
    // Not an axis: there is no axis unit to take.
    sendError(callback, DL_INVALID_ADDRESS, mainCode, dc::DETAIL_DEFAULT, "Invalid address: %s", address.c_str());
    return false;
  }
  unit = axsCfg->getUnitCfg()->getUnit(valueType);
  // Units from the configuration are checked against the table size here, so the conversions that
  // follow work with a unit inside the table.
  if (unit >= motion::core::UNIT_TABLE_SIZE) {
    sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "invalid unit %s (%s) configured",
              unitName(unit), unitAbbr(unit));
    return false;
  }
  // Axis type 1 is treated as rotational, any other value as linear. The conversion needs this
  // besides the unit, because it is passed to the converter together with the value type.
  objType = axsCfg->getAxisType() == 1 ? motion::core::UNIT_OBJ_ROTATIONAL : motion::core::UNIT_OBJ_LINEAR;
  return true;
}

// Silent variant without a callback, for callers that can go on without a unit text. It declines
// POSITION outright, even when a unit is configured for it. unitText changes only on success, so a
// default set by the caller survives.
bool NodeBaseUnits::getStandardUnit(const std::string& address, UnitValueType valueType, std::string& unitText) {
  motion::core::IObj* object = nullptr;
  if (getObject(address, object) != DL_OK || valueType == UnitValueType::POSITION) return false;
  motion::core::IObjAxs* axis = object->toIObjAxs();
  motion::core::cfg::IAxsCfg* axsCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  if (axsCfg == nullptr || axsCfg->getUnitCfg() == nullptr) return false;
  const char* text = unitAbbr(axsCfg->getUnitCfg()->getUnit(valueType));
  if (*text == '\0') return false;
  unitText = text;
  return true;
}

// Converts in place, writing the result through out, so value still holds the SI number if the
// conversion fails. A null unit table is reported with the same text as a unit that the converter
// refuses.
bool NodeBaseUnits::convertFromSIToDefault(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = NO_UNIT;
  motion::core::UnitObjType objType{};
  if (!getStandardUnit(address, valueType, unit, objType, callback)) return false;
  const motion::core::UnitHelperT* t = units();
  double out = 0.0;
  if (t == nullptr || !t->convertFromSI1(objType, valueType, value, unit, out)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid unit %s (%s) configured", unitName(unit), unitAbbr(unit));
    return false;
  }
  value = out;
  return true;
}

// Reverse direction, for values that come from a request. They are checked with valueCheck before
// the conversion, so NaN, infinity and numbers beyond the limits don't reach the setters as SI
// values.
bool NodeBaseUnits::convertFromDefaultToSI(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = NO_UNIT;
  motion::core::UnitObjType objType{};
  if (!getStandardUnit(address, valueType, unit, objType, callback)) return false;
  if (const char* reason = valueCheck(value)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid value %f given (%s)", value, reason);
    return false;
  }
  const motion::core::UnitHelperT* t = units();
  double out = 0.0;
  if (t == nullptr || !t->convertToSI1(objType, valueType, value, unit, out)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid unit %s (%s) configured", unitName(unit), unitAbbr(unit));
    return false;
  }
  value = out;
  return true;
}

// Takes the unit from the last segment of the address. An address without a slash leaves the text
// empty, which is then offered to the converter like any other.
bool NodeBaseUnits::addressUnit(const std::string& address, UnitValueType valueType, Unit& unit,
                                motion::core::UnitObjType& objType, const ResponseCallback& callback) {
  std::string last;
  const std::size_t slash = address.rfind('/');
  if (slash != std::string::npos) last = address.substr(slash + 1);
  Unit standard = NO_UNIT;
  // The configured unit itself is not used afterwards. The call is needed because it proves that
  // the address belongs to an axis with a unit configuration and because it fills objType.
  if (!getStandardUnit(address, valueType, standard, objType, callback)) return false;
  const motion::core::UnitHelperT* t = units();
  // Address segments have their own spelling and so their own converter. An abbreviation such as
  // "m/s" could not be used here, as the split at the last slash would leave just "s".
  if (t == nullptr || !t->uriStringToEnum(last.c_str(), unit)) {
    sendError(callback, DL_INVALID_ADDRESS, configMainDiag(address), dc::DETAIL_DEFAULT,
              "unsupported unit %s in address", last.c_str());
    return false;
  }
  return true;
}

bool NodeBaseUnits::convertFromSIToAddress(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = NO_UNIT;
  motion::core::UnitObjType objType{};
  if (!addressUnit(address, valueType, unit, objType, callback)) return false;
  double out = 0.0;
  // The unit table can be used without another null test, because addressUnit returns false when
  // it is null.
  if (!units()->convertFromSI1(objType, valueType, value, unit, out)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid unit %s (%s) address", unitName(unit), unitAbbr(unit));
    return false;
  }
  value = out;
  return true;
}

// Order of checks: first the unit in the address, then the value, then the conversion. value is
// replaced by its SI number only when all three succeed.
bool NodeBaseUnits::convertFromAddressToSI(const std::string& address, UnitValueType valueType, double& value,
                                           const ResponseCallback& callback) {
  Unit unit = NO_UNIT;
  motion::core::UnitObjType objType{};
  if (!addressUnit(address, valueType, unit, objType, callback)) return false;
  if (const char* reason = valueCheck(value)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid value %f given (%s)", value, reason);
    return false;
  }
  double out = 0.0;
  if (!units()->convertToSI1(objType, valueType, value, unit, out)) {
    sendError(callback, DL_SUBMODULE_FAILURE, configMainDiag(address), dc::DETAIL_DEFAULT,
              "invalid unit %s (%s) in address", unitName(unit), unitAbbr(unit));
    return false;
  }
  value = out;
  return true;
}

// Fills value and unitText of each entry from its siValue, ready for the caller to build its
// table. Run it before starting that table: FlatBuffers does not allow a string to be created
// while a table is open. It stops at the first failure, with earlier entries already filled in.
bool NodeBaseUnits::prepareFlatbufferWrite(const std::string& address, std::vector<FBWriteData>& writeData,
                                           flatbuffers::FlatBufferBuilder& builder,
                                           const ResponseCallback& callback) {
  const std::uint32_t mainCode = configMainDiag(address);
  for (FBWriteData& d : writeData) {
    Unit unit = NO_UNIT;
    motion::core::UnitObjType objType{};
    if (!getStandardUnit(address, d.valueType, unit, objType, callback)) return false;
    const char* source = "configured";
    // The configured unit is the default, and a unit named by the entry replaces it. source
    // records which of the two was used, so that a later conversion error says whether the request
    // or the configuration supplied the unit.
    if (d.unit != nullptr) {
      if (!units()->stringToEnum(d.unit->c_str(), unit)) {
        sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "unsupported unit %s given",
                  d.unit->c_str());
        return false;
      }
      source = "given";
    }
    double out = 0.0;
    if (!units()->convertFromSI1(objType, d.valueType, d.siValue, unit, out)) {
      sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "invalid unit %s (%s) %s",
                unitName(unit), unitAbbr(unit), source);
      return false;
    }
    d.value = out;
    // Stores the abbreviation of the unit really used, so value and unitText match even when the
    // request chose another unit. The offset belongs to this builder and can't be used with a
    // different one.
    d.unitText = builder.CreateString(unitAbbr(unit));
  }
  return true;
}

// Checks the entries, converts them to SI and passes them to their setters. Unlike
// prepareFlatbufferWrite it goes on after a failure, so setters of other entries may have run
// although false is returned. Callers should let them write to a temporary copy and take it over
// only on true.
bool NodeBaseUnits::readFromFlatbuffer(const std::string& address, std::vector<FBReadData>& readData,
                                       const ResponseCallback& callback) {
  const std::uint32_t mainCode = configMainDiag(address);
  bool result = true;
  for (FBReadData& d : readData) {
    Unit unit = NO_UNIT;
    motion::core::UnitObjType objType{};
    if (!getStandardUnit(address, d.valueType, unit, objType, callback)) {
      result = false;
      continue;
    }
    const char* source = "configured";
    if (d.unit != nullptr) {
      if (!units()->stringToEnum(d.unit->c_str(), unit)) {
        sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "unsupported unit %s given",
                  d.unit->c_str());
        result = false;
        continue;
      }
      source = "given";
    }
    if (const char* reason = valueCheck(d.value)) {
      sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "invalid value %f for %s given (%s)",
                d.value, d.name.c_str(), reason);
      result = false;
      continue;
    }
    double si = 0.0;
    if (!units()->convertToSI1(objType, d.valueType, d.value, unit, si)) {
      sendError(callback, DL_SUBMODULE_FAILURE, mainCode, dc::DETAIL_DEFAULT, "invalid unit %s (%s) %s",
                unitName(unit), unitAbbr(unit), source);
      result = false;
      continue;
    }
    // An entry without a setter is just checked and converted. If a setter refuses, the message
    // shows the number and unit as the client wrote them, not the SI value, so the client can
    // recognise its input.
    if (d.setter && !d.setter(si)) {
      sendError(callback, DL_INVALID_VALUE, mainCode, dc::DETAIL_DEFAULT, "can't set value %s=%f %s", d.name.c_str(),
                d.value, unitAbbr(unit));
      result = false;
    }
  }
  return result;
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

// The code is compared with the table length before it is used as an index. Code 11 gives
// "types/datalayer/float64"; code 26, whose entry is null, and codes from 30 upwards give
// "types/datalayer/unknown".
std::string basicTypeAddress(VariantType type) {
  const auto code = static_cast<std::size_t>(type);
  const char* name = code < std::size(BASIC_TYPE_NAMES) ? BASIC_TYPE_NAMES[code] : nullptr;
  return std::string("types/datalayer/") + (name != nullptr ? name : "unknown");
}

}  // namespace

// Delivers the type address for a basic value after checking that the node address makes sense. An
// address with an object name needs an existing object, but the name "*" stands for a pattern and
// skips the lookup. Without a name, the address must contain one of the general motion branches or
// be exactly "motion/axs" or "motion/kin".
bool NodeBase::createBasicTypeString(const std::string& address, VariantType type, std::string& typeAddress,
                                     const ResponseCallback& callback) {
  std::string objectName;
  const auto* h = providerHelper();
  const bool named = h != nullptr && h->getObjectName != nullptr && h->getObjectName(address, objectName);
  if (named && objectName != "*") {
    motion::core::IObj* object = nullptr;
    const DlResult r = getObject(address, object);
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
  // Set before the type is judged, so typeAddress is changed even when false is returned for
  // UNKNOWN. Callers must go by the return value.
  typeAddress = basicTypeAddress(type);
  if (type == VariantType::UNKNOWN) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "%s", "no variant type");
    return false;
  }
  return true;
}

}  // namespace motion::sync::provider
