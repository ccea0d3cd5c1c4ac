#pragma once
// The additional axis commands "ProbeEx" and "ProbeAbortEx": arm one probe
// of the axis's drive (or of the drive named as signal source) and
// evaluate it in every motion cycle, and disarm it again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfg/probe.h"
#include "cmd_impl/axs/probe_eval.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "data/motion_cmd_defs.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/data/axs_data_types.h"

namespace comm::datalayer {
class Variant;
}
namespace comm::axisprofile {
// The drive's probe unit (axis profile); its values are the profile's.
enum ProbeIndex : int32_t;
}
namespace motion::core {
class IMotionExt;
class IObjFactory;
namespace obj_manager {
class IObjectManager;
}
namespace data_mgr {
class IDataProviderMgr;
}
}  // namespace motion::core

namespace motion::drivecmd::cmd::axs {

inline constexpr const char* PROBE_CMD_NAME = "ProbeEx";
inline constexpr const char* PROBE_ABORT_CMD_NAME = "ProbeAbortEx";
inline constexpr std::uint32_t PROBE_DIA_MAIN = 0x090F2064u;
inline constexpr std::uint32_t SIGNAL_BUF_CAPACITY = 128;
inline constexpr std::int32_t PROBE_STARTUP_CYCLES = 5000;

enum AxisProfileType : std::int32_t { UNDEFINE = 0, AXIS_REAL = 1, AXIS_VIRTUAL = 2, AXIS_IO = 3 };
[[gnu::visibility("hidden")]] const char* axisProfileTypeName(AxisProfileType t);

// Reads of ActualProbeValueT by name.
struct ProbeResult {
  static double& posEdgeValue(core::data::ActualProbeValueT& r) { return r.values[0]; }
  static double& negEdgeValue(core::data::ActualProbeValueT& r) { return r.values[1]; }
  static double& edgeDiffValue(core::data::ActualProbeValueT& r) { return r.values[2]; }
  static std::uint32_t& edgeDiffCount(core::data::ActualProbeValueT& r) { return r.info[0]; }
  static std::uint32_t& posEdgeCount(core::data::ActualProbeValueT& r) { return r.info[1]; }
  static std::uint32_t& negEdgeCount(core::data::ActualProbeValueT& r) { return r.info[2]; }
  static std::uint32_t& markerFailureCount(core::data::ActualProbeValueT& r) { return r.info[3]; }
  static std::uint32_t& status(core::data::ActualProbeValueT& r) { return r.info[4]; }
};

// Shared by both commands: the drive chosen from probe axis and signal source.
struct ProbeDevice {
  const comm::axisprofile::IAxisProfileProbeC* probe = nullptr;
  const comm::axisprofile::IAxisProfileCyclicDataC* cyclic = nullptr;
};

class AxsExCmdProbeEx : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdProbeEx(bool buffered, core::IObjFactory& objFactory);
  ~AxsExCmdProbeEx() override;

  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  std::uint32_t onGetCmdType() const override { return 16; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  core::cmd::CmdResult onAdditionalExecute() override;
  core::cmd::CmdResult onCmdActivate() override;
  core::cmd::CmdResult onCmdExit() override;
  std::uint32_t onGetAddCmdSlotID() const override;
  std::int32_t onGetPlcOpenCmdType() const override { return 40; }

 private:
  using Step = std::function<std::int32_t()>;

  core::cmd::CmdResult setDeviceItf(AxisProfileType probeType, core::IObj* axis, AxisProfileType sourceType,
                                    core::IObj* sourceAxis, const probe::ProbeCfgData& cfg,
                                    const core::dia::CmdSourceInfo& source);
  core::cmd::CmdResult setCmdInternalData(core::IObj* obj, AxisProfileType probeType, AxisProfileType sourceType,
                                          std::int32_t driveIndex, probe::ProbeCfgData& cfg,
                                          const core::dia::CmdSourceInfo& source);
  core::cmd::CmdResult convertExptWinToSI(core::IObj* obj, const core::dia::CmdSourceInfo& source,
                                          probe::ProbeExpectWindow& window);
  [[gnu::visibility("hidden")]] core::cmd::CmdResult convertDeadTimes(const probe::ProbeCfgData& cfg, probe::ProbeDeadTime& drive,
                                        probe::ProbeDeadTime& control, bool inCycle,
                                        const core::dia::CmdSourceInfo* source);
  core::cmd::CmdResult initSignalBuf();
  core::cmd::CmdResult getSignalValue(probe::SignalSelect signal, double& value, double& time);
  core::cmd::CmdResult initProbe();
  core::cmd::CmdResult updateInternalData();
  core::cmd::CmdResult updateCfgData();
  core::cmd::CmdResult updateProbe();
  core::cmd::CmdResult getValueFromDevice();
  core::cmd::CmdResult getValueFromEncoder(const comm::axisprofile::ProbeActualValues& v);
  core::cmd::CmdResult getValueFromTimeStamp(const comm::axisprofile::ProbeActualValues& v);
  core::cmd::CmdResult getEdgeValue(const comm::axisprofile::ProbeActualValues& v,
                                    core::data::ActualProbeValueT& result, bool positive, bool& marker);
  core::cmd::CmdResult getSignalFineValue(TimeStampData& stamp);
  core::cmd::CmdResult calcTimeStampLerp(const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out);
  core::cmd::CmdResult calcExpectWindow(const TimeStampData& stamp, const probe::ProbeExpectWindow& window,
                                        EdgeData& edge, bool edgeFlag, bool& markerFailure);
  static core::cmd::CmdResult calcEdgeDiffer(probe::DiffType type, const EdgeData& pos, const EdgeData& neg,
                                             core::data::ActualProbeValueT& result);
  core::cmd::CmdResult shutDownCheck();
  core::cmd::CmdResult shutDownProbe();
  core::cmd::CmdResult setValueToAxisData(core::cmd::probe::ProbeIndex index,
                                          const core::data::ActualProbeValueT& result);
  [[gnu::visibility("hidden")]] void requestShutdown(probe::ProbeStatus status);
  [[gnu::visibility("hidden")]] std::int32_t driveMeasuredSignal() const;
  [[gnu::visibility("hidden")]] ModuloInfo modulo() const;
  [[gnu::visibility("hidden")]] core::cmd::CmdState frameState() const;
  // The axis object, through the axis: the command keeps no pointer of its own.
  core::IObj* object() const { return m_axis != nullptr ? m_axis->toIObj() : nullptr; }
  [[gnu::visibility("hidden")]] void diag(std::uint32_t detail, const core::dia::CmdSourceInfo* source, bool send, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  bool m_buffered;
  core::IObjFactory& m_objFactory;
  const ObjAxsCfgDatum* m_axsCfgDatum = nullptr;
  const ObjPtrDatum* m_objDatum = nullptr;
  const ObjAxsDataDatum* m_axsDataDatum = nullptr;
  const CmdPtrDatum* m_cmdDatum = nullptr;
  std::string m_ownerName;
  std::vector<Step> m_steps;
  bool m_initialised = false;
  bool m_shutdown = false;
  bool m_shutdownDone = false;
  bool m_upToDate = true;
  probe::ProbeStatus m_finalStatus = probe::STATUS_IDLE;
  std::int32_t m_countdown = 0;
  std::size_t m_nextStep = 0;
  core::obj_manager::IObjectManager* m_objMgr = nullptr;
  core::IObjAxs* m_axis = nullptr;
  core::cmd::probe::ProbeIndex m_probeIndex = core::cmd::probe::undefine;
  std::int32_t m_driveProbeIndex = -1;
  probe::ProbeCfgData m_cfg;
  core::data::ActualProbeValueT m_result;
  std::shared_ptr<probe::IProbe> m_probe;
  probe::SignalSelect m_sampled = probe::ENCODER_1;
  const void* m_dataHandle = nullptr;
  EdgeData m_posEdge;
  EdgeData m_negEdge;
  bool m_sampling = false;
  std::unique_ptr<SignalBuf<double>> m_signalBuf;
  const comm::axisprofile::IAxisProfileProbeC* m_probeTable = nullptr;
  const comm::axisprofile::IAxisProfileCyclicDataC* m_cyclicTable = nullptr;
  comm::axisprofile::ProbeIndex m_apProbeIndex = static_cast<comm::axisprofile::ProbeIndex>(-1);
  std::uint32_t m_lastPosCount = 0;
  std::uint32_t m_lastNegCount = 0;
  core::data_mgr::IDataProviderMgr* m_dataProvider = nullptr;
};

class AxsExCmdProbeAbortEx : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdProbeAbortEx(bool buffered, core::IObjFactory& objFactory);
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  std::uint32_t onGetCmdType() const override { return 17; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  core::cmd::CmdResult onAdditionalExecute() override;
  std::uint32_t onGetAddCmdSlotID() const override;
  std::int32_t onGetPlcOpenCmdType() const override { return 40; }

 private:
  core::cmd::CmdResult setDeviceItf(AxisProfileType probeType, core::IObj* axis, AxisProfileType sourceType,
                                    core::IObj* sourceAxis, const probe::ProbeCfgData& cfg,
                                    const core::dia::CmdSourceInfo& source);
  core::cmd::CmdResult updateProbeStatus(probe::ProbeStatus status);
  // The axis object, through the axis: the command keeps no pointer of its own.
  core::IObj* object() const { return m_axis != nullptr ? m_axis->toIObj() : nullptr; }

  bool m_buffered;
  core::IObjFactory& m_objFactory;
  const ObjAxsCfgDatum* m_axsCfgDatum = nullptr;
  const ObjPtrDatum* m_objDatum = nullptr;
  const ObjAxsDataDatum* m_axsDataDatum = nullptr;
  const CmdPtrDatum* m_cmdDatum = nullptr;
  std::string m_ownerName;
  core::obj_manager::IObjectManager* m_objMgr = nullptr;
  core::IObjAxs* m_axis = nullptr;
  core::cmd::probe::ProbeIndex m_probeIndex = core::cmd::probe::undefine;
  std::int32_t m_driveProbeIndex = -1;
  probe::ProbeCfgData m_cfg;
  const comm::axisprofile::IAxisProfileProbeC* m_probeTable = nullptr;
  comm::axisprofile::ProbeIndex m_apProbeIndex = static_cast<comm::axisprofile::ProbeIndex>(-1);
};

// Data-layer value to command data; both commands share it.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalProbeEx(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalProbeAbortEx(const comm::datalayer::Variant* value, core::IContainer*& data,
                                         bool& buffered);
std::uint32_t registerCmdProbeEx(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdProbeEx(core::IMotionExt* ext);
std::uint32_t registerCmdProbeAbortEx(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdProbeAbortEx(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

extern "C" {
MovResult MOV_KERNEL_AxsProbeCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                                   uint64_t* id);
MovResult MOV_KERNEL_AxsProbeAbortCmdEx(void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                                        uint64_t* id);
}
