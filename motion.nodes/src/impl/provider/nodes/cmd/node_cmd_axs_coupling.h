/*
 * Gives each axis coupling and probing request a node class of its own on top of NodeCmdBase,
 * which supplies the shared steps init, setSource and finish. A create request reaches onCreate
 * with its value and callback, while onMetadata gets only an address and a callback. Where a class
 * has unpackData, the request value is turned into plain arguments there, in a static step that
 * needs no node object and returns a bool to its caller.
 */
#pragma once
// The axis coupling command nodes: add-to-kin, rem-frm-kin, add-to-gantry
// and rem-frm-gantry; and the probe nodes probe and probe-abort.

#include <cstdint>
#include <string>

#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::fbtypes {
// A forward declaration is enough here, since checkAndSetCfgData takes the table by pointer only.
struct ProbeCfgData;
}

namespace motion::core::provider_new {

class NodeCmdAxsAddToKin : public NodeCmdBase {
 public:
  explicit NodeCmdAxsAddToKin(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // The kin output is a bare pointer set by reference and owns nothing, so the text behind it must
  // outlive its last use.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& kin, bool& buffered);
};

class NodeCmdAxsRemoveFromKin : public NodeCmdBase {
 public:
  explicit NodeCmdAxsRemoveFromKin(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeCmdAxsAddToGantry : public NodeCmdBase {
 public:
  explicit NodeCmdAxsAddToGantry(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& master,
                         bool& buffered);
};

class NodeCmdAxsRemoveFromGantry : public NodeCmdBase {
 public:
  explicit NodeCmdAxsRemoveFromGantry(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeCmdAxsProbe : public NodeCmdBase {
 public:
  explicit NodeCmdAxsProbe(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // The record starts zeroed with a single shot.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& triggerSrc,
                         cmd::probe::ProbeIndex& index, cmd::ProbeDataT& probe);
  // Changes probe in place, so the starting values must be in the record before this runs; set
  // afterwards, they would wipe out the request's settings.
  static void checkAndSetCfgData(const fbtypes::ProbeCfgData* cfg, cmd::ProbeDataT& probe);
};

class NodeCmdAxsProbeAbort : public NodeCmdBase {
 public:
  explicit NodeCmdAxsProbeAbort(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Has the outputs of the probe node's unpackData except the record, as an abort carries only a
  // trigger source and an index.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, const char*& triggerSrc,
                         cmd::probe::ProbeIndex& index);
};

}  // namespace motion::core::provider_new
