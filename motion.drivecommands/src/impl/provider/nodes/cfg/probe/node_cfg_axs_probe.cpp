/*
 * Serves the probe configuration of an axis as data layer nodes: all probes together, one probe,
 * one group of its settings, or one single value. A request's address is resolved to its probe or
 * probe manager, and a read turns the ProbeCfgData record into a flatbuffer or a plain value.
 * Writes check the payload and then go through store(), which changes and checks the whole record,
 * so small and big nodes share the same rules. A helper that takes the callback and returns a
 * negative result or false has already answered the request, so its caller just returns.
 * addNodes() ties the addresses to the nodes.
 */
#include "provider/nodes/cfg/probe/node_cfg_axs_probe.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "motion/drivecmd/probe_text_bound.h"
#include "provider/nodes/cfg/probe/probe_fbs_helper.h"

namespace motion::drivecmd::provider {

using namespace probe;
namespace dl = comm::datalayer;
using ProbeStatus = core::cmd::probe::ProbeStatus;

namespace {
// Both codes go with each error answer in this file, so a client tells the faults apart by the
// result code and the text, not by these numbers.
constexpr std::uint32_t MAIN = 0x090F0051u;
constexpr std::uint32_t DETAIL = 0x0C570101u;
// Smaller payloads are refused along with those the flatbuffers verifier rejects, before a table
// pointer is taken from the bytes.
constexpr std::size_t MIN_TABLE = 12;

// Shared by the flatbuffer nodes, which differ in their description alone; the single value nodes
// build theirs with simpleInfo().
MetaDataInfo variable(const char* description) {
  MetaDataInfo info;
  info.description = description;
  info.nodeClass = 3;
  info.flags = 3;
  return info;
}


// A window limit that is NaN makes the probe command's order check in the
// cycle raise the invalid flag. Every other value, dead times that are not
// finite among them, is the probe command's to judge when it applies it.
bool plausible(const ProbeCfgData& c) { return !std::isnan(c.exptWindow.start) && !std::isnan(c.exptWindow.end); }

// Only a text the write changes is held to the bound: one the probe keeps
// already (loaded, or kept under a larger bound) refuses no other write.
bool withinBound(const ProbeCfgData& c, const ProbeCfgData& old) {
  // Loaded once so that the three texts are held to the same number even if the bound is changed
  // meanwhile. Relaxed order is enough, since no other data is published through it.
  const std::size_t bound = probeTextBound().load(std::memory_order_relaxed);
  auto fits = [bound](const std::string& text, const std::string& before) {
    return text.size() <= bound || text == before;
  };
  // The bound is inclusive and counts bytes. With a bound of 10, a new text of 10 bytes passes and
  // one of 11 is refused, while an 11 byte text that was in the record before passes as long as it
  // stays the same.
  return fits(c.signal.source, old.signal.source) && fits(c.signal.sourceInfo, old.signal.sourceInfo) &&
         fits(c.signal.selectInfo, old.signal.selectInfo);
}

// Result of store(), which each writer turns into its own answer. ONLINE stands for a change
// callback that returned false as well as for a refusal by compareProbeCfg; INVALID is a NaN
// window limit, FULL a changed text over the bound, and FAILED a probe that could not be read or
// did not take the record.
enum class Store { OK, ONLINE, INVALID, FULL, FAILED };

// Read, change and store one probe under its writers' lock, so that a
// concurrent writer's change is not lost; the cycle sees the record whole.
// With `mark` the probe is marked changed together with the store.
template <typename Change>
Store store(std::shared_ptr<IProbe>& probe, ProbeStatus status, Change&& change, bool mark = true) {
  // Set by the checks inside apply. The probe's own return code can't say which check refused, so
  // the reason travels through this captured variable.
  Store outcome = Store::OK;
  // The checks run in a fixed order and the first one that fails decides the answer. They see the
  // complete record after the change, so a write to one member is judged together with all members
  // it left alone.
  auto apply = [&](ProbeCfgData& next) {
    // The change works in place, so the earlier state has to be copied first; both the online
    // comparison and the text bound need it.
    const ProbeCfgData old = next;
    if (!change(next)) {
      outcome = Store::ONLINE;
      return false;
    }
    if (!ProbeFlatBufferHelper::compareProbeCfg(next, old, status)) {
      outcome = Store::ONLINE;
      return false;
    }
    if (!plausible(next)) {
      outcome = Store::INVALID;
      return false;
    }
    if (!withinBound(next, old)) {
      outcome = Store::FULL;
      return false;
    }
    return true;
  };
  // A Probe gets the change as a callback and runs it inside modify(), together with the mark.
  // Other IProbe implementations take the path below, built from the interface's own calls.
  if (auto* p = dynamic_cast<Probe*>(probe.get())) {
    const std::uint32_t r = p->modify(apply, mark);
    // A refusal from a check keeps its own reason. FAILED is set just when the checks had passed
    // and the probe itself reported an error.
    if (r != PROBE_OK && outcome == Store::OK) outcome = Store::FAILED;
    return outcome;
  }
  ProbeCfgData next;
  if (probe->getProbeConfig(next) != PROBE_OK) return Store::FAILED;
  // A refused change returns before setProbeConfig, so the probe keeps the record it had.
  if (!apply(next)) return outcome;
  if (probe->setProbeConfig(next) != PROBE_OK) return Store::FAILED;
  // The mark follows a successful store; a probe is not announced as changed when its record was
  // not taken.
  if (mark) probe->setDirtyFlag();
  return Store::OK;
}

// Hands the finished buffer to the variant. The builder must have had Finish() called on it,
// because flatbuffers asserts that before it gives out the buffer pointer and size.
bool finish(flatbuffers::FlatBufferBuilder& b, Variant& value) {
  return value.setFlatbuffers(b.GetBufferPointer(), b.GetSize()) == dl::DL_OK;
}

// Lets the writers fetch the bytes first and test for null afterwards, in one condition with the
// size and the verifier.
const void* fbData(const Variant* v) { return v != nullptr ? v->getData() : nullptr; }
}  // namespace

// The one bound shared by all probes and nodes. It comes back by reference, so whoever assigns to
// it changes the limit for the stores that follow; texts already kept are not touched. The local
// static is built on first use, which makes it usable from other static initialisers.
std::atomic<std::size_t>& probeTextBound() {
  static std::atomic<std::size_t> bound{DEFAULT_PROBE_TEXT_BOUND};
  return bound;
}

// ------------------------------------------------------------ probe base

void NodeCfgAxsProbeBase::onRead(const std::string& address, const Variant*, const Callback& callback) {
  // Common read path of the flatbuffer nodes for one probe: the lookup fills name and probe, and
  // the derived class's readCfg fills the value. On failure readCfg must have sent the error
  // itself, as nothing is sent here; on success it must leave the callback alone, or the request
  // would be answered twice.
  std::string name;
  std::shared_ptr<IProbe> probe;
  // Results are tested by sign after the cast: a negative value is an error and everything else
  // goes on.
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  Variant value;
  if (static_cast<int32_t>(readCfg(name, probe, value, callback)) < 0) return;
  callback(dl::DL_OK, &value);
}

void NodeCfgAxsProbeBase::onWrite(const std::string& address, const Variant* data, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  // Address and status are resolved before the payload is looked at, so a write to an unknown
  // probe is reported as such even if it carries no data. The status read here is what the online
  // rule in store() is judged by.
  ProbeStatus status = core::cmd::probe::idle;
  if (static_cast<int32_t>(getAxisPrbStatusByAddress(address, status, callback)) < 0) return;
  if (data == nullptr) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "No data given when write %s", name.c_str());
    return;
  }
  // Past this point writeCfg may rely on a variant that is not null and holds a flatbuffer. It
  // still has to verify the bytes, since the type tag says nothing about which table they hold.
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    sendError(callback, dl::DL_TYPE_MISMATCH, MAIN, DETAIL, "Invalid data type given (expected flatbuffer) when writing %s",
              name.c_str());
    return;
  }
  if (static_cast<int32_t>(writeCfg(name, probe, status, data, callback)) < 0) return;
  callback(dl::DL_OK, nullptr);
}

void NodeCfgAxsProbeBase::onMetadata(const std::string& address, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  // The probe is looked up just to turn away addresses without one; the metadata itself was fixed
  // in the constructor.
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  sendMetadata(typeAddressOf(m_typePattern), m_info, callback, true);
}

// ------------------------------------------------------------ single probe

NodeCfgAxsProbe::NodeCfgAxsProbe(core::provider_new::IProviderMgr& mgr) : NodeCfgAxsProbeBase(mgr) {
  // The base class reads both members in onMetadata. The pattern is the one getTypeInformation()
  // registers with its schema, and the two must stay equal for the metadata to point at a
  // registered type.
  m_info = variable("Configuration for single probe");
  m_typePattern = cfg::SINGLE_CFG_PROBE;
}

core::provider_new::TypeInformation NodeCfgAxsProbe::getTypeInformation() const {
  return {{cfg::SINGLE_CFG_PROBE, "axsCfgProbe.bfbs"}};
}

// The children of this node are the probes, so their names come from the axis's probe manager and
// not from a fixed list.
void NodeCfgAxsProbe::onBrowse(const std::string& address, const Callback& callback) {
  std::shared_ptr<IProbeManager> mgr;
  if (static_cast<int32_t>(getAxisProbeCfgManagerByAddress(address, mgr, callback)) < 0) return;
  std::vector<std::string> names;
  mgr->getProbeNames(names);
  Variant value;
  value.setValue(names);
  callback(dl::DL_OK, &value);
}

DlResult NodeCfgAxsProbe::readCfg(const std::string& name, std::shared_ptr<IProbe>& probe, Variant& value,
                                  const Callback& callback) {
  ProbeCfgData c;
  // The record is copied out first and the flatbuffer is built from that copy, so a write that
  // comes in between can't mix old and new values in one answer.
  if (probe->getProbeConfig(c) != PROBE_OK) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Can not read %s config data", name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  // 1024 is just the starting size; the builder grows when long texts need more.
  flatbuffers::FlatBufferBuilder b(1024);
  flatbuffers::Offset<fbt::AxsCfgProbeData> root;
  if (!ProbeFlatBufferHelper::buildSingleProbeFB(b, c, root)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Failed to build %s flatbuffer", name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  b.Finish(root);
  finish(b, value);
  return dl::DL_OK;
}

DlResult NodeCfgAxsProbe::writeCfg(const std::string& name, std::shared_ptr<IProbe>& probe, const ProbeStatus& status,
                                   const Variant* value, const Callback& callback) {
  // The value is dereferenced for its size on the next line, so this method depends on onWrite
  // having refused a null variant.
  const auto* bytes = static_cast<const std::uint8_t*>(fbData(value));
  flatbuffers::Verifier verifier(bytes, value->getSize());
  // Verification has to come before GetAxsCfgProbeData, which does no checking: it merely casts
  // the bytes, and a damaged offset would then be followed out of the buffer.
  if (bytes == nullptr || value->getSize() < MIN_TABLE || !fbt::VerifyAxsCfgProbeDataBuffer(verifier)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Invalid %s data", name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  const fbt::AxsCfgProbeData* table = fbt::GetAxsCfgProbeData(bytes);
  // The table points into the caller's variant, so the callback may be used during this call but
  // must not be kept. Fields are written into the current record and not into a fresh one, which
  // lets store() compare before and after.
  const Store s = store(probe, status, [table](ProbeCfgData& next) {
    return ProbeFlatBufferHelper::extractSingleProbeFB(table, next);
  });
  // FULL returns its own result code from inside the switch. The other refusals send their text,
  // leave the switch and share the DL_INVALID_VALUE at the end.
  switch (s) {
    case Store::OK: return dl::DL_OK;
    case Store::ONLINE:
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Only deadtime or expectWindow is online changeable for %s",
                name.c_str());
      break;
    case Store::INVALID:
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Invalid %s data", name.c_str());
      break;
    case Store::FULL:
      sendError(callback, dl::DL_RESOURCE_UNAVAILABLE, MAIN, DETAIL, "Failed to write %s config", name.c_str());
      return dl::DL_RESOURCE_UNAVAILABLE;
    case Store::FAILED:
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Failed to write %s config", name.c_str());
      break;
  }
  return dl::DL_INVALID_VALUE;
}

// ------------------------------------------------------------ all probes

NodeCfgAxsProbeAll::NodeCfgAxsProbeAll(core::provider_new::IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_info = variable("Configuration for all probes");
}

core::provider_new::TypeInformation NodeCfgAxsProbeAll::getTypeInformation() const {
  // Registered pattern and metadata address are joined from the same two constants here and in
  // onMetadata; a change to one needs the same change in the other.
  static const std::string pattern = cfg::ALL_CFG_PROBE + cfg::DRIVE_CMD_CFG_ALL_PROBE_GENERIC_TYPE_EXTENSION;
  return {{pattern, "axsCfgProbeAll.bfbs"}};
}

void NodeCfgAxsProbeAll::onRead(const std::string& address, const Variant*, const Callback& callback) {
  std::shared_ptr<IProbeManager> mgr;
  if (static_cast<int32_t>(getAxisProbeCfgManagerByAddress(address, mgr, callback)) < 0) return;
  flatbuffers::FlatBufferBuilder b(1024);
  flatbuffers::Offset<fbt::AxsCfgProbeAllData> root;
  // The helper gets the manager and not a record, because this one buffer covers the probes of the
  // axis together.
  if (!ProbeFlatBufferHelper::buildProbeAllFB(b, mgr, root)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "%s", "Failed to build probes fb");
    return;
  }
  b.Finish(root);
  Variant value;
  finish(b, value);
  callback(dl::DL_OK, &value);
}

void NodeCfgAxsProbeAll::onWrite(const std::string& address, const Variant* data, const Callback& callback) {
  // Unlike the single probe nodes, this one checks the payload before the address, so missing data
  // is reported first even when the axis does not exist.
  if (data == nullptr) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "%s", "No data given when writing probes");
    return;
  }
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    sendError(callback, dl::DL_TYPE_MISMATCH, MAIN, DETAIL, "%s",
              "Invalid data type given (expected flatbuffer) when writing probes");
    return;
  }
  std::shared_ptr<IProbeManager> mgr;
  if (static_cast<int32_t>(getAxisProbeCfgManagerByAddress(address, mgr, callback)) < 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  flatbuffers::Verifier verifier(bytes, data->getSize());
  if (bytes == nullptr || data->getSize() < MIN_TABLE || !fbt::VerifyAxsCfgProbeAllDataBuffer(verifier)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "%s", "Invalid data given when writing probes");
    return;
  }
  const fbt::AxsCfgProbeAllData* table = fbt::GetAxsCfgProbeAllData(bytes);
  // Both probes are looked up before the first store, so a missing second probe refuses the write
  // while nothing has changed yet.
  std::shared_ptr<IProbe> probes[2] = {mgr->findProbe(PROBE_NAME_1), mgr->findProbe(PROBE_NAME_2)};
  if (!probes[0] || !probes[1]) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "%s", "Invalid probes config");
    return;
  }
  const char* names[2] = {PROBE_NAME_1, PROBE_NAME_2};
  // Index i ties together probe, name and table part in the three arrays, so their order must
  // agree.
  const fbt::AxsCfgProbeData* parts[2] = {table->probe1(), table->probe2()};
  for (int i = 0; i < 2; ++i) {
    ProbeStatus status = core::cmd::probe::idle;
    // Each probe has its own status, found under its child address: the node's address, a slash
    // and the probe name. One probe may be measuring while the other is idle, and each is held to
    // its own rule. A failed lookup for the second probe ends the write after the first has been
    // stored.
    if (static_cast<int32_t>(getAxisPrbStatusByAddress(address + "/" + names[i], status, callback)) < 0) return;
    const fbt::AxsCfgProbeData* part = parts[i];
    // Marked only once both are stored: a refusal of probe2 leaves probe1
    // stored but not announced as changed. A mark it already had stays, so
    // a change pending for a running measurement is not lost.
    const Store s = store(
        probes[i], status,
        [part](ProbeCfgData& next) { return ProbeFlatBufferHelper::extractSingleProbeFB(part, next); }, false);
    if (s == Store::ONLINE) {
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Only deadTime or expectWindow is online changeable on %s",
                names[i]);
      return;
    }
    if (s != Store::OK) {
      sendError(callback, s == Store::FULL ? dl::DL_RESOURCE_UNAVAILABLE : dl::DL_INVALID_VALUE, MAIN, DETAIL,
                "Failed to write %s config", names[i]);
      return;
    }
  }
  // Reached when both stores succeeded; this makes up for the mark that store() was told to leave
  // out.
  for (std::shared_ptr<IProbe>& p : probes) p->setDirtyFlag();
  callback(dl::DL_OK, nullptr);
}

void NodeCfgAxsProbeAll::onMetadata(const std::string& address, const Callback& callback) {
  std::shared_ptr<IProbeManager> mgr;
  if (static_cast<int32_t>(getAxisProbeCfgManagerByAddress(address, mgr, callback)) < 0) return;
  sendMetadata(typeAddressOf(cfg::ALL_CFG_PROBE + cfg::DRIVE_CMD_CFG_ALL_PROBE_GENERIC_TYPE_EXTENSION), m_info,
               callback, true);
}

// ------------------------------------------------------------ groups

namespace {
// What sets one group of settings apart from the next: where it lives, how it is described, its
// answer texts and its conversions. readGroup() and writeGroup() work from this alone, so the node
// classes of the groups need no logic of their own.
struct ProbeGroup {
  // The address part behind the probe, with its leading slash. groupOf() finds the entry by
  // comparing this text, so it must equal the matching uri_parts constant.
  std::string element;
  const char* schema;
  const char* description;
  // The group's answer texts, each with the probe name as its one "%s".
  const char* invalid;
  const char* readFails;
  const char* buildFails;
  // Used for FULL as well as FAILED; the result code is what tells the two apart.
  const char* storeFails;
  // When set, it is the answer to a write that the running measurement does not allow. Whether it
  // is null also decides which status writeGroup() hands to store().
  const char* notOnline;  // null: the group may change while measuring
  // std::function hides the table type, which differs from group to group, so that the entries fit
  // into one vector.
  std::function<bool(flatbuffers::FlatBufferBuilder&, const ProbeCfgData&)> build;
  std::function<bool(const std::uint8_t*, std::size_t, ProbeCfgData&)> extract;
};

// Table and the part's type are named by the caller, and the rest is deduced. The member pointer
// picks the part of the record to work on: dead-time and dead-time-ex both use ProbeDeadTime and
// differ by table type and by member, deadTime against deadTimeEx.
template <typename Table, typename Part, typename Build, typename Extract, typename Member>
ProbeGroup group(const char* element, const char* schema, const char* description, Build build, Extract extract,
                 Member member, const char* invalid, const char* readFails, const char* buildFails,
                 const char* storeFails, const char* notOnline) {
  ProbeGroup g;
  g.element = element;
  g.schema = schema;
  g.description = description;
  g.invalid = invalid;
  g.readFails = readFails;
  g.buildFails = buildFails;
  g.storeFails = storeFails;
  g.notOnline = notOnline;
  // Build function and member pointer are captured by value, because group() has returned long
  // before the entry is used.
  g.build = [build, member](flatbuffers::FlatBufferBuilder& b, const ProbeCfgData& c) {
    flatbuffers::Offset<Table> o;
    if (!build(b, c.*member, o)) return false;
    b.Finish(o);
    return true;
  };
  g.extract = [extract, member](const std::uint8_t* bytes, std::size_t size, ProbeCfgData& c) {
    flatbuffers::Verifier v(bytes, size);
    // The null identifier tells the verifier not to look for a file identifier. A buffer is
    // accepted by its structure alone, so the node's address has to say which table is meant.
    if (bytes == nullptr || size < MIN_TABLE || !v.VerifyBuffer<Table>(nullptr)) return false;
    // The helper is handed just the one part, so the rest of the record can't be changed by a
    // group write.
    return extract(flatbuffers::GetRoot<Table>(bytes), c.*member);
  };
  return g;
}

const std::vector<ProbeGroup>& groups() {
  using H = ProbeFlatBufferHelper;
  // Built once on first use and kept to the end of the program, so references to the entries stay
  // valid. The first entry is also the one groupOf() falls back to, so the order of the list has a
  // meaning.
  static const std::vector<ProbeGroup> all = {
      group<fbt::AxsCfgProbeDeadTimeData, ProbeDeadTime>(
          "/dead-time", "axsCfgProbeDeadTime.bfbs",
          "Configuration for probe dead time, can modified during probe running", &H::buildProbeDeadTimeFB,
          &H::extractProbeDeadTimeFB, &ProbeCfgData::deadTime, "Invalid %s dead time data",
          "Can not read %s dead time data", "Failed to build %s dead time flatbuffer",
          "Failed to write %s dead time config", nullptr),
      group<fbt::AxsCfgProbeEdgeData, ProbeEdge>(
          "/edge", "axsCfgProbeEdge.bfbs", "Configuration for probe edge", &H::buildProbeEdgeFB,
          &H::extractProbeEdgeFB, &ProbeCfgData::edge, "Invalid %s edge data", "Can not read %s edge data",
          "Failed to build %s edge flatbuffer", "Failed to write %s edge config",
          "Probe edge is not online changeable for %s"),
      group<fbt::AxsCfgProbeExpectWindowData, ProbeExpectWindow>(
          "/expt-window", "axsCfgProbeExpectWindow.bfbs",
          "Configuration for probe expect window, can modified during probe running", &H::buildProbeExpectWindowFB,
          &H::extractProbeExpectWindowFB, &ProbeCfgData::exptWindow, "Invalid %s expect window data",
          "Can not read %s expect window data", "Failed to build %s expect window flatbuffer",
          "Failed to write %s expect window config", nullptr),
      group<fbt::AxsCfgProbeMarkerFailureData, ProbeMarkerFailure>(
          "/marker-failure", "axsCfgProbeMarkerFailure.bfbs", "Configuration for probe marker failure",
          &H::buildProbeMarkerFailureFB, &H::extractProbeMarkerFailureFB, &ProbeCfgData::markerFailure,
          "Invalid %s marker failure data", "Can not read %s marker failure data",
          "Failed to build %s marker failure flatbuffer", "Failed to write %s marker failure config",
          "Marker failure is not online changeable for %s"),
      group<fbt::AxsCfgProbeSignalData, ProbeSignal>(
          "/signal", "axsCfgProbeSignal.bfbs", "Configuration for probe signal", &H::buildProbeSignalFB,
          &H::extractProbeSignalFB, &ProbeCfgData::signal, "Invalid %s signal data", "Can not read %s signal data",
          "Failed to build %s signal flatbuffer", "Failed to write %s signal config",
          "Probe signal is not online changeable for %s"),
      group<fbt::AxsCfgProbeDeadTimeExData, ProbeDeadTime>(
          "/dead-time-ex", "axsCfgProbeDeadTimeEx.bfbs",
          "Configuration for probe dead time extended, can modified during probe running",
          &H::buildProbeDeadTimeExFB, &H::extractProbeDeadTimeExFB, &ProbeCfgData::deadTimeEx,
          "Invalid %s dead time ex data", "Can not read %s deadtimeEx data",
          "Failed to build %s dead time ex flatbuffer", "Failed to write %s dead time ex config", nullptr),
  };
  return all;
}
}  // namespace

namespace {
// Compares contents, since element is a std::string; the constant's pointer plays no role.
const ProbeGroup& groupOf(const char* element) {
  for (const ProbeGroup& g : groups()) {
    if (g.element == element) return g;
  }
  // The reference must refer to something, so an element without an entry gets the first group,
  // dead-time. A misspelt constant therefore does not fail here but makes its node work on the
  // dead time.
  return groups().front();
}

// Fills the value and leaves the success answer to onRead in the base class; on failure it has
// already sent the group's own text.
DlResult readGroup(const ProbeGroup& g, const std::string& name, std::shared_ptr<IProbe>& probe, Variant& value,
                   const Callback& callback) {
  ProbeCfgData c;
  if (probe->getProbeConfig(c) != PROBE_OK) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.readFails, name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  flatbuffers::FlatBufferBuilder b(1024);
  if (!g.build(b, c)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.buildFails, name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  finish(b, value);
  return dl::DL_OK;
}

DlResult writeGroup(const ProbeGroup& g, const std::string& name, std::shared_ptr<IProbe>& probe, ProbeStatus status,
                    const Variant* value, const Callback& callback) {
  const auto* bytes = static_cast<const std::uint8_t*>(fbData(value));
  // Trial run into a throwaway record. A bad payload is answered with the group's invalid text
  // before the probe is touched; without this step it would come back from store() as ONLINE and
  // be reported as a forbidden change.
  ProbeCfgData probeRead;
  if (!g.extract(bytes, value->getSize(), probeRead)) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.invalid, name.c_str());
    return dl::DL_INVALID_VALUE;
  }
  // The groups a running measurement may change skip the online rule.
  const ProbeStatus rule = g.notOnline != nullptr ? status : core::cmd::probe::idle;
  // Extracts a second time, now into the probe's current record, so that the parts outside this
  // group keep their values.
  const Store s = store(probe, rule, [&g, bytes, value](ProbeCfgData& next) {
    return g.extract(bytes, value->getSize(), next);
  });
  switch (s) {
    case Store::OK: return dl::DL_OK;
    case Store::ONLINE:
      // A group without an online text can still get ONLINE when its extraction returns false,
      // hence the fallback; passing the null on would give sendError no format.
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.notOnline != nullptr ? g.notOnline : g.invalid,
                name.c_str());
      break;
    case Store::INVALID:
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.invalid, name.c_str());
      break;
    case Store::FULL:
      sendError(callback, dl::DL_RESOURCE_UNAVAILABLE, MAIN, DETAIL, g.storeFails, name.c_str());
      return dl::DL_RESOURCE_UNAVAILABLE;
    case Store::FAILED:
      sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, g.storeFails, name.c_str());
      break;
  }
  return dl::DL_INVALID_VALUE;
}
}  // namespace

// Writes the five members of one group node. Reading, writing and metadata start in
// NodeCfgAxsProbeBase, which calls back into readCfg and writeCfg here. The pattern set in the
// constructor serves both onMetadata and getTypeInformation, so these two can't drift apart.
#define DRVCMD_PROBE_GROUP_NODE(Class, element)                                                                    \
  Class::Class(core::provider_new::IProviderMgr& mgr) : NodeCfgAxsProbeBase(mgr) {                                 \
    m_info = variable(groupOf(element).description);                                                               \
    m_typePattern = cfg::SINGLE_CFG_PROBE + element;                                                               \
  }                                                                                                                \
  core::provider_new::TypeInformation Class::getTypeInformation() const {                                          \
    return {{m_typePattern, groupOf(element).schema}};                                                             \
  }                                                                                                                \
  DlResult Class::readCfg(const std::string& name, std::shared_ptr<IProbe>& probe, Variant& value,                 \
                          const Callback& callback) {                                                              \
    return readGroup(groupOf(element), name, probe, value, callback);                                              \
  }                                                                                                                \
  DlResult Class::writeCfg(const std::string& name, std::shared_ptr<IProbe>& probe, const ProbeStatus& status,     \
                           const Variant* value, const Callback& callback) {                                       \
    return writeGroup(groupOf(element), name, probe, status, value, callback);                                     \
  }

// A further group needs four things that fit together: an entry in groups(), its class
// declaration, a line here with the same element text, and an addNode call in addNodes().
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeDeadTime, uri_parts::DEAD_TIME)
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeEdge, uri_parts::EDGE)
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeExpectWindow, uri_parts::EXPT_WINDOW)
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeMarkerFailure, uri_parts::MARKER_FAILURE)
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeSignal, uri_parts::SIGNAL)
DRVCMD_PROBE_GROUP_NODE(NodeCfgAxsProbeDeadTimeEx, uri_parts::DEAD_TIME_EX)
#undef DRVCMD_PROBE_GROUP_NODE

// ------------------------------------------------------------ simple nodes

namespace {
// Declared without a body, so a node of a value type that has no reader below fails to compile.
// The readers do not check the variant's type; onWrite must have done that before.
template <typename T>
struct SimpleTraits;
template <>
struct SimpleTraits<bool> {
  static bool get(const Variant& v) { return v.getBool8(); }
};
template <>
struct SimpleTraits<int> {
  static int get(const Variant& v) { return v.getInt32(); }
};
template <>
struct SimpleTraits<double> {
  // DBL_MIN is the smallest normal double, about 2.2e-308. So 1e-310 and -1e-310 both become 0.0,
  // while 1e-300 is kept as it is.
  static double get(const Variant& v) {
    const double d = v.getFloat64();
    // Zero and subnormal values become 0.0; infinities and NaN pass to the
    // record's own check.
    return std::isfinite(d) && std::fabs(d) < DBL_MIN ? 0.0 : d;
  }
};

template <typename T>
std::vector<TypeInfor> typeTable() {
  // Each row's first field says whether it is the node's own type, so exactly one row is set for
  // bool, int or double. For double that is the second row, and FLOAT64 becomes the type that
  // onWrite asks for.
  return {{std::is_same_v<T, bool>, dl::VariantType::BOOL8, "bool", "bool8"},
          {std::is_same_v<T, double>, dl::VariantType::FLOAT64, "double", "double"},
          {std::is_same_v<T, int>, dl::VariantType::INT32, "int", "int32"}};
}

// The entry of the node's own value type, or null.
const TypeInfor* ownEntry(const std::vector<TypeInfor>& types) {
  // The result points into the vector passed in, so it is good as long as that vector is neither
  // changed nor destroyed; the callers pass their member m_types.
  for (const TypeInfor& t : types) {
    if (t.own) return &t;
  }
  return nullptr;
}

// Takes over the three texts and sets class and flags itself, so whatever the caller put into
// those two has no effect.
MetaDataInfo simpleInfo(const MetaDataInfo& given) {
  MetaDataInfo info;
  info.description = given.description;
  info.descriptionUrl = given.descriptionUrl;
  info.bfbsPath = given.bfbsPath;
  info.nodeClass = 3;
  info.flags = 3;
  return info;
}

// The first steps of a simple node's write: the probe, its status and its
// record must be there before the value is looked at; false: answered.
bool beginSimpleWrite(const std::string& address, const std::string& nodeName, std::string& name,
                      std::shared_ptr<IProbe>& probe, ProbeStatus& status, const Callback& callback) {
  // The lookups are static members of NodeBase, which lets this free function serve both the
  // template nodes and the string node.
  if (static_cast<int32_t>(NodeBase::getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return false;
  if (static_cast<int32_t>(NodeBase::getAxisPrbStatusByAddress(address, status, callback)) < 0) return false;
  // Read just to see that it can be read. The write does not build on this copy, because store()
  // fetches the record again.
  ProbeCfgData current;
  if (probe->getProbeConfig(current) != PROBE_OK) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Can not read %s %s data", name.c_str(), nodeName.c_str());
    return false;
  }
  return true;
}

// The common write of the simple nodes once the value is taken.
template <typename Setter, typename T>
void writeSimple(const std::string& name, std::shared_ptr<IProbe>& probe, ProbeStatus status,
                 const std::string& nodeName, const Setter& setter, const T& value, const Callback& callback) {
  // Tells the refusal below from the other reasons for ONLINE, so that the online text is sent for
  // this case alone.
  bool onlineRefused = false;
  // Idle is passed on purpose: the online rule is applied inside the callback from the setter's
  // own flag, and the real status stays with this function.
  const Store s = store(probe, core::cmd::probe::idle, [&](ProbeCfgData& next) {
    // Starts as false, so a setter that leaves the flag alone counts as one that may not change
    // during a measurement.
    bool online = false;
    setter(next, value, online);
    // Just the active status refuses. Writing "positive edge" then fails even with the value it
    // already has, because the setter's flag counts and not the difference; writing "expect window
    // start" raises the flag and goes on to the checks in store().
    if (status == core::cmd::probe::active && !online) {
      onlineRefused = true;
      return false;
    }
    return true;
  });
  // A NaN window limit ends in the last branch as INVALID and gets the general failure text,
  // whereas a text over the bound has its own result code.
  if (s == Store::OK) {
    callback(dl::DL_OK, nullptr);
  } else if (onlineRefused) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Only deadTime or expectWindow is online changeable on %s",
              name.c_str());
  } else if (s == Store::FULL) {
    sendError(callback, dl::DL_RESOURCE_UNAVAILABLE, MAIN, DETAIL, "Failed to write %s %s config", name.c_str(),
              nodeName.c_str());
  } else {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Failed to write %s %s config", name.c_str(),
              nodeName.c_str());
  }
}
}  // namespace

// The getter and setter hold all that ties the node to a member of the record. The name is used in
// the error texts and plays no part in finding the probe.
template <typename T>
NodeCfgAxsProbeSimple<T>::NodeCfgAxsProbeSimple(core::provider_new::IProviderMgr& mgr, const MetaDataInfo& info,
                                                Getter getter, Setter setter, const std::string& name)
    : NodeCfgBase(mgr), m_types(typeTable<T>()), m_name(name), m_getter(std::move(getter)),
      m_setter(std::move(setter)) {
  m_info = simpleInfo(info);
}

template <typename T>
void NodeCfgAxsProbeSimple<T>::onRead(const std::string& address, const Variant*, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  ProbeCfgData c;
  if (probe->getProbeConfig(c) != PROBE_OK) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Can not read %s %s data", name.c_str(), m_name.c_str());
    return;
  }
  // Value-initialised, so a getter that sets nothing yields false or zero and not an undefined
  // value.
  T v{};
  m_getter(c, v);
  Variant value;
  // The int is handed over as int32_t, matching the INT32 that typeTable() lists and onWrite
  // demands.
  if constexpr (std::is_same_v<T, int>) {
    value.setValue(static_cast<std::int32_t>(v));
  } else {
    value.setValue(v);
  }
  callback(dl::DL_OK, &value);
}

template <typename T>
void NodeCfgAxsProbeSimple<T>::onWrite(const std::string& address, const Variant* data, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  ProbeStatus status = core::cmd::probe::idle;
  if (!beginSimpleWrite(address, m_name, name, probe, status, callback)) return;
  if (data == nullptr) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "No data given when writing probe %s %s", name.c_str(),
              m_name.c_str());
    return;
  }
  // Not null for the three types instantiated below; the test covers a type that was given a
  // reader but no row in typeTable().
  const TypeInfor* t = ownEntry(m_types);
  if (t == nullptr) {
    sendError(callback, dl::DL_TYPE_MISMATCH, MAIN, DETAIL, "Wrong type of data when writing probe %s %s", name.c_str(),
              m_name.c_str());
    return;
  }
  // The type must match exactly and nothing is converted: an INT32 sent to a double node is
  // refused, even if the number would fit.
  if (data->getType() != t->variantType) {
    sendError(callback, dl::DL_TYPE_MISMATCH, MAIN, DETAIL, "Wrong type of data (%s expected) when writing probe %s",
              t->valueTypeName.c_str(), m_name.c_str());
    return;
  }
  writeSimple(name, probe, status, m_name, m_setter, SimpleTraits<T>::get(*data), callback);
}

template <typename T>
void NodeCfgAxsProbeSimple<T>::onMetadata(const std::string& address, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  const TypeInfor* t = ownEntry(m_types);
  sendMetadata(t != nullptr ? t->dlTypeName : "", m_info, callback, false);
}

// The member functions are defined in this source file, so these three lines are what lets other
// files link against them. A fourth value type needs a line here, a SimpleTraits reader and a row
// in typeTable().
template class NodeCfgAxsProbeSimple<bool>;
template class NodeCfgAxsProbeSimple<int>;
template class NodeCfgAxsProbeSimple<double>;

// Strings have a class of their own because their payload can be a null pointer, which the type
// check of the template would not notice.
NodeCfgAxsProbeSimpleString::NodeCfgAxsProbeSimpleString(core::provider_new::IProviderMgr& mgr,
                                                         const MetaDataInfo& info, Getter getter, Setter setter,
                                                         const std::string& name)
    : NodeCfgBase(mgr), m_name(name), m_getter(std::move(getter)), m_setter(std::move(setter)) {
  m_info = simpleInfo(info);
}

void NodeCfgAxsProbeSimpleString::onRead(const std::string& address, const Variant*, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  ProbeCfgData c;
  if (probe->getProbeConfig(c) != PROBE_OK) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "Can not read %s %s data", name.c_str(), m_name.c_str());
    return;
  }
  std::string text;
  m_getter(c, text);
  Variant value;
  value.setValue(text);
  callback(dl::DL_OK, &value);
}

void NodeCfgAxsProbeSimpleString::onWrite(const std::string& address, const Variant* data, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  ProbeStatus status = core::cmd::probe::idle;
  if (!beginSimpleWrite(address, m_name, name, probe, status, callback)) return;
  if (data == nullptr) {
    sendError(callback, dl::DL_INVALID_VALUE, MAIN, DETAIL, "No data given when writing probe %s %s", name.c_str(),
              m_name.c_str());
    return;
  }
  // The null test protects the std::string built from this pointer below, as constructing one from
  // null is undefined.
  if (data->getType() != dl::VariantType::STRING || data->getString() == nullptr) {
    sendError(callback, dl::DL_TYPE_MISMATCH, MAIN, DETAIL, "Wrong type of data when writing probe %s %s", name.c_str(),
              m_name.c_str());
    return;
  }
  // The text is copied before the store, so the setter works on its own string and not on memory
  // of the variant. It ends at the first zero byte.
  writeSimple(name, probe, status, m_name, m_setter, std::string(data->getString()), callback);
}

void NodeCfgAxsProbeSimpleString::onMetadata(const std::string& address, const Callback& callback) {
  std::string name;
  std::shared_ptr<IProbe> probe;
  if (static_cast<int32_t>(getAxisProbeCfgByAddress(address, name, probe, callback)) < 0) return;
  sendMetadata("string", m_info, callback, false);
}

// ------------------------------------------------------------ the node set

namespace {
// Finds the code by asking the naming function for the codes from 1 to last, so reading and
// writing share one list of names. The comparison is exact, including case. With last = 2, an
// unknown text is compared with names 1 and 2 and then gives 0, which is also what an empty text
// gives unless a name is empty.
template <typename E>
std::int32_t codeOf(const std::string& text, const char* (*name)(std::int32_t), std::int32_t last) {
  for (std::int32_t c = 1; c <= last; ++c) {
    if (text == name(c)) return c;
  }
  return 0;
}
// Counterpart of the interpolation setter in addNodes(), which stores just 0 or 1; other codes
// read as an empty text.
const char* interpName(std::int32_t v) { return v == 0 ? "UNDEFINE" : v == 1 ? "LINEAR" : ""; }
}  // namespace

// Creates one node per address pattern and hands it to the provider. The string given last to a
// single value node is its name in error texts; the description is what clients see in the
// metadata.
void NodeCfgBase::addNodes(core::provider_new::IProviderMgr& mgr) {
  using namespace cfg;
  mgr.addNode(ALL_CFG_PROBE, new (std::nothrow) NodeCfgAxsProbeAll(mgr));
  mgr.addNode(SINGLE_CFG_PROBE, new (std::nothrow) NodeCfgAxsProbe(mgr));
  mgr.addNode(PROBE_DEAD_TIME, new (std::nothrow) NodeCfgAxsProbeDeadTime(mgr));
  mgr.addNode(PROBE_EDGE, new (std::nothrow) NodeCfgAxsProbeEdge(mgr));
  mgr.addNode(PROBE_EXPT_WINDOW, new (std::nothrow) NodeCfgAxsProbeExpectWindow(mgr));
  mgr.addNode(PROBE_MARKER_FAILURE, new (std::nothrow) NodeCfgAxsProbeMarkerFailure(mgr));
  mgr.addNode(PROBE_SIGNAL, new (std::nothrow) NodeCfgAxsProbeSignal(mgr));
  mgr.addNode(PROBE_DEAD_TIME_EX, new (std::nothrow) NodeCfgAxsProbeDeadTimeEx(mgr));
  // Sets the description alone; class and flags are added by simpleInfo() in the node's
  // constructor.
  auto info = [](const char* description) {
    MetaDataInfo i;
    i.description = description;
    return i;
  };
  using D = NodeCfgAxsProbeSimple<double>;
  using B = NodeCfgAxsProbeSimple<bool>;
  using I = NodeCfgAxsProbeSimple<int>;
  using S = NodeCfgAxsProbeSimpleString;
// Expands to two arguments, the getter and the setter, so one use fills two constructor
// parameters. The online argument says whether the member may change while the probe measures. It
// must agree with the group nodes: true for members whose group has no notOnline text, such as the
// dead times and the window, false for edge, marker failure and signal.
#define DRVCMD_MEMBER_NODE(Class, type, member, online)                                                  \
  [](const ProbeCfgData& c, type& v) { v = c.member; },                                                  \
      [](ProbeCfgData& c, const type& v, bool& on) {                                                     \
        c.member = v;                                                                                     \
        on = online;                                                                                      \
      }
  // Stands for deadTime; the two nodes at the end of this function work on deadTimeEx, a separate
  // member with values of its own.
  mgr.addNode(PROBE_DEAD_TIME_POS,
              new (std::nothrow) D(mgr, info("Dead time (in nanosecond) compensation of positive edge that taken by drive, the value will write to drive before effective"),
                                   DRVCMD_MEMBER_NODE(D, double, deadTime.pos, true), "drive positive dead time"));
  mgr.addNode(PROBE_DEAD_TIME_NEG,
              new (std::nothrow) D(mgr, info("Dead time (in nanosecond) compensation of negative edge that taken by drive, the value will write to drive before effective"),
                                   DRVCMD_MEMBER_NODE(D, double, deadTime.neg, true), "drive negative dead time"));
  mgr.addNode(PROBE_EVALUATE_POS_EDGE,
              new (std::nothrow) B(mgr, info("Configuration that enable probe positive edge measurement"),
                                   DRVCMD_MEMBER_NODE(B, bool, edge.posEdge, false), "positive edge"));
  mgr.addNode(PROBE_EVALUATE_NEG_EDGE,
              new (std::nothrow) B(mgr, info("Configuration that enable probe negative edge measurement"),
                                   DRVCMD_MEMBER_NODE(B, bool, edge.negEdge, false), "negative edge"));
  mgr.addNode(PROBE_EVALUATE_DIFF_TYPE,
              new (std::nothrow) S(
                  mgr, info("Type of edge difference calculation, could be DIFF_DISABLED, DIFF_STANDARD_MODE, DIFF_NEG_TO_NEG_EDGE, DIFF_POS_TO_NEG_EDGE, DIFF_NEG_TO_POS_EDGE, DIFF_POS_TO_POS_EDGE"),
                  [](const ProbeCfgData& c, std::string& v) { v = diffTypeName(c.edge.diffType); },
                  [](ProbeCfgData& c, const std::string& v, bool& on) {
                    // An unknown text is not refused here: none of the codes 1 to 6 matches, and
                    // code 0 goes on to the checks in store().
                    c.edge.diffType = static_cast<DiffType>(codeOf<DiffType>(v, &diffTypeName, 6));
                    on = false;
                  },
                  "differ type"));
  mgr.addNode(PROBE_EXPT_WINDOW_ENABLE,
              new (std::nothrow) B(mgr, info("Configuration that enable probe expect window"),
                                   DRVCMD_MEMBER_NODE(B, bool, exptWindow.enable, true), "expect window enable"));
  // Start and end are stored by separate writes. Moving a window from 10..20 to 30..40 leaves
  // 30..20 in the record after the first one, which plausible() lets pass since neither limit is
  // NaN. The expt-window group node changes both limits in one store.
  mgr.addNode(PROBE_EXPT_WINDOW_START,
              new (std::nothrow) D(mgr, info("Configuration of start value of expect window of probe"),
                                   DRVCMD_MEMBER_NODE(D, double, exptWindow.start, true), "expect window start"));
  mgr.addNode(PROBE_EXPT_WINDOW_END,
              new (std::nothrow) D(mgr, info("Configuration of end value of expect window of probe"),
                                   DRVCMD_MEMBER_NODE(D, double, exptWindow.end, true), "expect window end"));
  mgr.addNode(PROBE_MARKER_FAILURE_ENABLE,
              new (std::nothrow) B(mgr, info("Configuration that enable marker failure of probe"),
                                   DRVCMD_MEMBER_NODE(B, bool, markerFailure.enable, false), "marker failure enable"));
  mgr.addNode(PROBE_MARKER_FAILURE_MAX,
              new (std::nothrow) I(mgr, info("Configuration of maximum count of probe marker failure"),
                                   DRVCMD_MEMBER_NODE(I, int, markerFailure.maxNum, false), "marker failure max count"));
  mgr.addNode(PROBE_SIGNAL_SELECT,
              new (std::nothrow) S(
                  mgr, info("Select which signal to be measured by probe, could be ENCODER_1, ENCODER_2, IPO_POS, ACT_POS, MOTION_INTERNAL_DATA"),
                  [](const ProbeCfgData& c, std::string& v) { v = signalSelectName(c.signal.select); },
                  [](ProbeCfgData& c, const std::string& v, bool& on) {
                    // The last code must cover the names signalSelectName knows; a code above it
                    // could be read but not written as text.
                    c.signal.select = static_cast<SignalSelect>(codeOf<SignalSelect>(v, &signalSelectName, 6));
                    on = false;
                  },
                  "signal select"));
  mgr.addNode(PROBE_SIGNAL_SHOT_TYPE,
              new (std::nothrow) S(
                  mgr, info("Shot type of probe, could be CONTINUOUS or SINGLE_SHOT"),
                  [](const ProbeCfgData& c, std::string& v) { v = shotTypeName(c.signal.shotType); },
                  [](ProbeCfgData& c, const std::string& v, bool& on) {
                    c.signal.shotType = static_cast<ProbeShotType>(codeOf<ProbeShotType>(v, &shotTypeName, 2));
                    on = false;
                  },
                  "signal shot type"));
  // This text and the two below it are the ones withinBound() measures. If a new one is too long,
  // the write is answered with DL_RESOURCE_UNAVAILABLE.
  mgr.addNode(PROBE_SIGNAL_SOURCE,
              new (std::nothrow) S(
                  mgr, info("When probe using sensor signal from other axis or IO device, 'source' could be name of the axis whose drive connects the probe sensor or 'IO' If the probe sensor connects to an IO device. When using self sensor, 'source' should be empty"),
                  DRVCMD_MEMBER_NODE(S, std::string, signal.source, false), "signal source"));
  mgr.addNode(PROBE_SIGNAL_SOURCE_INFO,
              new (std::nothrow) S(
                  mgr, info("Configuration that works together with node of 'signal-source', when signal-source is 'axis', the 'source-info' could be 'probe1' or 'probe2'; when signal-source is 'IO', the 'source-info' is 'url' of datalayerRT"),
                  DRVCMD_MEMBER_NODE(S, std::string, signal.sourceInfo, false), "signal source info"));
  mgr.addNode(PROBE_SIGNAL_SELECT_INFO,
              new (std::nothrow) S(
                  mgr, info("Only effective when signal-select is MOTION_INTERNAL_DATA, select - info sets url of motion internal data that to be measured"),
                  DRVCMD_MEMBER_NODE(S, std::string, signal.selectInfo, false), "signal select info"));
  mgr.addNode(PROBE_INTERP_TYPE,
              new (std::nothrow) S(
                  mgr, info("Probe value interpolation type, always LINEAR which means linear interpolation"),
                  [](const ProbeCfgData& c, std::string& v) { v = interpName(c.interpType); },
                  [](ProbeCfgData& c, const std::string& v, bool& on) {
                    // Just the exact text LINEAR gives 1. Anything else, including "linear", gives
                    // 0, which interpName() reads back as UNDEFINE.
                    c.interpType = static_cast<ProbeInterpType>(v == "LINEAR" ? 1 : 0);
                    on = false;
                  },
                  "interpolation type"));
  // Online changeable like the dead time of the drive, so a running measurement does not refuse
  // these two nodes.
  mgr.addNode(PROBE_DEAD_TIME_POS_EX,
              new (std::nothrow) D(
                  mgr, info("Dead time compensation (in nanosecond) of positive edge that taken by control, effective immediately in next motion cycle. Only support for signal of IPO_POS, ACT_POS and MOTION_INTERNAL_DATA"),
                  DRVCMD_MEMBER_NODE(D, double, deadTimeEx.pos, true), "control positive dead time"));
  mgr.addNode(PROBE_DEAD_TIME_NEG_EX,
              new (std::nothrow) D(
                  mgr, info("Dead time compensation (in nanosecond) of negative edge that taken by control, effective immediately in next motion cycle. Only support for signal of IPO_POS, ACT_POS and MOTION_INTERNAL_DATA"),
                  DRVCMD_MEMBER_NODE(D, double, deadTimeEx.neg, true), "control negative dead time"));
#undef DRVCMD_MEMBER_NODE
}

}  // namespace motion::drivecmd::provider
