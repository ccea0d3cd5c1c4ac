// Conversions of the homing and probe records.
#include "ml_probe.h"

#include <cstring>

namespace plc::cmp::motion {

void homingParamIecToMotion(const uint8_t* rec, HomingParam& out) {
  // Zero-filled first, padding included: the record crosses the C entry.
  std::memset(static_cast<void*>(&out), 0, sizeof out);
  // The fields are found by byte offset in the raw record, not through a struct, so rec must be
  // readable up to byte 187, the end of the last read.
  out.newRefPos = rd<double>(rec, 80);
  out.travelDisLim = rd<double>(rec, 88);
  out.direction = rd<int16_t>(rec, 96);
  // Read as a signed 16-bit number and widened with its sign: -1 stays -1 and does not become
  // 65535.
  out.refType = static_cast<::motion::core::cmd::HomingRefType>(static_cast<int32_t>(rd<int16_t>(rec, 98)));
  CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 104), out.forwardLimits);
  CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 144), out.backwardLimits);
  out.refMode = static_cast<::motion::core::cmd::SetNewPosMethod>(static_cast<int32_t>(rd<int16_t>(rec, 184)));
  // Just the low byte counts, so 0x0102 gives 2.
  out.homingBehavior = static_cast<::motion::core::cmd::HomingBehavior>(rd<uint16_t>(rec, 186) & 0xFFu);
}

namespace probe::ProbeHelper {

using namespace ::motion::core::cmd::probe;

void probeDataIecToMotion(const tagML_ProbeDataT& iec, ProbeDataT& out) {
  // The reset gives a member that is not assigned below its default, not a leftover of an earlier
  // use of out.
  out = ProbeDataT{};
  out.measuringSignal = static_cast<MeasuringSignalSel>(iec.measuringSignal);
  out.measuringType = static_cast<MeasuringType>(iec.measuringType);
  out.evaluateEdge = static_cast<EvaluateEdgeType>(iec.evaluateEdge);
  out.edgeDiffMode = iec.edgeDiffMode;
  // As with the other flags here, each nonzero value counts as true, 0x40 as well as 1.
  out.expectWindowActive = iec.expectWindowActive != 0;
  out.expectWindowStart = iec.expectWindowStart;
  out.expectWindowEnd = iec.expectWindowEnd;
  out.markerFailureActive = iec.markerFailureActive != 0;
  // A negative count wraps: -1 becomes 4294967295, and probeDataMotionToIec turns that back into
  // -1.
  out.markerFailureMaxCount = static_cast<uint32_t>(iec.markerFailureMaxCount);
  out.deadTimeActive = iec.deadTimeActive != 0;
  out.deadTimePositive = iec.deadTimePositive;
  out.deadTimeNegative = iec.deadTimeNegative;
  out.levelMonitoring = iec.levelMonitoring != 0;
  out.baseConfigFlag = iec.baseConfigFlag != 0;
}

// iec is not cleared first, unlike the target of the other direction: whatever is not assigned
// here keeps its old content.
void probeDataMotionToIec(const ProbeDataT& in, tagML_ProbeDataT& iec) {
  // The four 32-bit values keep their low 16 bits.
  iec.measuringSignal = static_cast<int16_t>(in.measuringSignal);
  iec.measuringType = static_cast<int16_t>(in.measuringType);
  iec.evaluateEdge = static_cast<int16_t>(in.evaluateEdge);
  iec.edgeDiffMode = static_cast<int16_t>(in.edgeDiffMode);
  // Flags leave as exactly 1 or 0, so a 0x40 that came in through probeDataIecToMotion goes back
  // as 1.
  iec.expectWindowActive = in.expectWindowActive ? 1 : 0;
  iec.expectWindowStart = in.expectWindowStart;
  iec.expectWindowEnd = in.expectWindowEnd;
  iec.markerFailureActive = in.markerFailureActive ? 1 : 0;
  iec.markerFailureMaxCount = static_cast<int32_t>(in.markerFailureMaxCount);
  iec.deadTimeActive = in.deadTimeActive ? 1 : 0;
  iec.deadTimePositive = in.deadTimePositive;
  iec.deadTimeNegative = in.deadTimeNegative;
  iec.levelMonitoring = in.levelMonitoring ? 1 : 0;
  iec.baseConfigFlag = in.baseConfigFlag ? 1 : 0;
}

int16_t probeStatusMotionToIec(ProbeStatus status) {
  // Statuses 0 to 3 keep their number; 4 and above become -1, which cannot be confused with one of
  // those four.
  return status < 4 ? static_cast<int16_t>(status) : int16_t{-1};
}

MovProbeData toSlot(const ProbeDataT& d) {
  // Zeroed first, so a member that is not assigned below reads as 0.
  MovProbeData out{};
  out.measuringSignal = d.measuringSignal;
  out.measuringType = d.measuringType;
  out.evaluateEdge = d.evaluateEdge;
  out.edgeDiffMode = d.edgeDiffMode;
  out.expectWindowActive = d.expectWindowActive ? 1 : 0;
  out.expectWindowStart = d.expectWindowStart;
  out.expectWindowEnd = d.expectWindowEnd;
  out.markerFailureActive = d.markerFailureActive ? 1 : 0;
  out.markerFailureMaxCount = d.markerFailureMaxCount;
  out.deadTimeActive = d.deadTimeActive ? 1 : 0;
  out.deadTimePositive = d.deadTimePositive;
  out.deadTimeNegative = d.deadTimeNegative;
  out.levelMonitoring = d.levelMonitoring ? 1 : 0;
  out.baseConfigFlag = d.baseConfigFlag ? 1 : 0;
  return out;
}

}  // namespace probe::ProbeHelper
}  // namespace plc::cmp::motion
