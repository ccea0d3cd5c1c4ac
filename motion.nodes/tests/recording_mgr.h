/*
 * Collects the nodes a registry adds, with their addresses and in call order, so a test can look
 * at them without a broker. Every other operation does nothing, and those with a result report
 * success.
 */
#pragma once
// A provider manager that keeps what the registries hand over, in order.

#include <memory>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/i_provider_mgr.h"

namespace nodes_test {

struct Entry {
  std::string address;
  std::unique_ptr<motion::core::provider_new::INodeBase> node;
};

class RecordingMgr : public motion::core::provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  // Takes ownership of the node. Adding one pointer under two addresses would create two owners
  // and delete it twice.
  void addNode(const std::string& address, motion::core::provider_new::INodeBase* node) override {
    entries.push_back({address, std::unique_ptr<motion::core::provider_new::INodeBase>(node)});
  }
  bool run() override { return true; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const motion::core::cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const motion::core::cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const motion::core::cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const motion::core::cmd::CmdTypeID&) override {}
  std::vector<Entry> entries;
};

}  // namespace nodes_test
