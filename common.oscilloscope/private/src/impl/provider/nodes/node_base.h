/*
 * Defines what a node handler is built from: an interface for its descriptive texts, a base that
 * holds the provider manager and the metadata settings, and an extension that finds oscilloscope
 * instances. A concrete handler overrides just the operations it supports and fills the settings
 * in its constructor. The macros then expose those settings through the text getters, which
 * otherwise return null.
 */
#pragma once
// Base classes of the oscilloscope's node handlers.

#include <memory>
#include <string>

#include "comm/datalayer/iprovider_node.h"
#include "comm/osci/osci_config.h"
#include "comm/osci/osci_instance.h"
#include "comm/osci/osci_instances_mng.h"
#include "provider/provider_helper.h"

namespace comm::osci {

class ProviderMgr;

class INodeBase : public comm::datalayer::IProviderNode {
 public:
  virtual const char* getBfbsName() = 0;
  virtual const char* getDescription() = 0;
  virtual const char* getDescriptionUrl() = 0;
};

class NodeBase : public INodeBase {
 public:
  // The manager is kept as a plain pointer and is not deleted by this class, so it has to outlive
  // the node. It may be null; code that uses it has to test for that.
  explicit NodeBase(ProviderMgr* providerMgr) : m_providerMgr(providerMgr) {}
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  const char* getBfbsName() override { return nullptr; }
  const char* getDescription() override { return nullptr; }
  const char* getDescriptionUrl() override { return nullptr; }
  static bool createTypeString(const std::string& address, const std::string& instance, std::string& type,
                               const ResponseCallback& callback);

 protected:
  [[gnu::visibility("hidden")]] static void notImplemented(const ResponseCallback& callback);

  ProviderMgr* m_providerMgr;
  MetaDataInfo m_metaDataInfo;
};

// A node's own schema file, description and description URL: those of its
// settings.
#define OSCI_NODE_BFBS \
  const char* getBfbsName() override { return m_metaDataInfo.bfbsName; }
// Belongs in the public part of a class derived from NodeBase. The getters hand out the pointers
// stored in m_metaDataInfo, so the texts must live as long as they are used; string literals do.
#define OSCI_NODE_TEXTS                                                           \
  const char* getDescription() override { return m_metaDataInfo.description; } \
  const char* getDescriptionUrl() override { return m_metaDataInfo.descriptionUrl; }

// The three lookups are virtual and build on each other: the one for the configuration calls the
// one for the instance, which calls the one for the manager. Overriding one therefore changes the
// result of those above it.
class NodeScopesBase : public NodeBase {
 public:
  using NodeBase::NodeBase;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  virtual std::shared_ptr<IOsciInstancesMng> getOsciInstMngIf();
  virtual std::shared_ptr<IOsciConfig> getOsciInstCfgIf(std::string name);
  virtual std::shared_ptr<IOsciInstance> getOsciInstanceIf(std::string name);
  int32_t onMetadataBase(const std::string& address, const ResponseCallback& callback, const MetaDataInfo& info);

 protected:
  // Stores the request's address as the entity of the diagnoses raised by
  // the next configuration change.
  [[gnu::visibility("hidden")]] static void setEntity(const std::shared_ptr<IOsciInstance>& instance, const std::string& address);
};

}  // namespace comm::osci
