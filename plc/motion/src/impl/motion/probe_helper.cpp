// Conversions of the homing and probe records.
#include "ml_probe.h"

namespace plc::cmp::motion {

bool homingParamIecToMotion(const uint8_t* rec, HomingParam& out) {
  out = HomingParam{};
  out.newPosition = rd<double>(rec, 80);
  out.travelDistanceLimit = rd<double>(rec, 88);
  out.direction = rd<int16_t>(rec, 96);
  out.referenceType = rd<int16_t>(rec, 98);
  CmdHelper::dynLimitsIecToMotion(rec + 104, out.limits1);
  CmdHelper::dynLimitsIecToMotion(rec + 144, out.limits2);
  out.referenceMode = rd<int16_t>(rec, 184);
  out.behaviour = static_cast<uint8_t>(rd<uint16_t>(rec, 186) & 0xFFu);
  return finiteValue(out.newPosition) && finiteValue(out.travelDistanceLimit) && finiteLimits(out.limits1) &&
         finiteLimits(out.limits2);
}

namespace ProbeHelper {

void probeDataIecToMotion(const uint8_t* iec, ProbeData& out) {
  out = ProbeData{};
  out.measuringSignal = rd<int16_t>(iec, 0);
  out.measuringType = rd<int16_t>(iec, 2);
  out.evaluateEdge = rd<int16_t>(iec, 4);
  out.edgeDiffMode = rd<int16_t>(iec, 6);
  out.expectWindowActive = rdBool(iec, 8);
  out.expectWindowStart = rd<double>(iec, 16);
  out.expectWindowEnd = rd<double>(iec, 24);
  out.markerFailureActive = rdBool(iec, 32);
  out.markerFailureMaxCount = rd<uint32_t>(iec, 36);
  out.deadTimeActive = rdBool(iec, 40);
  out.deadTimePositive = rd<double>(iec, 48);
  out.deadTimeNegative = rd<double>(iec, 56);
  out.levelMonitoring = rdBool(iec, 64);
  out.baseConfigFlag = rdBool(iec, 65);
}

void probeDataMotionToIec(const ProbeData& in, uint8_t* iec) {
  // The four 32-bit values keep their low 16 bits.
  wr<int16_t>(iec, 0, static_cast<int16_t>(in.measuringSignal));
  wr<int16_t>(iec, 2, static_cast<int16_t>(in.measuringType));
  wr<int16_t>(iec, 4, static_cast<int16_t>(in.evaluateEdge));
  wr<int16_t>(iec, 6, static_cast<int16_t>(in.edgeDiffMode));
  wr<uint8_t>(iec, 8, in.expectWindowActive ? 1 : 0);
  wr<double>(iec, 16, in.expectWindowStart);
  wr<double>(iec, 24, in.expectWindowEnd);
  wr<uint8_t>(iec, 32, in.markerFailureActive ? 1 : 0);
  wr<uint32_t>(iec, 36, in.markerFailureMaxCount);
  wr<uint8_t>(iec, 40, in.deadTimeActive ? 1 : 0);
  wr<double>(iec, 48, in.deadTimePositive);
  wr<double>(iec, 56, in.deadTimeNegative);
  wr<uint8_t>(iec, 64, in.levelMonitoring ? 1 : 0);
  wr<uint8_t>(iec, 65, in.baseConfigFlag ? 1 : 0);
}

bool finiteProbeData(const ProbeData& d) {
  return finiteValue(d.expectWindowStart) && finiteValue(d.expectWindowEnd) && finiteValue(d.deadTimePositive) &&
         finiteValue(d.deadTimeNegative);
}

MovProbeData toSlot(const ProbeData& d) {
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

}  // namespace ProbeHelper
}  // namespace plc::cmp::motion
