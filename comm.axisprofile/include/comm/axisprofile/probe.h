/*
 * A base class holds one command state machine for both probe units, and the CANopen class
 * supplies the drive-specific configuration, switching and reading. A command is claimed through
 * raiseAndGetStatemachine, which gives out the machine only if neither the other unit nor another
 * thread has it; resultHandlingCycle then works on that machine. Since the machine is shared,
 * commands for the two units have to follow one another.
 */
#pragma once
// The probe part of a profile: configures the drive's two touch-probe
// units, switches them and reads the latched values. One probe command runs
// at a time, owned by the thread that raised it.

#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axisprofile_c.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"

namespace comm::axisprofile {

class AxisProfileProbe : public IAxisProfileSharing {
 public:
  AxisProfileProbe(ProfileBasicInfo& info, IScaling*& scaling);
  ~AxisProfileProbe() override = default;
  AxisProfileProbe(const AxisProfileProbe&) = delete;
  AxisProfileProbe& operator=(const AxisProfileProbe&) = delete;

  void setSharingHandler(IAxisProfileSharingHandler* handler) override { m_sharing = handler; }
  virtual AxisProfileResult probeBaseConfig(ProbeIndex index, ProbeBaseConfig config, bool flag) = 0;
  virtual AxisProfileResult probeExtConfig(ProbeIndex index, ProbeExtConfig config, bool flag) = 0;
  virtual AxisProfileResult probeStatusCtrl(ProbeIndex index, bool enable) = 0;
  virtual AxisProfileResult getProbeActualValuesRT(ProbeIndex index, ProbeActualValues* values) = 0;
  virtual AxisProfileResult onlineChangeParams(ProbeIndex index, ProbeUpdateMeasurement update) = 0;
  virtual AxisProfileResult getProbeValues(ProbeIndex index, ProbeBaseConfig* base, ProbeExtConfig* ext) = 0;
  virtual AxisProfileResult isProbeSupported() = 0;
  virtual AxisProfileResult abortAndResetProbe() = 0;
  // The table is a member, so the pointer is valid only during the lifetime of this probe object.
  virtual const IAxisProfileProbeC* getCInterface() const { return &m_cTable; }
  virtual AxisProfileResult initProbeCommands();

  // 0 and the machine; 1 while the other probe unit's command runs;
  // 0xF0000050 when another thread owns the command.
  AxisProfileResult raiseAndGetStatemachine(ProbeIndex index, AsyncCommandStatemachine** out);
  // Reports in two places, the return value and `result`, so a caller has to keep the two apart.
  AxisProfileResult resultHandlingCycle(AsyncCommandStatemachine& sm, AxisProfileResult& result);
  AxisProfileResult resetProbeCommand();

 protected:
  ProfileBasicInfo& m_info;
  // Bound to the owner's pointer variable, so scaling replaced later takes effect here as well.
  IScaling*& m_scaling;
  uint16_t m_controlWord = 0;
  uint16_t m_controlWord2 = 0;
  IAxisProfileSharingHandler* m_sharing = nullptr;
  std::vector<std::function<AxisProfileResult()>> m_initFunctions;
  AsyncCommandStatemachine m_command;
  // Starts at -1, with no unit's command active. Atomic because a thread that does not own the
  // command may look at it too.
  std::atomic<int32_t> m_activeIndex{-1};
  IAxisProfileProbeC m_cTable{};
};

namespace canopen {

class CanopenAsyncHandler;

class CanopenProbe : public AxisProfileProbe {
 public:
  // In CiA 402 this one 16-bit word serves both units, probe 1 in the low byte and probe 2 in the
  // high byte. Changing one must keep the other: with 0x0011 set for probe 1, enabling probe 2
  // gives 0x0111.
  static constexpr uint16_t OBJ_TOUCH_PROBE_FUNCTION = 0x60B8;

  CanopenProbe(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at);
  AxisProfileResult probeBaseConfig(ProbeIndex index, ProbeBaseConfig config, bool flag) override;
  // Accepts the extended configuration and does nothing with it, so APR_OK does not mean that a
  // setting reached the drive. Online changes and aborts, by contrast, answer APR_NOT_SUPPORTED.
  AxisProfileResult probeExtConfig(ProbeIndex, ProbeExtConfig, bool) override { return APR_OK; }
  AxisProfileResult probeStatusCtrl(ProbeIndex index, bool enable) override;
  AxisProfileResult getProbeActualValuesRT(ProbeIndex index, ProbeActualValues* values) override;
  AxisProfileResult onlineChangeParams(ProbeIndex, ProbeUpdateMeasurement) override { return APR_NOT_SUPPORTED; }
  AxisProfileResult getProbeValues(ProbeIndex index, ProbeBaseConfig* base, ProbeExtConfig* ext) override;
  AxisProfileResult isProbeSupported() override { return APR_OK; }
  AxisProfileResult abortAndResetProbe() override { return APR_NOT_SUPPORTED; }

 private:
  void setProbeCommands();
  AxisProfileResult initAsyncAccessHandler();
  AxisProfileResult executeCtrlWordConfig(ProbeIndex index, const ProbeBaseConfig& config);
  AxisProfileResult executeProbeStatusCtrl(ProbeIndex index, bool enable);
  [[gnu::visibility("hidden")]] const ProfileAssignedInfo* assigned() const;

  AcknowledgeTelegram* m_at;
  // Null after construction, so initAsyncAccessHandler has to come before any use.
  CanopenAsyncHandler* m_async = nullptr;
  // A std::list keeps its elements in place when others are added, so pointers to entries stay
  // valid; a std::vector would not promise that.
  std::list<CanopenParamStruct> m_valueList;
  std::list<CanopenParamStruct> m_switchList;
  std::map<ProbeIndex, uint16_t> m_probeTable;
  ProbeBaseConfig m_readBack{};
  uint16_t m_writeCopy1 = 0;
  uint16_t m_writeCopy2 = 0;
  std::vector<std::pair<bool, bool>> m_checks[2];
};

}  // namespace canopen
}  // namespace comm::axisprofile
