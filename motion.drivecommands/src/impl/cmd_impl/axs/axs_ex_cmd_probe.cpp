/*
 * Runs probing on an axis, and its abort, as two additional commands. Preparation reads the probe
 * configuration, chooses the drive that latches and builds a list of drive calls; the cyclic
 * execution works through that list, then reads the latches and publishes results in the axis
 * data. Encoder signals are taken as the drive reports them, while for the other signals the drive
 * gives a time stamp and the value is worked out here, for all but the time itself from a ring of
 * samples. A finished single shot, an error or the abort command disarms the drive. The two
 * commands meet in the published probe value, not in their members.
 */
#include "cmd_impl/axs/axs_ex_cmd_probe.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "axsCmdProbeExData_generated.h"
#include "cfg/drive_cmd_probe_cfg.h"
#include "comm/datalayer/variant.h"
#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/unit_helper_cmd.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd::cmd::axs {

using namespace core::cmd;
using core::data::ActualProbeValueT;
using core::job::SECTION_MATCH_EXACT;
using R = ProbeResult;
namespace ap = comm::axisprofile;

namespace {
constexpr std::size_t MIN_TABLE_SIZE = 12;
constexpr std::uint32_t DATA_PROVIDER_OK = 0x00100000u;
constexpr double EPS = 1e-10;
constexpr std::int32_t AP_DONE = 0;
constexpr std::int32_t AP_BUSY = 1;
constexpr std::uint32_t NO_SLOT = 0xFFFFFFFFu;

// Real means that the axis has an adapter and the adapter has a profile; an axis with a bare
// adapter counts as virtual here, but not for hasAdapter below.
bool isReal(core::IObj* obj) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return adapter != nullptr && adapter->getProfile() != nullptr;
}
// A weaker test than isReal, used by the abort command for its own axis: an adapter is enough even
// if it has no profile. Such an axis passes as real and is turned down by chooseDrive with
// ERR_INVALID_POINTER if its own profile is needed.
bool hasAdapter(core::IObj* obj) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr && axis->getAxisProfileAdapter() != nullptr;
}
const core::AxisProfileC* profileOf(core::IObj* obj) {
  core::IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return adapter != nullptr ? adapter->getProfile() : nullptr;
}
std::string objName(core::IObj* obj) {
  core::dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return d != nullptr ? d->getObjName() : std::string();
}
// An axis without a configuration counts as linear here, yet isLinear returns false for it. Unit
// conversion needs some type to work with, while the window check that uses isLinear is skipped
// when the type is unknown.
core::UnitObjType unitObjType(core::IObjAxs* axis) {
  core::cfg::IAxsCfg* cfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  return cfg != nullptr && cfg->getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL ? core::UNIT_OBJ_ROTATIONAL
                                                                              : core::UNIT_OBJ_LINEAR;
}
bool isLinear(core::IObjAxs* axis) {
  core::cfg::IAxsCfg* cfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  return cfg != nullptr && cfg->getAxisType() == core::cfg::AXS_TYPE_LINEAR;
}
// For these signals the drive supplies the time of the edge, and the value at that time is worked
// out here. Encoder signals are not among them because the drive latches their position itself.
bool controlMeasured(std::int32_t s) {
  return s == probe::FINE_TIME || s == probe::IPO_POS || s == probe::ACT_POS || s == probe::MOTION_INTERNAL_DATA;
}
// Written as a negated less-than so that a NaN on either side counts as a difference. With the
// tolerance of 1e-10, 2.0 and 2.00000000005 are equal, 2.0 and 2.001 are not.
bool different(double a, double b) { return !(std::fabs(a - b) < EPS); }

// Signal source: the drive probe index from the source info.
std::int32_t driveIndexOfSourceInfo(const std::string& info) {
  if (info == probe::PROBE_NAME_1) return 0;
  if (info == probe::PROBE_NAME_2) return 1;
  return -1;
}

// The format attribute names argument 6 as the format and 0 for the variable part, since the
// contents of a va_list cannot be checked. The source is picked in order: the caller's, then the
// frame's, then none. Without a diagnosis object the message is dropped.
__attribute__((format(printf, 6, 0))) void vdiag(core::IObj* obj, std::uint32_t detail, const core::dia::CmdSourceInfo* source,
           const core::dia::CmdSourceInfoInternal* frameSource, bool send, const char* format, va_list args) {
  core::dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (d == nullptr) return;
  char text[core::dia::DIA_DESCRIPTION_SIZE];
  // Longer text is cut to the buffer size. The finished text is then passed on through "%s", so a
  // percent sign in a configured name is not taken for a conversion.
  std::vsnprintf(text, sizeof text, format, args);
  if (source != nullptr) {
    d->setNewDiag(PROBE_DIA_MAIN, detail, *source, __FILE__, __func__, __LINE__, "%s", text);
  } else if (frameSource != nullptr) {
    d->setNewDiag(PROBE_DIA_MAIN, detail, *frameSource, __FILE__, __func__, __LINE__, "%s", text);
  } else {
    d->setNewDiag(PROBE_DIA_MAIN, detail, __FILE__, __func__, __LINE__, "%s", text);
  }
  if (send) d->sendDiagnosis(__FILE__, __func__, __LINE__);
}

core::dia::CmdSourceInfoInternal frameSourceOf(const CmdGeneric<core::ObjectType::Axis>::ProxyItf* proxy) {
  const ICmd* c = proxy != nullptr ? proxy->toICmd() : nullptr;
  const ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  return f != nullptr ? f->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
}

// A diagnosis of the preparation: the caller's source, set and sent.
__attribute__((format(printf, 4, 5))) void sendPreparationDiag(core::IObj* obj, std::uint32_t detail,
                                                              const core::dia::CmdSourceInfo& source,
                                                              const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdiag(obj, detail, &source, nullptr, true, format, args);
  va_end(args);
}

// The drive used by the pair of axis types; both commands choose alike.
CmdResult chooseDrive(core::IObj* probeAxis, AxisProfileType probeType, core::IObj* sourceAxis,
                      AxisProfileType sourceType, bool withCyclic, bool traceAll, ProbeDevice& device,
                      const std::function<void(std::uint32_t, const char*, const char*, const char*)>& report) {
  // Three pairs are accepted: real without a source uses the probe axis, real with a real source
  // and virtual with a real source use the source axis. So a virtual axis V triggered from a real
  // axis R is probed with R's drive, while V without a source, or any axis with a virtual source,
  // ends in ERR_INVALID_AXS_TYPE.
  core::IObj* chosen = nullptr;
  const std::string probeName = objName(probeAxis);
  if (probeType == AXIS_REAL && sourceType == UNDEFINE) {
    chosen = probeAxis;
    if (traceAll) DRVCMD_TRACE_MSG("Probe axis from %s, no trigger axis.", probeName.c_str());
  } else if (probeType == AXIS_REAL && sourceType == AXIS_REAL) {
    chosen = sourceAxis;
    if (traceAll) DRVCMD_TRACE_MSG("Probe axis and trigger source both from %s.", probeName.c_str());
  } else if (probeType == AXIS_VIRTUAL && sourceType == AXIS_REAL) {
    chosen = sourceAxis;
    DRVCMD_TRACE_MSG("Probing at %s, trigger source from %s", probeName.c_str(), objName(sourceAxis).c_str());
  } else {
    report(0x0C560481u, "Invalid axis type, main axis: %s, trigger axis: %s .", axisProfileTypeName(probeType),
           axisProfileTypeName(sourceType));
    return ERR_INVALID_AXS_TYPE;
  }
  const core::AxisProfileC* profile = profileOf(chosen);
  if (profile == nullptr) return ERR_INVALID_POINTER;
  device.probe = profile->getProbeInterfaceC != nullptr ? profile->getProbeInterfaceC(profile->handle) : nullptr;
  // The cyclic table may stay null; that is no error here, because only time-based probing needs
  // it and getSignalValue tests for it.
  if (withCyclic) {
    device.cyclic =
        profile->getCyclicDataInterfaceC != nullptr ? profile->getCyclicDataInterfaceC(profile->handle) : nullptr;
  }
  if (device.probe == nullptr) {
    report(0x0C560487u, "Device not support probe on axis: %s.", probeName.c_str(), nullptr);
    return ERR_DEVICE_PROFILE;
  }
  return STS_OK;
}

CmdResult registerReads(core::job::IJobDataHandler& handler, const char* owner, const ObjPtrDatum*& obj,
                        const ObjAxsDataDatum*& data, const ObjAxsCfgDatum*& cfg, const CmdPtrDatum*& cmd) {
  const Frame& f = Frame::getInstance();
  const core::job::IJobSection* objData = f.getSection(OBJ_DATA);
  const core::job::IJobSection* cmdData = f.getSection(CMD_DATA);
  if (objData == nullptr || cmdData == nullptr) return ERR_JOB_REGISTER;
  bool failed = false;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, owner, obj) != 0;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, owner, data) != 0;
  failed |= core::job::readJobData(handler, *objData, SECTION_MATCH_EXACT, owner, cfg) != 0;
  failed |= core::job::readJobData(handler, *cmdData, SECTION_MATCH_EXACT, owner, cmd) != 0;
  return failed ? ERR_JOB_REGISTER : STS_OK;
}

// Shared by both commands, which use the same table. data is null on every failing path, and on
// success the caller takes over the new container.
CmdResult marshal(const char* name, const comm::datalayer::Variant* value, core::IContainer*& data) {
  data = nullptr;
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      value->getSize() < MIN_TABLE_SIZE || value->getData() == nullptr) {
    return ERR_PARAM_ERR_ID;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize());
  if (!fbs::VerifyAxsCmdProbeExDataBuffer(verifier)) return ERR_PARAM_ERR_ID;
  const fbs::AxsCmdProbeExData* table = fbs::GetAxsCmdProbeExData(bytes);
  // An absent field would read as the schema default and look like a probe that was asked for, so
  // its presence is tested through the table's offset: 0 means that the field was not sent.
  if (reinterpret_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(fbs::AxsCmdProbeExData::VT_PROBEINDEX) == 0) {
    DRVCMD_TRACE_MSG("Invalid Command parameter of %s.", name);
    return ERR_PARAM_ERR_ID;
  }
  const std::int8_t b = table->probeIndex();
  // The number is mapped value by value instead of cast, so 0 gives probe1, 1 gives probe2, and
  // any other value, such as 7 or -3, becomes undefine.
  const auto index = b == 0 ? core::cmd::probe::probe1 : b == 1 ? core::cmd::probe::probe2 : core::cmd::probe::undefine;
  data = new (std::nothrow) AxsCmdProbeExData(index);
  return data != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// probe1 takes slot 1 and probe2 slot 2, one above the index in the flatbuffer. The abort command
// uses the same function and so reports the same slot as the probe command with that index.
std::uint32_t slotOf(core::cmd::probe::ProbeIndex index) {
  return index == core::cmd::probe::probe1 ? 1u : index == core::cmd::probe::probe2 ? 2u : NO_SLOT;
}

// Common body of the two C entries. The command is identified by the axis object type and its
// name, the same pair under which registerOne enters it.
MovResult entry(const char* name, void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                uint64_t* id) {
  if (h == nullptr) return 0xF0100001u;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", name, traceText(axis));
  const AxsCmdProbeExData data(static_cast<core::cmd::probe::ProbeIndex>(index));
  const core::cmd::CmdTypeID type{core::ObjectType::Axis, name};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, 1, id);
}
}  // namespace

const char* axisProfileTypeName(AxisProfileType t) {
  switch (t) {
    case UNDEFINE: return "UNDEFINE";
    case AXIS_REAL: return "AXIS_REAL";
    case AXIS_VIRTUAL: return "AXIS_VIRTUAL";
    case AXIS_IO: return "AXIS_IO";
  }
  return "";
}

// ---------------------------------------------------------------- ProbeEx

AxsExCmdProbeEx::AxsExCmdProbeEx(bool buffered, core::IObjFactory& objFactory)
    : CmdGeneric(PROBE_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {
  m_result.leading = 100;
}
AxsExCmdProbeEx::~AxsExCmdProbeEx() = default;

// Depends on m_probeIndex, so the slot means something only once onSetCmdValues has stored the
// index.
std::uint32_t AxsExCmdProbeEx::onGetAddCmdSlotID() const { return slotOf(m_probeIndex); }

// A null source is passed from the cyclic part, where the caller's source is no longer at hand;
// the one kept by the command frame is used instead. With send false the diagnosis is set but not
// sent.
void AxsExCmdProbeEx::diag(std::uint32_t detail, const core::dia::CmdSourceInfo* source, bool send,
                           const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (source != nullptr) {
    vdiag(object(), detail, source, nullptr, send, format, args);
  } else {
    const core::dia::CmdSourceInfoInternal fs = frameSourceOf(m_proxyCmd);
    vdiag(object(), detail, nullptr, &fs, send, format, args);
  }
  va_end(args);
}

// CREATED stands in for a missing frame, so the check for DONE in onAdditionalExecute lets the
// command go on.
CmdState AxsExCmdProbeEx::frameState() const {
  const ICmd* c = m_proxyCmd != nullptr ? m_proxyCmd->toICmd() : nullptr;
  const ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  return f != nullptr ? f->getCmdState() : CmdState::CREATED;
}

ModuloInfo AxsExCmdProbeEx::modulo() const {
  core::cfg::IAxsCfg* cfg = m_axis != nullptr ? m_axis->getAxsCfg() : nullptr;
  if (cfg == nullptr || !cfg->getAxisModulo()) return {};
  return {true, cfg->getAxisModuloValue()};
}

CmdResult AxsExCmdProbeEx::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  m_ownerName = std::string(PROBE_CMD_NAME) + "::onRegisterJobListsInputs()";
  if (isCmdFailure(registerReads(handler, m_ownerName.c_str(), m_objDatum, m_axsDataDatum, m_axsCfgDatum,
                                 m_cmdDatum))) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", PROBE_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::onValidate(const core::dia::CmdSourceInfo&, core::dia::IDia*) {
  if (m_axsCfgDatum == nullptr || m_objDatum == nullptr) return ERR_INVALID_POINTER;
  DRVCMD_TRACE_MSG("%s", "AxsExCmdProbeEx::onValidate:success");
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                          core::IObj* obj, bool) {
  const auto* c = core::containerCast<AxsCmdProbeExData>(data);
  if (c == nullptr || obj == nullptr) return ERR_WRONG_DATA_ID;
  m_axis = obj->toIObjAxs();
  const AxisProfileType probeType = isReal(obj) ? AXIS_REAL : AXIS_VIRTUAL;
  // Steps left over from an earlier preparation would otherwise run before the new ones.
  m_steps.clear();
  m_probeIndex = c->get();
  const char* probeName = probe::probeNameOf(m_probeIndex);

  // A missing extension configuration or probe entry is refused before
  // anything reaches the drive.
  std::shared_ptr<probe::ProbeManager> mgr = probe::probeManagerOf(obj);
  if (!mgr) {
    DRVCMD_TRACE_ERR("%s", "Can't find AxsExtCfg.");
    return ERR_INVALID_POINTER;
  }
  m_probe = mgr->findProbe(probeName);
  if (!m_probe) {
    DRVCMD_TRACE_ERR("%s", "Probe Manager can't find probe cfg according to probe name");
    return ERR_INVALID_POINTER;
  }
  m_cfg = probe::ProbeCfgData{};
  if (m_probe->getProbeConfig(m_cfg) != probe::PROBE_OK) return ERR_NOK;

  AxisProfileType sourceType = UNDEFINE;
  core::IObj* sourceAxis = nullptr;
  // With a source configured, the drive's probe comes from sourceInfo and may differ from the
  // command's index: probe 1 of this axis can be triggered through the second probe of another
  // drive. Without a source the command's own index is used, and its range is checked later in
  // setCmdInternalData.
  if (!m_cfg.signal.source.empty()) {
    core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
    m_objMgr = ext != nullptr ? ext->getObjManager() : nullptr;
    sourceAxis = m_objMgr != nullptr ? m_objMgr->findObject(m_cfg.signal.source.c_str(), core::ObjectType::Axis)
                                     : nullptr;
    if (sourceAxis == nullptr) {
      diag(0x0C560481u, &source, true, "Can't find probe signal source %s", m_cfg.signal.source.c_str());
      return ERR_INVALID_PARAMS;
    }
    sourceType = isReal(sourceAxis) ? AXIS_REAL : AXIS_VIRTUAL;
    m_driveProbeIndex = driveIndexOfSourceInfo(m_cfg.signal.sourceInfo);
    if (m_driveProbeIndex < 0) {
      diag(0x0C560482u, &source, true, "Invalid probe sourceInfo: %s", m_cfg.signal.sourceInfo.c_str());
      return ERR_INVALID_PARAMS;
    }
  } else {
    m_driveProbeIndex = m_probeIndex;
  }
  // Kept apart because setCmdInternalData overwrites signal.select with FINE_TIME for each
  // control-measured signal. From then on signal.select says how the drive measures, and m_sampled
  // says which value is wanted.
  m_sampled = m_cfg.signal.select;

  if (m_sampled == probe::MOTION_INTERNAL_DATA) {
    if (m_cfg.signal.selectInfo.empty()) {
      diag(0x0C56048Cu, &source, true, "%s", "Invalid probe selectInfo, can't be empty.");
      return ERR_INVALID_PARAMS;
    }
    core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
    m_dataProvider = ext != nullptr ? ext->getDataProviderMgr() : nullptr;
    const std::uint32_t r = m_dataProvider != nullptr
                                ? m_dataProvider->getReadHandle(m_cfg.signal.selectInfo, m_dataHandle)
                                : 0xF010000Eu;
    if (r != DATA_PROVIDER_OK) {
      diag(0x0C56048Cu, &source, true, "Data not exist of address %s", m_cfg.signal.selectInfo.c_str());
      return ERR_INVALID_PARAMS;
    }
  }
  const probe::ProbeExpectWindow& w = m_cfg.exptWindow;
  // Checked on the values as configured, before conversion and widening. A start above the end is
  // refused only on linear axes; on a rotational axis a window from 350 to 10 passes this check.
  // Equal bounds pass too.
  if (w.enable && isLinear(m_axis) && w.end < w.start) {
    diag(0x0C560484u, &source, true, "Expected window start %.3f should lower than window end %.3f in linear axis",
         w.start, w.end);
    return ERR_INVALID_PARAMS;
  }
  // The order of the next calls matters. The window must be in SI units before setCmdInternalData
  // copies it into the drive configuration, and setDeviceItf must have found the cyclic table
  // before initSignalBuf takes its first sample.
  CmdResult r = convertExptWinToSI(obj, source, m_cfg.exptWindow);
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("%s", "Convert expect window value to SI is error.");
    return r;
  }
  r = setCmdInternalData(obj, probeType, sourceType, m_driveProbeIndex, m_cfg, source);
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("%s", "Set cmd internal data error.");
    return r;
  }
  r = setDeviceItf(probeType, obj, sourceType, sourceAxis, m_cfg, source);
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("%s", "Set device interface error.");
    return r;
  }
  if (m_cfg.signal.select == probe::FINE_TIME) {
    r = initSignalBuf();
    if (isCmdFailure(r)) {
      DRVCMD_TRACE_ERR("%s", "Initial signal buffer error.");
      return r;
    }
  }
  // Widened after the drive configuration has taken its copy, so the drive gets the exact bounds
  // and only the comparison made here gets the tolerance. A window from 0.01 to 0.02 thus still
  // takes in a value that rounding has put less than 1e-10 above 0.02.
  m_cfg.exptWindow.start -= EPS;
  m_cfg.exptWindow.end += EPS;
  // Arming comes last, after the disarm, the configuration and, for control-measured signals, the
  // wait for a full ring. The lambda reads m_probeTable when it runs, not when it is added.
  m_steps.emplace_back([this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, true); });
  m_nextStep = 0;
  // The configuration has just been read, so the first cycle need not read it again.
  m_probe->clearDirtyFlag();
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::setDeviceItf(AxisProfileType probeType, core::IObj* axis, AxisProfileType sourceType,
                                        core::IObj* sourceAxis, const probe::ProbeCfgData&,
                                        const core::dia::CmdSourceInfo& source) {
  ProbeDevice device;
  const CmdResult r = chooseDrive(axis, probeType, sourceAxis, sourceType, true, true, device,
                     [this, &source](std::uint32_t detail, const char* fmt, const char* a, const char* b) {
                       if (b != nullptr) {
                         diag(detail, &source, true, fmt, a, b);
                       } else {
                         diag(detail, &source, true, fmt, a);
                       }
                     });
  m_probeTable = device.probe;
  m_cyclicTable = device.cyclic;
  return r;
}

// deadTime goes to the drive, deadTimeEx is applied here when a time stamp is evaluated. The
// outputs are partly written when a later entry fails, so callers pass locals and copy them only
// on success. As an example, 2500 ns is handed to the converter as 2.5.
CmdResult AxsExCmdProbeEx::convertDeadTimes(const probe::ProbeCfgData& cfg, probe::ProbeDeadTime& drive,
                                            probe::ProbeDeadTime& control, bool inCycle,
                                            const core::dia::CmdSourceInfo* source) {
  const core::UnitObjType objType = unitObjType(m_axis);
  struct Entry {
    double ns;
    double* out;
    const char* text;
  } entries[] = {
      {cfg.deadTime.pos, &drive.pos, "Dead time positive compensate"},
      {cfg.deadTime.neg, &drive.neg, "Dead time negative compensate"},
      {cfg.deadTimeEx.pos, &control.pos, "Dead time ex positive compensate"},
      {cfg.deadTimeEx.neg, &control.neg, "Dead time ex negative compensate"},
  };
  for (const Entry& e : entries) {
    double si = 0.0;
    // Nanoseconds in microseconds; a value that is not finite never
    // becomes a dead time.
    if (!std::isfinite(e.ns) ||
        !core::UnitHelper::convertToSI(objType, core::UnitValueType::TIME, e.ns * 0.001, static_cast<core::Unit>(181),
                                       si) ||
        !std::isfinite(si)) {
      if (inCycle) {
        diag(0x0C560488u, nullptr, false, "%s convert to SI error, value: %.3f", e.text, e.ns);
      } else {
        diag(0x0C560488u, source, false, "%s convert to SI error, value: %.3f", e.text, e.ns);
      }
      return ERR_INVALID_PARAMS;
    }
    *e.out = si;
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::setCmdInternalData(core::IObj*, AxisProfileType, AxisProfileType sourceType,
                                              std::int32_t driveIndex, probe::ProbeCfgData& cfg,
                                              const core::dia::CmdSourceInfo& source) {
  // Also covers the index of a command without a signal source, which onSetCmdValues took over
  // unchecked.
  if (driveIndex != 0 && driveIndex != 1) {
    diag(0x0C560482u, &source, true, "Invalid probe index: %s", driveIndex == -1 ? "undefine" : "");
    return ERR_INVALID_PARAMS;
  }
  m_apProbeIndex = static_cast<ap::ProbeIndex>(driveIndex);
  const std::int32_t select = cfg.signal.select;
  // With a real source axis an encoder signal is refused, so a drive chosen that way supplies only
  // time stamps.
  if (sourceType == AXIS_REAL && (select == probe::ENCODER_1 || select == probe::ENCODER_2)) {
    diag(0x0C560486u, &source, true, "Invalid signal type: %s", probe::signalSelectName(select));
    return ERR_INVALID_PARAMS;
  }
  bool continuous = false;
  if (cfg.signal.shotType == probe::CONTINUOUS) {
    continuous = true;
  } else if (cfg.signal.shotType != probe::SINGLE_SHOT) {
    diag(0x0C560483u, &source, true, "Invalid probe shot type given: %s",
         cfg.signal.shotType == 0 ? "UNDEFINE" : "");
    return ERR_INVALID_PARAMS;
  }
  // measured is the number the drive is given: 0 and 1 for the encoders, 2 for time stamps. With
  // ACT_POS selected it becomes 2, signal.select becomes FINE_TIME and m_sampled stays ACT_POS.
  // driveMeasuredSignal holds the same mapping and has to be changed along with this one.
  std::int32_t measured = 0;
  if (select == probe::ENCODER_1) {
    measured = 0;
  } else if (select == probe::ENCODER_2) {
    measured = 1;
  } else if (controlMeasured(select)) {
    measured = 2;
    DRVCMD_TRACE_MSG("%s", "Measured signal force set to SystemFineTime.");
    cfg.signal.select = probe::FINE_TIME;
  } else {
    diag(0x0C560486u, &source, true, "Invalid signal type: %s", select == 0 ? "UNDEFINE" : "");
    return ERR_INVALID_PARAMS;
  }
  if (m_axis != nullptr && m_axis->getData() != nullptr) {
    core::data::IProbeValue* pv = m_axis->getData()->getProbeValue(m_probeIndex);
    if (pv != nullptr) {
      // Chosen by m_sampled, because signal.select already says FINE_TIME for a position signal
      // that the control measures.
      const std::uint32_t unitType = m_sampled == probe::MOTION_INTERNAL_DATA ? 0xFFFFFFFFu
                                     : m_sampled == probe::FINE_TIME          ? 6u
                                                                              : 0u;
      pv->setUnitType(static_cast<core::UnitValueType>(unitType));
    }
  }
  probe::ProbeDeadTime drive, control;
  const probe::ProbeCfgData original = cfg;
  // The results go to locals first, so cfg takes the SI values only when all four conversions have
  // succeeded.
  const CmdResult r = convertDeadTimes(original, drive, control, false, &source);
  if (isCmdFailure(r)) return r;
  cfg.deadTime = drive;
  cfg.deadTimeEx = control;
  ap::ProbeExtConfig ext{};
  ext.timeMeasurement = 0;
  ext.measuredSignal = measured;
  ext.positiveDeadTime = drive.pos;
  ext.negativeDeadTime = drive.neg;
  // The window and the marker monitoring go to the drive only when it measures an encoder
  // position. For time stamps the window is checked here against the value worked out for the
  // edge, and these fields of the drive configuration stay zero.
  if (measured != 2) {
    ext.expectationWindow = cfg.exptWindow.enable;
    ext.windowStart = cfg.exptWindow.start;
    ext.windowEnd = cfg.exptWindow.end;
    ext.markerFailureMonitoring = cfg.markerFailure.enable;
  }
  ap::ProbeBaseConfig base{static_cast<std::uint8_t>(continuous), cfg.edge.posEdge, cfg.edge.negEdge};
  // Disarmed first, so that the drive is not latching while its configuration changes. base and
  // ext are copied into the lambdas below, since they are locals and the steps run in later
  // cycles.
  m_steps.emplace_back([this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, false); });
  m_steps.emplace_back(
      [this, base] { return m_probeTable->probeBaseConfig(m_probeTable->handle, m_apProbeIndex, base, false); });
  m_steps.emplace_back(
      [this, ext] { return m_probeTable->probeExtConfig(m_probeTable->handle, m_apProbeIndex, ext, false); });
  if (controlMeasured(m_sampled)) {
    // Holds the arming back until the ring is full, so that the first latched time finds samples
    // around it. Samples arrive one per cycle and the wait counts against m_countdown, so the ring
    // must fill in fewer cycles than the start-up limit allows.
    m_steps.emplace_back([this]() -> std::int32_t {
      return m_signalBuf && m_signalBuf->count == m_signalBuf->capacity ? AP_DONE : AP_BUSY;
    });
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::convertExptWinToSI(core::IObj* obj, const core::dia::CmdSourceInfo& source,
                                              probe::ProbeExpectWindow& window) {
  // The command knows no unit for a data address, so this window is compared in the unit of the
  // data itself.
  if (m_sampled == probe::MOTION_INTERNAL_DATA) return STS_OK;
  // The axis's units as its configuration has them; the preparation has
  // found the probe through that configuration.
  core::bundle_if::UnitCtx units;
  units.units = m_axis->getAxsCfg()->getUnitCfg()->getCfg();
  units.objType = unitObjType(m_axis);
  // A signal outside the table takes a value type no unit has: its
  // conversion fails.
  const core::UnitValueType type =
      m_sampled == probe::FINE_TIME ? core::UnitValueType::TIME
      : m_sampled == probe::ENCODER_1 || m_sampled == probe::ENCODER_2 || m_sampled == probe::IPO_POS ||
              m_sampled == probe::ACT_POS
          ? core::UnitValueType::POSITION
          : static_cast<core::UnitValueType>(9);
  core::dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (!core::bundle_if::convertSingleToSI(units, type, window.start, d, PROBE_DIA_MAIN, source) ||
      !core::bundle_if::convertSingleToSI(units, type, window.end, d, PROBE_DIA_MAIN, source)) {
    if (obj != nullptr) obj->setErrLevel(core::ErrLevel::LIGHT, false);
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

// Time and value must belong together. The actual position goes with the time the inputs were
// latched, IPO_POS and the internal data with the time the outputs take effect; mixing them would
// shift the looked-up value by the distance between the two times.
CmdResult AxsExCmdProbeEx::getSignalValue(probe::SignalSelect signal, double& value, double& time) {
  const ap::IAxisProfileCyclicDataC* c = m_cyclicTable;
  if (c == nullptr || c->getLatchTimeOfActInput == nullptr || c->getEffectiveTimeOfActOutput == nullptr) {
    return ERR_DEVICE_PROFILE;
  }
  core::data::IAxsData* data = m_axis != nullptr ? m_axis->getData() : nullptr;
  switch (signal) {
    case probe::FINE_TIME:
      time = c->getLatchTimeOfActInput(c->handle);
      value = time;
      return STS_OK;
    case probe::IPO_POS:
      value = data != nullptr ? data->getIpoPos() : 0.0;
      time = c->getEffectiveTimeOfActOutput(c->handle);
      return STS_OK;
    case probe::ACT_POS:
      value = data != nullptr ? data->getActualPos() : 0.0;
      time = c->getLatchTimeOfActInput(c->handle);
      return STS_OK;
    case probe::MOTION_INTERNAL_DATA: {
      // The result code of the read is not passed on by this method; onAdditionalExecute reads the
      // handle again to judge it.
      if (m_dataProvider != nullptr) (void)m_dataProvider->read(m_dataHandle, value, nullptr);
      time = c->getEffectiveTimeOfActOutput(c->handle);
      return STS_OK;
    }
    default:
      diag(0x0C560486u, nullptr, true, "Invalid signal type: %s", probe::signalSelectName(signal));
      return ERR_INVALID_PARAMS;
  }
}

CmdResult AxsExCmdProbeEx::initSignalBuf() {
  m_sampling = true;
  double value = 0.0, time = 0.0;
  const CmdResult r = getSignalValue(m_sampled, value, time);
  if (isCmdFailure(r)) return r;
  // A time of about zero is taken to mean that no synchronised time is available; without a time
  // base no sample could be matched to a latch.
  if (time < 1e-10) {
    DRVCMD_TRACE_WARN("Fieldbus synchronized time is not available on profile %s, control based probe may not work.",
                      objName(object()).c_str());
    return ERR_DEVICE_PROFILE;
  }
  auto buf = std::unique_ptr<SignalBuf<double>>(new (std::nothrow) SignalBuf<double>(SIGNAL_BUF_CAPACITY, time, value));
  if (!buf) return ERR_OUT_OF_MEMORY;
  m_signalBuf = std::move(buf);
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::onCmdActivate() {
  ICmd* c = m_proxyCmd != nullptr ? m_proxyCmd->toICmd() : nullptr;
  ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  if (f != nullptr) f->setCmdState(CmdState::ACTIVE);
  m_initialised = false;
  m_shutdown = false;
  m_shutdownDone = false;
  m_countdown = PROBE_STARTUP_CYCLES;
  // A fresh result drops the edge counts of an earlier run; shutDownCheck would otherwise see a
  // single shot as finished before an edge came. leading is set again because the assignment has
  // overwritten it.
  m_result = ActualProbeValueT{};
  m_result.leading = 100;
  R::status(m_result) = probe::STATUS_CONFIG;
  return setValueToAxisData(m_probeIndex, m_result);
}

// Only notes the request; the drive call happens in a later cycle and may itself take several.
// status is published once the drive has confirmed the disarm.
void AxsExCmdProbeEx::requestShutdown(probe::ProbeStatus status) {
  m_shutdown = true;
  m_finalStatus = status;
}

// One cycle of the state machine, in a fixed order: changed configuration, open drive steps, a new
// sample, then shutdown, start-up or evaluation. The sample is taken before the evaluation so that
// the ring holds this cycle's value, and also during start-up, where the ring has to fill.
CmdResult AxsExCmdProbeEx::onAdditionalExecute() {
  core::IObj* obj = object();
  if (obj == nullptr) return STS_OK;
  if (obj->getErrLevel()->load() != core::ErrLevel::UNDEFINED) {
    // The error that requested the shutdown raised the axis's error level;
    // the drive is disarmed all the same, once, so that it stops latching.
    if (m_shutdown && !m_shutdownDone && m_probeTable != nullptr) {
      const CmdResult r = shutDownProbe();
      // STS_PENDING keeps m_shutdownDone false, so a busy drive is asked again in the next cycle;
      // any other result ends the attempts.
      if (r != STS_PENDING) m_shutdownDone = true;
    }
    return STS_OK;
  }
  if (frameState() == CmdState::DONE) return STS_OK;
  const std::uint32_t status = R::status(m_result);
  if (status == probe::STATUS_ERROR) {
    diag(0x0C56048Bu, nullptr, true, "%s", "State machine error.");
    return ERR_NOK;
  }
  if (status == probe::STATUS_IDLE) return STS_OK;
  // Handled before the open steps, so that steps made by updateCfgData can start in the same
  // cycle.
  if (m_probe && m_probe->getDirtyFlag()) {
    const CmdResult r = updateCfgData();
    if (isCmdFailure(r)) {
      requestShutdown(probe::STATUS_ERROR);
      return r;
    }
  }
  if (!m_upToDate) (void)updateInternalData();
  if (m_sampling && m_signalBuf) {
    double value = 0.0, time = 0.0;
    const CmdResult r = getSignalValue(m_sampled, value, time);
    if (isCmdFailure(r)) return r;
    // This second read is made for its result code, which getSignalValue drops. Either of the two
    // codes tested below ends the cycle before the sample reaches the ring.
    if (m_sampled == probe::MOTION_INTERNAL_DATA) {
      double again = 0.0;
      const std::uint32_t rr =
          m_dataProvider != nullptr ? m_dataProvider->read(m_dataHandle, again, nullptr) : 0xF010000Eu;
      if (rr == 0x00100001u) {
        diag(0x0C560480u, nullptr, true, "The calculation pipeline is not valid anymore, %s is not valid",
             m_cfg.signal.selectInfo.c_str());
        return ERR_NOK;
      }
      if (rr == 0xF010000Eu) {
        diag(0x0C560480u, nullptr, true, "read signal %s is failed", m_cfg.signal.selectInfo.c_str());
        return ERR_NOK;
      }
    }
    m_signalBuf->add(time, value);
  }
  if (m_shutdown) return shutDownProbe();
  const CmdResult r = m_initialised ? updateProbe() : initProbe();
  // The failing cycle itself returns the error; the drive is disarmed in a later call, through the
  // error-level branch above or the shutdown call.
  if (isCmdFailure(r)) requestShutdown(probe::STATUS_ERROR);
  return r;
}

CmdResult AxsExCmdProbeEx::initProbe() {
  // The old value is tested, so a limit of 3 would give two cycles to finish the steps, and the
  // third, seeing 1, reports the timeout.
  const std::int32_t before = m_countdown--;
  if (before == 1) {
    diag(0x0C560488u, nullptr, true, "%s", "Device configuration timeout.");
    return ERR_NOK;
  }
  R::status(m_result) = probe::STATUS_CONFIG;
  // Runs as many steps as the drive finishes at once and stops at the first busy one, which is
  // called again next cycle. m_nextStep moves on only after AP_DONE, so a step is not passed over
  // while the drive still works on it.
  while (m_nextStep < m_steps.size()) {
    const std::int32_t r = m_steps[m_nextStep]();
    if (r == AP_BUSY) {
      (void)setValueToAxisData(m_probeIndex, m_result);
      return STS_PENDING;
    }
    if (r != AP_DONE) {
      diag(0x0C560488u, nullptr, true, "Device get an error during configuration, Result %x", r);
      return ERR_NOK;
    }
    ++m_nextStep;
  }
  m_initialised = true;
  return setValueToAxisData(m_probeIndex, m_result);
}

CmdResult AxsExCmdProbeEx::updateInternalData() {
  // Works through the same list as initProbe, but without counting down cycles.
  while (m_nextStep < m_steps.size()) {
    const std::int32_t r = m_steps[m_nextStep]();
    if (r == AP_BUSY) return STS_PENDING;
    if (r != AP_DONE) return STS_OK;  // called again next cycle
    ++m_nextStep;
  }
  m_upToDate = true;
  // After the steps the latch counts are compared from zero again. If the drive restarts its
  // counting, a kept count of 5 would hide the next five latches.
  m_lastPosCount = 0;
  m_lastNegCount = 0;
  return STS_OK;
}

// Has to give the same numbers as setCmdInternalData, which has already turned the
// control-measured signals into FINE_TIME. -1 marks a signal that cannot be measured and makes
// updateCfgData refuse the change.
std::int32_t AxsExCmdProbeEx::driveMeasuredSignal() const {
  switch (m_cfg.signal.select) {
    case probe::ENCODER_1: return 0;
    case probe::ENCODER_2: return 1;
    case probe::FINE_TIME:
    case probe::IPO_POS:
    case probe::ACT_POS:
    case probe::MOTION_INTERNAL_DATA: return 2;
    default: return -1;
  }
}

CmdResult AxsExCmdProbeEx::updateCfgData() {
  // Cleared before the read: a change that arrives while reading sets the flag again and is picked
  // up in the next cycle. Clearing it afterwards could lose that change.
  m_probe->clearDirtyFlag();
  // Read into a local, so a configuration that fails a check leaves m_cfg as it was. Only the
  // window and the dead times are taken over; signal, edges and shot type stay as they were
  // prepared.
  probe::ProbeCfgData next;
  if (m_probe->getProbeConfig(next) != probe::PROBE_OK) return ERR_NOK;
  const probe::ProbeExpectWindow& w = next.exptWindow;
  if (w.enable && isLinear(m_axis) && w.end < w.start) {
    const core::dia::CmdSourceInfo none{};
    diag(0x0C560484u, &none, true, "Expected window start %.3f should lower than window end %.3f in linear axis.",
         w.start, w.end);
    return ERR_INVALID_PARAMS;
  }
  const core::dia::CmdSourceInfoInternal fs = frameSourceOf(m_proxyCmd);
  core::dia::CmdSourceInfo source{fs.type, fs.number, fs.name};
  CmdResult r = convertExptWinToSI(object(), source, next.exptWindow);
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("%s", "Convert expect window value to SI is error.");
    return r;
  }
  probe::ProbeDeadTime drive, control;
  r = convertDeadTimes(next, drive, control, true, nullptr);
  if (isCmdFailure(r)) return r;
  const std::int32_t measured = driveMeasuredSignal();
  if (measured < 0) {
    diag(0x0C560486u, nullptr, true, "Invalid signal type: %s", probe::signalSelectName(m_cfg.signal.select));
    return ERR_INVALID_PARAMS;
  }
  const probe::ProbeDeadTime oldDrive = m_cfg.deadTime;
  const probe::ProbeDeadTime oldControl = m_cfg.deadTimeEx;
  m_cfg.deadTimeEx = control;
  m_cfg.exptWindow = {next.exptWindow.enable, next.exptWindow.start - EPS, next.exptWindow.end + EPS};
  m_cfg.deadTime = drive;
  const bool driveMeasured = measured != 2;
  // Three cases. A changed drive dead time needs the probe disarmed, configured and armed again. A
  // changed control dead time, or any other change of a control-measured probe, needs no drive
  // call. What remains is sent as one online change without a disarm. Dead times are compared in
  // SI units, so going from 1000 ns to 1000.05 ns, a step of 5e-11 s, counts as no change.
  if (different(oldDrive.pos, drive.pos) || different(oldDrive.neg, drive.neg)) {
    m_upToDate = false;
    ap::ProbeExtConfig ext{};
    ext.measuredSignal = measured;
    ext.positiveDeadTime = drive.pos;
    ext.negativeDeadTime = drive.neg;
    if (driveMeasured) {
      ext.expectationWindow = next.exptWindow.enable;
      ext.markerFailureMonitoring = m_cfg.markerFailure.enable;
      ext.windowStart = next.exptWindow.start;
      ext.windowEnd = next.exptWindow.end;
    }
    m_steps.clear();
    m_steps.emplace_back(
        [this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, false); });
    m_steps.emplace_back(
        [this, ext] { return m_probeTable->probeExtConfig(m_probeTable->handle, m_apProbeIndex, ext, false); });
    m_steps.emplace_back(
        [this] { return m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, true); });
    m_nextStep = 0;
  } else if (different(oldControl.pos, control.pos) || different(oldControl.neg, control.neg) || !driveMeasured) {
    // Control dead times and the control-measured window act here only.
  } else {
    m_upToDate = false;
    ap::ProbeUpdateMeasurement u{};
    u.positiveEdge = m_cfg.edge.posEdge;
    u.negativeEdge = m_cfg.edge.negEdge;
    u.markerFailureMonitoring = m_cfg.markerFailure.enable;
    u.expectationWindow = m_cfg.exptWindow.enable;
    u.measuringType = m_cfg.signal.shotType != probe::SINGLE_SHOT;
    u.windowStart = m_cfg.exptWindow.start;
    u.windowEnd = m_cfg.exptWindow.end;
    m_steps.clear();
    m_steps.emplace_back(
        [this, u] { return m_probeTable->onlineChangeParams(m_probeTable->handle, m_apProbeIndex, u); });
    m_nextStep = 0;
  }
  return STS_OK;
}

// shutDownCheck runs on the counts just read, so a single shot notices its edge in the same cycle.
// The result with that edge is published first; the disarm follows in a later cycle.
CmdResult AxsExCmdProbeEx::updateProbe() {
  CmdResult r = getValueFromDevice();
  if (isCmdFailure(r)) return r;
  r = shutDownCheck();
  if (isCmdFailure(r)) return r;
  R::status(m_result) = m_upToDate ? probe::STATUS_ACTIVE : probe::STATUS_CONFIG;
  return setValueToAxisData(m_probeIndex, m_result);
}

CmdResult AxsExCmdProbeEx::getValueFromDevice() {
  ap::ProbeActualValues v{};
  const std::int32_t r = m_probeTable->getProbeActualValuesRT(m_probeTable->handle, m_apProbeIndex, &v);
  if (r != 0) {
    diag(0x0C560489u, nullptr, true, "Get probe result error, Result %x", r);
    return ERR_NOK;
  }
  // signal.select is FINE_TIME here for every control-measured signal, so IPO_POS, ACT_POS and
  // internal data take the time-stamp path too.
  return m_cfg.signal.select == probe::FINE_TIME ? getValueFromTimeStamp(v) : getValueFromEncoder(v);
}

CmdResult AxsExCmdProbeEx::getValueFromEncoder(const ap::ProbeActualValues& v) {
  // The drive's own counts are copied, not added up as in the time-stamp path. An edge that is not
  // enabled keeps its earlier count and value.
  if (m_cfg.edge.posEdge) {
    R::posEdgeCount(m_result) = v.positiveLatchCount;
    R::posEdgeValue(m_result) = v.positiveEdgeValue;
  }
  if (m_cfg.edge.negEdge) {
    R::negEdgeCount(m_result) = v.negativeLatchCount;
    R::negEdgeValue(m_result) = v.negativeEdgeValue;
  }
  R::markerFailureCount(m_result) = v.markerFailureCount;
  switch (m_cfg.edge.diffType) {
    case probe::DIFF_DISABLED: return STS_OK;
    case probe::DIFF_STANDARD_MODE:
      // A new difference is recognised by its value: 2.5 after 1.0 raises the count, 2.5 after 2.5
      // does not.
      if (different(v.positiveDifference, R::edgeDiffValue(m_result))) ++R::edgeDiffCount(m_result);
      R::edgeDiffValue(m_result) = v.positiveDifference;
      return STS_OK;
    default:
      diag(0x0C560487u, nullptr, true, "%s",
           "Only disable and standard edge differ type supported in drive based probe.");
      return ERR_NOK;
  }
}

CmdResult AxsExCmdProbeEx::getValueFromTimeStamp(const ap::ProbeActualValues& v) {
  // Pass 0 handles the positive edge and pass 1 the negative one, each with its own latch count
  // and window state. Without a new latch the current signal is still followed against the window,
  // because a marker failure can be raised there as well.
  for (int pass = 0; pass < 2; ++pass) {
    const bool positive = pass == 0;
    if (positive ? !m_cfg.edge.posEdge : !m_cfg.edge.negEdge) continue;
    bool marker = false;
    const std::uint32_t counter = positive ? v.positiveLatchCount : v.negativeLatchCount;
    const std::uint32_t last = positive ? m_lastPosCount : m_lastNegCount;
    // A count that goes from 3 to 5 is handled as one edge, since the drive's data holds one value
    // per direction, and the remembered count then becomes 5.
    if (counter != 0 && counter > last) {
      const CmdResult r = getEdgeValue(v, m_result, positive, marker);
      if (isCmdFailure(r)) return r;
    } else {
      double value = 0.0, time = 0.0;
      const CmdResult r = getSignalValue(m_sampled, value, time);
      if (isCmdFailure(r)) return r;
      (void)calcExpectWindow({time, value}, m_cfg.exptWindow, positive ? m_posEdge : m_negEdge, false, marker);
    }
    if (marker) ++R::markerFailureCount(m_result);
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::getEdgeValue(const ap::ProbeActualValues& v, core::data::ActualProbeValueT& result,
                                        bool positive, bool& marker) {
  const double now = m_cyclicTable->getLatchTimeOfActInput(m_cyclicTable->handle);
  // The drive's value is taken as the fraction of the time stamp, and the whole part comes from
  // the current latch time. With now at 12.3, a fraction of 0.25 puts the edge at 12.25. A
  // fraction of 0.9 gives 12.9, which lies ahead of now, so the edge belongs one whole unit
  // earlier, at 11.9.
  double t = std::floor(now) + (positive ? v.positiveEdgeValue : v.negativeEdgeValue);
  if (now < t) t -= 1.0;
  // Subtracted only after the comparison with now. With now at 12.3, a stamp of 12.301 belongs at
  // 11.301; taking off a dead time of 0.002 first would give 12.299, which would pass as a current
  // edge.
  t -= positive ? m_cfg.deadTimeEx.pos : m_cfg.deadTimeEx.neg;
  TimeStampData stamp{t, 0.0};
  const CmdResult found = getSignalFineValue(stamp);
  if (isCmdFailure(found)) {
    diag(0x0C560489u, nullptr, true, "Calculate signal error, Fine time %.5f, Result %x", t, found);
    return found;
  }
  EdgeData& e = positive ? m_posEdge : m_negEdge;
  (void)calcExpectWindow(stamp, m_cfg.exptWindow, e, true, marker);
  // An edge that is not accepted leaves count and value untouched, yet its latch count is
  // remembered below, so it is not evaluated again in the next cycle.
  if (e.accepted) {
    if (positive) {
      ++R::posEdgeCount(result);
      R::posEdgeValue(result) = stamp.value;
    } else {
      ++R::negEdgeCount(result);
      R::negEdgeValue(result) = stamp.value;
    }
    const CmdResult r = calcEdgeDiffer(m_cfg.edge.diffType, m_posEdge, m_negEdge, result);
    if (isCmdFailure(r)) {
      const std::int32_t type = m_cfg.edge.diffType;
      diag(0x0C560487u, nullptr, true, "Edge differ %s not supported.", type == 0 ? "UNDEFINE" : probe::diffTypeName(type));
      return r;
    }
  }
  (positive ? m_lastPosCount : m_lastNegCount) = positive ? v.positiveLatchCount : v.negativeLatchCount;
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::getSignalFineValue(TimeStampData& stamp) {
  // For FINE_TIME the time is itself the wanted value, so the ring is not needed.
  if (m_sampled == probe::FINE_TIME) {
    stamp.value = stamp.time;
    return STS_OK;
  }
  // The ring exists and is full before the probe is armed; without it there
  // is nothing to read.
  if (!m_signalBuf || m_signalBuf->count == 0) return ERR_NOK;
  const auto r = probe_math::fineValueAt(*m_signalBuf, stamp,
                                         [this](const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out) {
                                           (void)calcTimeStampLerp(s0, s1, out);
                                         });
  if (r != probe_math::FineValueResult::OK) {
    // Age count - 1 is the oldest sample and age 0 the newest, so the message shows the span in
    // which a time can be looked up.
    DRVCMD_TRACE_ERR("Latched time should be in range of %.6f and %.6f, latched time: %6f",
                     m_signalBuf->ofAge(m_signalBuf->count - 1).time, m_signalBuf->ofAge(0).time, stamp.time);
    return ERR_NOK;
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::calcTimeStampLerp(const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out) {
  probe_math::lerpAt(s0, s1, out, modulo());
  return STS_OK;
}

// edgeFlag tells whether stamp belongs to a latched edge or is just the current signal; edge
// carries the window state of one direction from call to call.
CmdResult AxsExCmdProbeEx::calcExpectWindow(const TimeStampData& stamp, const probe::ProbeExpectWindow& window,
                                            EdgeData& edge,
                                            bool edgeFlag, bool& markerFailure) {
  probe_math::trackWindow(stamp, window, edge, edgeFlag, markerFailure);
  return STS_OK;
}

// The standard difference is absolute, the two same-edge differences keep their sign: edges at
// 10.0 and then 8.5 give -1.5. Types without a formula here return before the count is raised, so
// the count grows only together with a newly computed value.
CmdResult AxsExCmdProbeEx::calcEdgeDiffer(probe::DiffType type, const EdgeData& pos, const EdgeData& neg,
                                          core::data::ActualProbeValueT& result) {
  switch (type) {
    case probe::DIFF_DISABLED: return STS_OK;
    case probe::DIFF_STANDARD_MODE:
      R::edgeDiffValue(result) = std::fabs(neg.current.value - pos.current.value);
      break;
    case probe::DIFF_NEG_TO_NEG_EDGE:
      R::edgeDiffValue(result) = neg.current.value - neg.previous.value;
      break;
    case probe::DIFF_POS_TO_POS_EDGE:
      R::edgeDiffValue(result) = pos.current.value - pos.previous.value;
      break;
    default: return ERR_NOT_IMPLEMENTED;
  }
  ++R::edgeDiffCount(result);
  return STS_OK;
}

CmdResult AxsExCmdProbeEx::shutDownCheck() {
  if (m_cfg.signal.shotType != probe::SINGLE_SHOT) return STS_OK;
  const bool pos = m_cfg.edge.posEdge;
  const bool neg = m_cfg.edge.negEdge;
  bool done = false;
  // With both edges enabled a single shot waits for one of each, in either order: counts of 2 and
  // 0 are not enough, 2 and 1 are. With neither edge enabled done stays false.
  if (pos && neg) {
    done = R::posEdgeCount(m_result) != 0 && R::negEdgeCount(m_result) != 0;
  } else if (pos) {
    done = R::posEdgeCount(m_result) != 0;
  } else if (neg) {
    done = R::negEdgeCount(m_result) != 0;
  }
  if (done) requestShutdown(probe::STATUS_IDLE);
  return STS_OK;
}

// Repeats the disarm call each cycle until the drive no longer answers busy. The status asked for
// by requestShutdown is published only after the drive has confirmed, so a finished shot does not
// show IDLE while the drive is still being disarmed.
CmdResult AxsExCmdProbeEx::shutDownProbe() {
  const std::int32_t r = m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, false);
  if (r == AP_BUSY) {
    R::status(m_result) = probe::STATUS_CONFIG;
    (void)setValueToAxisData(m_probeIndex, m_result);
    return STS_PENDING;
  }
  if (r == AP_DONE) {
    R::status(m_result) = m_finalStatus;
    (void)setValueToAxisData(m_probeIndex, m_result);
    return STS_ADD_CMD_FINISHED;
  }
  R::status(m_result) = probe::STATUS_ERROR;
  (void)setValueToAxisData(m_probeIndex, m_result);
  diag(0x0C560488u, nullptr, true, "Device get an error during shutdown, Result %x", r);
  return ERR_NOK;
}

CmdResult AxsExCmdProbeEx::onCmdExit() {
  // After a shutdown request the status belongs to shutDownProbe and is not overwritten here.
  if (!m_shutdown) {
    R::status(m_result) = probe::STATUS_CONFIG;
    (void)setValueToAxisData(m_probeIndex, m_result);
  }
  return STS_OK;
}

// Writes counts, values and status as one result. A status set in m_result becomes visible to
// others, such as the abort command, only through this call.
CmdResult AxsExCmdProbeEx::setValueToAxisData(core::cmd::probe::ProbeIndex index,
                                              const core::data::ActualProbeValueT& result) {
  core::data::IAxsData* data = m_axis != nullptr ? m_axis->getData() : nullptr;
  core::data::IProbeValue* pv = data != nullptr ? data->getProbeValue(index) : nullptr;
  if (pv == nullptr) {
    DRVCMD_TRACE_ERR("%s", "Error when write probe value to axis data.");
    return ERR_NOK;
  }
  pv->setValue(result);
  return STS_OK;
}

// ----------------------------------------------------------- ProbeAbortEx

AxsExCmdProbeAbortEx::AxsExCmdProbeAbortEx(bool buffered, core::IObjFactory& objFactory)
    : CmdGeneric(PROBE_ABORT_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}

std::uint32_t AxsExCmdProbeAbortEx::onGetAddCmdSlotID() const { return slotOf(m_probeIndex); }

CmdResult AxsExCmdProbeAbortEx::onRegisterJobListsInputs(core::job::IJobDataHandler& handler) {
  m_ownerName = std::string(PROBE_ABORT_CMD_NAME) + "::onRegisterJobListsInputs()";
  if (isCmdFailure(registerReads(handler, m_ownerName.c_str(), m_objDatum, m_axsDataDatum, m_axsCfgDatum,
                                 m_cmdDatum))) {
    DRVCMD_TRACE_ERR("%s onRegisterJobListsInputs failed", PROBE_ABORT_CMD_NAME);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult AxsExCmdProbeAbortEx::onValidate(const core::dia::CmdSourceInfo&, core::dia::IDia*) {
  if (m_axsCfgDatum == nullptr || m_objDatum == nullptr) return ERR_INVALID_POINTER;
  DRVCMD_TRACE_MSG("%s", "AxsExCmdProbeAbortEx::onValidate:success");
  return STS_OK;
}

CmdResult AxsExCmdProbeAbortEx::onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                               core::IObj* obj, bool) {
  const auto* c = core::containerCast<AxsCmdProbeExData>(data);
  if (c == nullptr || obj == nullptr) {
    DRVCMD_TRACE_ERR("%s", "AxsExCmdProbeAbortEx::onSetCmdValues: ERR_WRONG_DATA_ID");
    return ERR_WRONG_DATA_ID;
  }
  m_axis = obj->toIObjAxs();
  const AxisProfileType probeType = hasAdapter(obj) ? AXIS_REAL : AXIS_VIRTUAL;
  m_probeIndex = c->get();
  auto report = [obj, &source](std::uint32_t detail, const char* fmt, auto... args) {
    core::dia::IDia* d = obj->getDiagnosis();
    if (d == nullptr) return;
    char text[core::dia::DIA_DESCRIPTION_SIZE];
    std::snprintf(text, sizeof text, fmt, args...);
    d->setNewDiag(PROBE_DIA_MAIN, detail, source, __FILE__, __func__, __LINE__, "%s", text);
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
  };
  std::shared_ptr<probe::ProbeManager> mgr = probe::probeManagerOf(obj);
  std::shared_ptr<probe::IProbe> p = mgr ? mgr->findProbe(probe::probeNameOf(m_probeIndex)) : nullptr;
  if (!mgr) {
    DRVCMD_TRACE_ERR("%s", "Can't find AxsExtCfg.");
    return ERR_INVALID_POINTER;
  }
  if (!p) {
    DRVCMD_TRACE_ERR("%s", "Probe Manager can't find probe cfg according to probe name");
    return ERR_INVALID_POINTER;
  }
  m_cfg = probe::ProbeCfgData{};
  if (p->getProbeConfig(m_cfg) != probe::PROBE_OK) return ERR_NOK;
  // m_cfg holds the configuration by now, so the reference to the probe is given back early.
  p.reset();
  AxisProfileType sourceType = UNDEFINE;
  core::IObj* sourceAxis = nullptr;
  if (!m_cfg.signal.source.empty()) {
    core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
    m_objMgr = ext != nullptr ? ext->getObjManager() : nullptr;
    sourceAxis = m_objMgr != nullptr ? m_objMgr->findObject(m_cfg.signal.source.c_str(), core::ObjectType::Axis)
                                     : nullptr;
    if (sourceAxis == nullptr) {
      report(0x0C560481u, "Can't find probe signal source %s", m_cfg.signal.source.c_str());
      return ERR_INVALID_PARAMS;
    }
    sourceType = isReal(sourceAxis) ? AXIS_REAL : AXIS_VIRTUAL;
    m_driveProbeIndex = driveIndexOfSourceInfo(m_cfg.signal.sourceInfo);
    if (m_driveProbeIndex < 0) {
      report(0x0C560482u, "Invalid probe sourceInfo: %s", m_cfg.signal.sourceInfo.c_str());
      return ERR_INVALID_PARAMS;
    }
  } else {
    m_driveProbeIndex = m_probeIndex;
    // The range is checked in this branch only, because driveIndexOfSourceInfo can yield nothing
    // but 0, 1 or the refused -1.
    if (m_driveProbeIndex != 0 && m_driveProbeIndex != 1) {
      report(0x0C560482u, "Invalid probe index: %s", m_driveProbeIndex == -1 ? "undefine" : "");
      return ERR_INVALID_PARAMS;
    }
  }
  m_apProbeIndex = static_cast<ap::ProbeIndex>(m_driveProbeIndex);
  const CmdResult r = setDeviceItf(probeType, obj, sourceType, sourceAxis, m_cfg, source);
  if (isCmdFailure(r)) {
    if (core::dia::IDia* d = obj->getDiagnosis()) d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return r;
  }
  return STS_OK;
}

// The drive by the pair of axis types, as the probe command chooses it, but
// without its cyclic-data table and with only the trace of a virtual probe
// axis triggered from a real one.
CmdResult AxsExCmdProbeAbortEx::setDeviceItf(AxisProfileType probeType, core::IObj* axis, AxisProfileType sourceType,
                                             core::IObj* sourceAxis, const probe::ProbeCfgData&,
                                             const core::dia::CmdSourceInfo& source) {
  ProbeDevice device;
  const CmdResult r = chooseDrive(axis, probeType, sourceAxis, sourceType, false, false, device,
                                  [axis, &source](std::uint32_t detail, const char* fmt, const char* a, const char* b) {
                                    if (b != nullptr) {
                                      sendPreparationDiag(axis, detail, source, fmt, a, b);
                                    } else {
                                      sendPreparationDiag(axis, detail, source, fmt, a);
                                    }
                                  });
  m_probeTable = device.probe;
  return r;
}

CmdResult AxsExCmdProbeAbortEx::onAdditionalExecute() {
  core::IObj* obj = object();
  if (obj == nullptr || obj->getErrLevel()->load() != core::ErrLevel::UNDEFINED || m_probeTable == nullptr) return STS_OK;
  const ICmd* c = m_proxyCmd != nullptr ? m_proxyCmd->toICmd() : nullptr;
  const ICmdFrame* f = c != nullptr ? c->getFrame() : nullptr;
  if (f != nullptr && f->getCmdState() == CmdState::DONE) return STS_OK;
  core::data::IAxsData* data = m_axis != nullptr ? m_axis->getData() : nullptr;
  core::data::IProbeValue* pv = data != nullptr ? data->getProbeValue(m_probeIndex) : nullptr;
  ActualProbeValueT v;
  v.leading = 100;
  // IDLE in the axis data means that no probing is running, so the abort finishes without a drive
  // call. If the value cannot be read, the drive is told to disarm anyway.
  if (pv != nullptr && pv->getValue(v) && R::status(v) == probe::STATUS_IDLE) return STS_ADD_CMD_FINISHED;
  const std::int32_t r = m_probeTable->probeStatusCtrl(m_probeTable->handle, m_apProbeIndex, false);
  if (r == AP_BUSY) {
    (void)updateProbeStatus(probe::STATUS_CONFIG);
    return STS_PENDING;
  }
  if (r == AP_DONE) {
    (void)updateProbeStatus(probe::STATUS_IDLE);
    return STS_ADD_CMD_FINISHED;
  }
  if (core::dia::IDia* d = obj->getDiagnosis()) {
    const core::dia::CmdSourceInfoInternal fs = frameSourceOf(m_proxyCmd);
    d->setNewDiag(PROBE_DIA_MAIN, 0x0C560488u, fs, __FILE__, __func__, __LINE__,
                  "Device get an error during process, Result %x", r);
  }
  (void)updateProbeStatus(probe::STATUS_ERROR);
  return ERR_NOK;
}

// Reads the current value, changes only the status and writes it back, so the edge counts and
// values measured by the probe command stay available after the abort.
CmdResult AxsExCmdProbeAbortEx::updateProbeStatus(probe::ProbeStatus status) {
  core::data::IAxsData* data = m_axis != nullptr ? m_axis->getData() : nullptr;
  core::data::IProbeValue* pv = data != nullptr ? data->getProbeValue(m_probeIndex) : nullptr;
  ActualProbeValueT v;
  v.leading = 100;
  if (pv == nullptr || !pv->getValue(v)) {
    core::IObj* obj = object();
    if (core::dia::IDia* d = obj != nullptr ? obj->getDiagnosis() : nullptr) {
      const core::dia::CmdSourceInfoInternal fs = frameSourceOf(m_proxyCmd);
      d->setNewDiag(PROBE_DIA_MAIN, 0x0C560488u, fs, __FILE__, __func__, __LINE__,
                    "Device get an error during update axis data, ProbeIndex: %s.", probe::probeNameOf(m_probeIndex));
      d->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    DRVCMD_TRACE_ERR("%s", "Error when read/write probe value from/to axis data.");
    return ERR_NOK;
  }
  R::status(v) = status;
  pv->setValue(v);
  return STS_OK;
}

// ------------------------------------------------------------ registration

CmdResult marshalProbeEx(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered) {
  // Unlike homing, the flag is not taken from the table: the command is registered for buffered
  // use only.
  buffered = true;
  return marshal(PROBE_CMD_NAME, value, data);
}
CmdResult marshalProbeAbortEx(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered) {
  buffered = true;
  return marshal(PROBE_ABORT_CMD_NAME, value, data);
}

namespace {
// createTrace is captured as a pointer, so the text has to live as long as the factory keeps the
// creator; the callers pass string literals. bfbsPath must end with its separator, since the file
// name is appended directly.
template <typename C>
std::uint32_t registerOne(const char* name, const char* createTrace, CmdMarshallingFn marshalling,
                          const char* description, const std::string& bfbsPath, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->registerCmd(
      CmdTypeID{core::ObjectType::Axis, name},
      AxsCmdCreatorFn([createTrace](core::IObjFactory& objFactory, bool, CmdGeneric<core::ObjectType::Axis>*& out,
                                    std::string&) {
        // Registered for buffered use only: made with the flag set.
        out = new (std::nothrow) C(true, objFactory);
        if (out == nullptr) return ERR_OUT_OF_MEMORY;
        DRVCMD_TRACE_MSG("%s", createTrace);
        return STS_OK;
      }),
      marshalling, IGenericCmdFactory::CmdRegBuffered, {}, bfbsPath + "axsCmdProbeExData.bfbs", description, "");
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Register command %s failed! CmdResult 0x%04X.", name, r);
    return r;
  }
  DRVCMD_TRACE_MSG("command %s was registered.", name);
  return STS_OK;
}
// name must be the one given to registerOne, since object type and name together form the key.
std::uint32_t unregisterOne(const char* name, core::IMotionExt* ext) {
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  if (factory == nullptr) return ERR_INVALID_POINTER;
  const CmdResult r = factory->unregisterCmd(CmdTypeID{core::ObjectType::Axis, name});
  if (isCmdFailure(r)) {
    DRVCMD_TRACE_ERR("Unregister command %s failed! CmdResult 0x%04X.", name, r);
    return r;
  }
  DRVCMD_TRACE_MSG("command %s was unregistered.", name);
  return STS_OK;
}
}  // namespace

std::uint32_t registerCmdProbeEx(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerOne<AxsExCmdProbeEx>(PROBE_CMD_NAME, "registerCmdProbeEx create callback success",
                                      CmdMarshallingFn(&marshalProbeEx), "cmd probeEx", bfbsPath, ext);
}
std::uint32_t unregisterCmdProbeEx(core::IMotionExt* ext) { return unregisterOne(PROBE_CMD_NAME, ext); }
std::uint32_t registerCmdProbeAbortEx(const std::string& bfbsPath, core::IMotionExt* ext) {
  return registerOne<AxsExCmdProbeAbortEx>(PROBE_ABORT_CMD_NAME, "registerCmdAddTouchProbeAbort create callback success",
                                           CmdMarshallingFn(&marshalProbeAbortEx), "cmd probe abortEx", bfbsPath, ext);
}
std::uint32_t unregisterCmdProbeAbortEx(core::IMotionExt* ext) { return unregisterOne(PROBE_ABORT_CMD_NAME, ext); }

}  // namespace motion::drivecmd::cmd::axs

// C linkage keeps the plain symbol name for callers; the wrapper adds just the command name and
// shares everything else with the abort entry.
extern "C" MovResult MOV_KERNEL_AxsProbeCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                                              uint64_t* id) {
  return motion::drivecmd::cmd::axs::entry(motion::drivecmd::cmd::axs::PROBE_CMD_NAME, h, info, axis, index, id);
}
extern "C" MovResult MOV_KERNEL_AxsProbeAbortCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                   int32_t index, uint64_t* id) {
  return motion::drivecmd::cmd::axs::entry(motion::drivecmd::cmd::axs::PROBE_ABORT_CMD_NAME, h, info, axis, index,
                                           id);
}
