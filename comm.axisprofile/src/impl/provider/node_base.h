/*
 * Each operation of a node gets its reply through the callback, and the base class supplies an
 * error reply for operations a subclass leaves out. Lookups go from the owner to the component,
 * then to the profile manager and the profile; any missing link ends in an error reply sent by the
 * lookup itself. Subclasses therefore stop on a null or failed result and must not answer again.
 */
#pragma once
// Base classes of the axis profile's nodes: default answers, metadata and
// the way to the profile named in an address.

#include <string>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/provider_mgr.h"
#include "provider/provider_helper.h"

namespace comm::axisprofile::provider {

class NodeBase : public INodeBase {
 public:
  explicit NodeBase(ProviderMgr* owner = nullptr) : m_owner(owner) {}
  NodeBase(ProviderMgr* owner, const MetaDataInfo& info) : m_owner(owner), m_info(info) {}
  ~NodeBase() override = default;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  const char* getBfbsName() override { return m_info.bfbsName; }
  const char* getDescription() override { return m_info.description; }
  const char* getDescriptionUrl() override { return m_info.descriptionUrl; }

  static bool createTypeString(const std::string& address, const std::string& profileName, std::string& out,
                               const ResponseCallback& callback);
  static bool createBasicTypeString(const std::string& profileName, comm::datalayer::VariantType type,
                                    std::string& out, const ResponseCallback& callback, bool flag);

 protected:
  // Hidden visibility keeps this out of the shared library's exported symbols, so it can be called
  // just from code linked into the same library.
  [[gnu::visibility("hidden")]] static void notImplemented(const ResponseCallback& callback);
  // Null when the node was built without an owner; getProfileManager turns that into an error
  // reply.
  IAxisProfileComponent* component() const { return m_owner != nullptr ? m_owner->getAxisProfileCmp() : nullptr; }

  // Plain back pointer that the node does not delete; it may be null.
  ProviderMgr* m_owner;
  // Holds raw text pointers, so the strings must outlive the node.
  MetaDataInfo m_info;
};

// Adds the lookups that resolve an address to its profile. The inherited constructors leave
// subclasses to pass owner and metadata.
class NodeProfilesBase : public NodeBase {
 public:
  using NodeBase::NodeBase;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 protected:
  IAxisProfileManagerInternal* getProfileManager(const ResponseCallback& callback);
  IAxisProfileInternal* getProfileByAddress(const std::string& address, const ResponseCallback& callback);
  AxisProfileResult onMetadataBase(const std::string& address, const ResponseCallback& callback,
                                   const MetaDataInfo& info);
  // Metadata with a basic type address; the named profile must exist.
  [[gnu::visibility("hidden")]] AxisProfileResult onMetadataBasic(const std::string& address, const ResponseCallback& callback,
                                    comm::datalayer::VariantType type);
};

}  // namespace comm::axisprofile::provider
