/*
 * Runs the probe as a command in an additional slot, so execute() only reports success and the
 * work hangs on activation, additionalExecute() and exit. Settings arrive as ProbeDataT, are split
 * into device, expect-window and dead-time handling, and end up in the configuration for the
 * drive's probe table. Evaluated edges are kept in rings inside the command, and results travel to
 * the axis in an ActualProbeValueT record. AxsCmdProbeAbort derives its slot from the probe index
 * in the same way, so both commands meet in one slot for the same probe.
 */
#pragma once
// Measures the axis position at the edges of a probe input: configures the
// drive's probe unit through the axis profile's probe table (disable, base,
// extended, enable), reads the latched values every cycle and writes edge
// positions, counters and edge differences into the axis' probe value. An
// additional command in slot 1 (probe 1) or 2 (probe 2).

#include <cstdint>
#include <functional>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/data/axs_data_types.h"

namespace motion::core::obj_manager {
class IObjectManager;
}
namespace motion::core::cfg {
class IAxsCfg;
}
namespace comm::axisprofile {
// The drive's probe unit (axis profile); its values are the profile's.
enum ProbeIndex : int32_t;
}

namespace motion::core::cmd::probe {
// These enums are unscoped and share one namespace, so their enumerators must differ: hence the
// mt_, ee_, ms_ and ps_ prefixes on the undefined values and ed_ on the disabled one.
enum MeasuringType : std::int32_t { mt_undefine = -1, continuous = 0, singleShot = 1 };
enum EvaluateEdgeType : std::int32_t { ee_undefine = -1, disabled = 0, posEdge = 1, negEdge = 2, posNeg = 3 };
enum MeasuringSignalSel : std::int32_t { ms_undefine = -1, encoder1 = 0, encoder2 = 1, finetime = 2 };
enum ProbeStatus : std::int32_t { ps_undefine = -1, idle = 0, config = 1, active = 2, error = 3 };
enum EdgeDiffMode : std::int32_t { ed_disabled = 0, standard = 1, negToNeg = 2, posToNeg = 3, negToPos = 4, posToPos = 5 };
}  // namespace motion::core::cmd::probe

namespace motion::core::cmd {
struct ProbeDataT {
  probe::MeasuringSignalSel measuringSignal = probe::encoder1;
  probe::MeasuringType measuringType = probe::singleShot;
  probe::EvaluateEdgeType evaluateEdge = probe::disabled;
  // A plain number, not an EdgeDiffMode, so it can hold values outside 0 to 5; 0 equals
  // ed_disabled.
  std::int32_t edgeDiffMode = 0;
  bool expectWindowActive = false;
  double expectWindowStart = 0.0;
  double expectWindowEnd = 0.0;
  bool markerFailureActive = false;
  std::uint32_t markerFailureMaxCount = 0;
  bool deadTimeActive = false;
  double deadTimePositive = 0.0;
  double deadTimeNegative = 0.0;
  bool levelMonitoring = false;
  bool baseConfigFlag = false;
};
}  // namespace motion::core::cmd

namespace motion::core::cmd::axs {

// Given separately for the probed object and the trigger object, so the two may be of different
// kinds.
enum class ProbeAxsType : std::int32_t { UNDEFINE = 0, REAL_AXIS = 1, VIRTUAL_AXIS = 2 };

// Which edge of the edge ring an edge difference refers to.
enum class GetEdgeType : std::int32_t { LATEST = 0, PREVIOUS = 1, EARLIER_POSITIVE = 2, EARLIER_NEGATIVE = 3 };

struct AxsCmdProbeDataT {
  // Used as a C string it holds at most 15 characters, because the last byte is needed for the
  // terminating zero.
  char triggerSrc[16] = {};
  probe::ProbeIndex probeIndex = probe::probe1;
  ProbeDataT probeData;
};
using AxsCmdProbeDatum = job::JobNamedType<AxsCmdProbeDataT, AxsCmdProbeData___t>;

class AxsCmdProbe : public AxsCmd {
 public:
  explicit AxsCmdProbe(obj_manager::IObjectManager* objMgr);
  CmdResult execute() override { return STS_OK; }
  CmdResult mayBeDeleted() const override { return STS_OK; }
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult onCmdExit() override;
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  // Any index other than probe1 yields slot 2, including the initial undefine, so m_index must be
  // set before the slot is asked for.
  std::uint32_t getCmdSlotID() const override { return m_index == probe::probe1 ? 1u : 2u; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::PROBE; }

 private:
  using Step = std::function<std::int32_t()>;
  // A position of 0.0 can be a real edge, so pos alone does not tell an entry that was never
  // written from a measured one.
  struct Edge {
    std::int32_t dir = 0;
    double pos = 0.0;
  };
  // The settings reference is not const: values may be adjusted in place before they are passed
  // on, so a caller that needs the original must keep a copy.
  CmdResult setCmdInternalData(IObj* obj, ProbeAxsType mainType, ProbeAxsType triggerType, probe::ProbeIndex index,
                               ProbeDataT& settings, const dia::CmdSourceInfo& source);
  CmdResult setDeviceItf(ProbeAxsType mainType, IObj* probed, ProbeAxsType triggerType, IObj* trigger,
                         const ProbeDataT& settings, const dia::CmdSourceInfo& source);
  CmdResult getExpectWindowSetting(const cfg::IAxsCfg& axisCfg, ProbeDataT& settings,
                                   comm::axisprofile::ProbeExtConfig& ext, const dia::CmdSourceInfo& source);
  // Unlike the expect-window step, this one can only read the settings; its output goes into ext,
  // the same type of structure the window step fills.
  CmdResult getDeadTimeCompensateSetting(const cfg::IAxsCfg& axisCfg, const ProbeDataT& settings,
                                         comm::axisprofile::ProbeExtConfig& ext, const dia::CmdSourceInfo& source);
  CmdResult initProbe();
  CmdResult updateProbe();
  CmdResult getValFromDevice(data::ActualProbeValueT& n);
  void shutDownCheck(const data::ActualProbeValueT& n);
  CmdResult shutDownProbe();
  CmdResult setValToAxisData(probe::ProbeIndex index, const data::ActualProbeValueT& record);
  [[gnu::visibility("hidden")]]
  void evaluateByPosition(const comm::axisprofile::ProbeActualValues& v, data::ActualProbeValueT& n);
  [[gnu::visibility("hidden")]]
  void evaluateByTime(const comm::axisprofile::ProbeActualValues& v, data::ActualProbeValueT& n);
  [[gnu::visibility("hidden")]] void insertEdge(std::int32_t dir, double pos);
  // The ring is ordered, so which of the two edges is inserted last decides what LATEST and
  // PREVIOUS mean afterwards. The positive value comes first in the parameter list, whatever the
  // order of the edges.
  [[gnu::visibility("hidden")]] void insertPair(double posValue, double negValue);
  // Other types leave the output as it is.
  void getEdge(GetEdgeType type, double& out) const;
  // getEdge leaves its output untouched for an unknown type, so a variable passed to it needs a
  // defined start value.
  void getDifferVal(data::ActualProbeValueT& n);
  // The numbers in the format attribute count the implicit this as 1, which makes format 5 and the
  // first variable argument 6. A parameter added before format shifts both.
  [[gnu::visibility("hidden")]]
  void diagSet(bool withFrame, std::uint32_t detailed, const dia::CmdSourceInfo* source, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  std::vector<Step> m_steps;
  // Equal to m_steps.size() it is past the last step, which already holds at 0 while the list is
  // empty; compare before indexing.
  std::size_t m_stepIndex = 0;
  bool m_configured = false;
  bool m_shutdown = false;
  probe::ProbeStatus m_finalStatus = probe::idle;
  std::int32_t m_countdown = 0;
  obj_manager::IObjectManager* m_objMgr;
  IObjAxs* m_axis = nullptr;
  probe::ProbeIndex m_index = probe::undefine;
  ProbeDataT m_settings;
  data::ActualProbeValueT m_stored;
  double m_posRing[5] = {};
  std::uint32_t m_posRingIndex = 0;
  bool m_posRingActive = false;
  // Three entries can hold two edges of one direction with the opposite edge between them:
  // positive at 10, negative at 12, positive at 15 spans 5 from positive to positive.
  Edge m_edges[3];
  std::uint32_t m_edgeIndex = 0;
  const comm::axisprofile::IAxisProfileProbeC* m_probeTable = nullptr;
  // The profile's own index type, distinct from that of m_index, so one does not convert
  // implicitly to the other. The start value -1 keeps an unset index apart from 0.
  comm::axisprofile::ProbeIndex m_apIndex = static_cast<comm::axisprofile::ProbeIndex>(-1);
  bool m_inWindow = false;
  std::uint32_t m_windowEdges = 0;
  // Only 16 bits wide, so a difference must be cast back to 16 bits to survive a wrap: 2 - 65535
  // is -65533 as int, but 3 as uint16_t.
  std::uint16_t m_lastPosLatch = 0;
  std::uint16_t m_lastNegLatch = 0;
  std::uint32_t m_diffsThisCycle = 0;
};

// Switches a drive's probe unit off and sets the probe's status to idle;
// replaces a running probe of the same index in its slot.
class AxsCmdProbeAbort : public AxsCmd {
 public:
  explicit AxsCmdProbeAbort(obj_manager::IObjectManager* objMgr);
  CmdResult execute() override { return STS_OK; }
  CmdResult mayBeDeleted() const override { return STS_OK; }
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  std::uint32_t getCmdSlotID() const override { return m_index == probe::probe1 ? 1u : 2u; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::PROBE; }

 private:
  CmdResult setDeviceItf(ProbeAxsType mainType, IObj* probed, ProbeAxsType triggerType, IObj* trigger,
                         const ProbeDataT& settings, const dia::CmdSourceInfo& source);
  CmdResult updateProbeStatus(probe::ProbeStatus status);
  [[gnu::visibility("hidden")]] CmdResult finish(CmdResult result);

  obj_manager::IObjectManager* m_objMgr;
  IObjAxs* m_axis = nullptr;
  probe::ProbeIndex m_index = probe::undefine;
  ProbeDataT m_settings;
  const comm::axisprofile::IAxisProfileProbeC* m_probeTable = nullptr;
  // Held as a plain number here, so it needs a cast wherever the profile's enum is expected; -1
  // means not set yet.
  std::int32_t m_apIndex = -1;
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdProbeDataT);
