/*
 * Declares the two probe nodes together with the record and index conversion they decode into. The
 * static unpackData methods fill caller-owned outputs, so they can run without a node object. The
 * probe node's unpackData passes its record on to checkAndSetCfgData, which overwrites just the
 * fields the request carries.
 */
#pragma once
// The axis probe command nodes: probe and probe-abort below
// motion/axs/*/cmd/.

#include <cstdint>
#include <string>

#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::fbtypes {
struct ProbeCfgData;
}

namespace motion::core::provider_new {

// The probe record as a request fills it: all zero, single shot.
struct ProbeRecord {
  // The text choices signal, shotType, evalEdge and diffType hold the position in their name list,
  // or -1 for an unknown text.
  std::int32_t signal = 0;
  // Position 1 is "singleShot" and 0 is "continuous", so this one default must not be zeroed along
  // with the rest.
  std::int32_t shotType = 1;
  std::int32_t evalEdge = 0;
  std::int32_t diffType = 0;
  bool expWindowEnable = false;
  double expWindowStart = 0.0;
  double expWindowEnd = 0.0;
  bool markerFailureEnable = false;
  std::int32_t markerFailureMaxCount = 0;
  bool deadTimeEnable = false;
  double deadTimePos = 0.0;
  double deadTimeNeg = 0.0;
  bool levelMonitoring = false;
  bool auxFlag = false;
};

// "probe1" 0, "probe2" 1, any other text or none -1.
std::int32_t probeIndexFromText(const flatbuffers::String* text);

class NodeCmdAxsProbe : public NodeCmdBase {
 public:
  explicit NodeCmdAxsProbe(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // The source output borrows from data and is null when the request names none.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& source,
                         std::int32_t& index, ProbeRecord& record);
  static void checkAndSetCfgData(const fbtypes::ProbeCfgData* cfg, ProbeRecord& record);
};

class NodeCmdAxsProbeAbort : public NodeCmdBase {
 public:
  explicit NodeCmdAxsProbeAbort(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& source,
                         std::int32_t& index);
};

}  // namespace motion::core::provider_new
