/*
 * Turns a request address into the typed interface that a node needs, so that a derived node can
 * override just the requests it serves. A caller passes a pointer of the wanted type to one of the
 * getObjectData or getObjectCfg overloads; the pointer's declared type picks the overload, and the
 * DlResult tells whether the lookup succeeded. These lookups take no callback and leave the answer
 * to their caller, while the type string helpers take the request's callback. The manager pointers
 * and the metadata record are protected members shared with the derived classes.
 */
#pragma once
// The base of every motion node: "not implemented" answers for every
// request a node does not serve, its metadata record, the lookup of the
// object that an address names and of its interfaces, and the type
// addresses that nodes report in their metadata.

#include <string>

#include "comm/datalayer/variant.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/provider_helper.h"

// Must stay at global scope: a declaration of this name inside motion::core would be a second,
// unrelated type, and getObjectData would no longer accept a pointer to the global one.
struct MotionDataIfT;

// The kernel's C table lives at global scope.
struct MotionSysIfT;

namespace motion::core {
using ::MotionSysIfT;
// Names are enough for the pointers handled here; a source file that calls into one of these
// interfaces needs its full definition.
class IObj;
class IObjAxs;
class IObjKin;
class ISystem;
class IMotionSys;
class IMotionCmd;
class ITiming;
class IObjMaster;
class IObjSlave;
namespace statemachine::axs {
class IStateAxs;
}
namespace statemachine::kin {
class IStateKin;
}
namespace obj_manager {
class IObjectManager;
}
namespace dia {
class IDia;
}
namespace cfg {
class ICfgBase;
class IBootMgr;
class IAxsCfg;
class IKinCfg;
class ISysCfg;
class IAxsBeltCfg;
class IAxsErrHandleCfg;
class IAxsFilterCfg;
class IAxsEncoderCfg;
class IKinBeltSyncCfg;
class IKinBeltSyncErrorCfg;
}  // namespace cfg
namespace data {
class IAxsData;
class IKinData;
class IProbeValue;
class IAxsEncoderData;
class IKinSafeAreaData;
}  // namespace data
}  // namespace motion::core

namespace motion::core::cfg {
class IBackupRestoreMgr;
}

namespace motion::core::provider_new {

class IProviderMgr;
using IBackupRestoreMgr = cfg::IBackupRestoreMgr;

// Handlers are replaced one by one. NodeStateSimple, for example, overrides onRead and onMetadata,
// so its create, remove, browse and write requests still arrive here.
class NodeBase : public INodeBase {
 public:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;

  explicit NodeBase(IProviderMgr* providerMgr);
  ~NodeBase() override = default;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Returns a reference into m_metaDataInfo, as the next two getters do: it is valid as long as
  // the node lives, and a later assignment to the record changes the text its holder sees.
  const std::string& getBfbsPath() const override { return m_metaDataInfo.bfbsPath; }
  const std::string& getNodeDescription() const override { return m_metaDataInfo.description; }
  const std::string& getDescriptionUrl() const override { return m_metaDataInfo.descriptionUrl; }
  TypeInformation getTypeInformation() const override { return {}; }

  bool fillPointers(const ResponseCallback& callback, bool requireAll);

  // Static, so it has no access to m_objectManager, while getObject takes the same arguments as a
  // member. The outputs name and type are optional: null, the default, means that the caller does
  // not want them.
  static DlResult getObjectFromAddress(const std::string& address, IObj*& obj, std::string* name = nullptr,
                                       ObjectType* type = nullptr);
  static DlResult getAxisFromAddress(const std::string& address, IObjAxs*& axs, std::string* name = nullptr);
  static DlResult getKinematicsFromAddress(const std::string& address, IObjKin*& kin, std::string* name = nullptr);
  DlResult getObject(const std::string& address, IObj*& obj, std::string* name = nullptr,
                     ObjectType* type = nullptr);
  DlResult getAxisObject(const std::string& address, IObjAxs*& axs, std::string* name = nullptr);
  DlResult getKinObject(const std::string& address, IObjKin*& kin, std::string* name = nullptr);

  // A reference to a pointer binds only to the exact pointer type, constness included. A variable
  // declared as pointer to const IObjAxs therefore picks another overload than one declared as
  // pointer to IObjAxs, and a type without its own overload does not compile.
  DlResult getObjectData(const std::string& address, const MotionSysIfT*& out);
  DlResult getObjectData(const std::string& address, const MotionDataIfT*& out);
  DlResult getObjectData(const std::string& address, const ISystem*& out);
  // The mutable system comes from getObjectCfg, the const one from getObjectData above;
  // NodeStateBase::findSource hides this difference from the node templates.
  DlResult getObjectCfg(const std::string& address, ISystem*& out);
  DlResult getObjectCfg(const std::string& address, cfg::ISysCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::SysCfgFlatItems*& out);
  DlResult getObjectData(const std::string& address, const dia::IDia*& out);
  DlResult getObjectData(const std::string& address, IObj*& out);
  DlResult getObjectData(const std::string& address, IObjAxs*& out);
  DlResult getObjectData(const std::string& address, const IObjAxs*& out);
  // No overload takes a pointer to const IAxsData. A reader that wants one fetches the mutable
  // pointer and assigns it, as NodeStateBase::findSource does.
  DlResult getObjectData(const std::string& address, data::IAxsData*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IAxsCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::AxsCfgFlatItems*& out);
  DlResult getObjectData(const std::string& address, IObjKin*& out);
  DlResult getObjectData(const std::string& address, const IObjKin*& out);
  DlResult getObjectData(const std::string& address, data::IKinData*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IKinCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::KinCfgFlatItems*& out);
  // The cycle's execution or determine-state timing below
  // motion/state/diag, else the addressed object's own.
  DlResult getObjectData(const std::string& address, const ITiming*& out);
  DlResult getObjectData(const std::string& address, const cfg::IBootMgr*& out);
  // The coupling ends: the object's master part and its slave part.
  DlResult getObjectData(const std::string& address, IObjMaster*& out);
  DlResult getObjectData(const std::string& address, IObjSlave*& out);
  // The object's configuration, whatever its kind.
  DlResult getObjectCfg(const std::string& address, cfg::ICfgBase*& out);
  // The probe named by "/probe1" or "/probe2" in the address.
  DlResult getObjectData(const std::string& address, data::IProbeValue*& out);
  DlResult getObjectData(const std::string& address, statemachine::axs::IStateAxs*& out);
  DlResult getObjectData(const std::string& address, data::IAxsEncoderData*& out);
  DlResult getObjectData(const std::string& address, statemachine::kin::IStateKin*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IAxsBeltCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IAxsErrHandleCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IAxsFilterCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IAxsEncoderCfg*& out);
  DlResult getObjectCfg(const std::string& address, cfg::IKinBeltSyncCfg*& out);
  // Null first; then the belt synchronisation's error configuration.
  DlResult getObjectCfg(const std::string& address, cfg::IKinBeltSyncErrorCfg*& out);
  // Belongs to the getObjectCfg family although the interface lives in the data namespace.
  DlResult getObjectCfg(const std::string& address, data::IKinSafeAreaData*& out);

  bool createNoDataTypeString(const std::string& address, std::string& typeAddress, const ResponseCallback& callback,
                              bool flag);
  // Callers such as NodeStateSimple::onMetadata simply return on false, so a false result must
  // already have been answered through the callback. The type is that of the value as sent: a node
  // with a double getter passes FLOAT64, but STRING once it has a text function.
  bool createBasicTypeString(const std::string& address, comm::datalayer::VariantType type,
                             std::string& typeAddress, const ResponseCallback& callback, bool flag);
  // For answers that are FlatBuffers tables, where a VariantType alone cannot tell the layout;
  // NodeStateFb::onMetadata uses it.
  bool createTypeString(const std::string& address, std::string& typeAddress, const ResponseCallback& callback,
                        bool flag);

 protected:
  IProviderMgr* m_providerMgr;
  // Borrowed, like the pointers around it: the defaulted destructor deletes none of them, so their
  // targets must outlive the node's use of them.
  obj_manager::IObjectManager* m_objectManager = nullptr;
  IMotionCmd* m_motionCmd = nullptr;
  IMotionSys* m_motionSys = nullptr;
  IBackupRestoreMgr* m_backupRestoreMgr = nullptr;
  // Derived constructors replace the whole record. State nodes pass theirs through stateInfo,
  // which forces nodeClass to 3 and flags to 1 and keeps the other fields.
  MetaDataInfo m_metaDataInfo;
};

}  // namespace motion::core::provider_new
