#pragma once
// The base of every read-only state node and the templates almost every
// state node is an instance of. A node finds its source interface from the
// request address on every read; nothing is cached between requests.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/data/axs_data_types.h"
#include "motion/core/object_type.h"
#include "motion/core/provider_new/nodes/node_base_units.h"

namespace motion::core {
class ITiming;
class Obj;
class ObjAxs;
class ObjKin;
const char* errLevelToString(ErrLevel level);
namespace statemachine {
enum class PlcOpenStateAxis : std::int32_t;
enum class PlcOpenStateGroup : std::int32_t;
}  // namespace statemachine
namespace dia {
enum class CmdSourceType : std::uint32_t;
const char* cmdSourceToString(CmdSourceType type);
}  // namespace dia
namespace cmd::kin {
enum class CmdTargetCOS : std::int32_t;
const char* cmdTargetCOStoString(CmdTargetCOS cos);
}  // namespace cmd::kin
namespace data {
enum DriveSafetyOperationMode : std::uint32_t;
const char* syncMotionStateToString(SyncMotionState state);
}  // namespace data
const char* driveSafetyOperationModeToString(data::DriveSafetyOperationMode mode);
}  // namespace motion::core

namespace motion::core::provider_new {

inline constexpr std::uint32_t MAIN_DIAG_STATE = 0x090F2040;
inline constexpr std::uint32_t DETAIL_DIAG_STATE_VALUE = 0x0C570100;

class NodeStateBase : public NodeBaseUnits {
 public:
  explicit NodeStateBase(IProviderMgr* providerMgr) : NodeBaseUnits(providerMgr) {}
  ~NodeStateBase() override = default;

  // Global, axis, kinematics and browse nodes, in this order.
  static void addNodes(IProviderMgr* manager);
  static void addGlobalNodes(IProviderMgr* manager);
  static void addAxisNodes(IProviderMgr* manager);
  static void addKinematicsNodes(IProviderMgr* manager);
  static void addBrowseNodes(IProviderMgr* manager);
  // The capabilities that extensions registered: system, axis, kinematics.
  static void addExtDependendNodes(IProviderMgr* manager);
  static void addGenericSystemCapabilityNodes(IProviderMgr* manager);
  static void addGenericAxisCapabilityNodes(IProviderMgr* manager);
  static void addGenericKinCapabilityNodes(IProviderMgr* manager);

  static void plcOpenAxsStateToString(statemachine::PlcOpenStateAxis state, std::string& text);
  static void plcOpenKinStateToString(statemachine::PlcOpenStateGroup state, std::string& text);

  // The source lookups of the templates, one per interface kind.
  using NodeBase::getObjectCfg;
  using NodeBase::getObjectData;
  DlResult findSource(const std::string& address, data::IAxsData*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, data::IKinData*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, const data::IAxsData*& out) {
    data::IAxsData* data = nullptr;
    const DlResult result = getObjectData(address, data);
    out = data;
    return result;
  }
  DlResult findSource(const std::string& address, const data::IKinData*& out) {
    data::IKinData* data = nullptr;
    const DlResult result = getObjectData(address, data);
    out = data;
    return result;
  }
  // The encoder data of the axis of the address; an axis without one is
  // an invalid handle, never a made-up offset.
  DlResult findSource(const std::string& address, const data::IAxsEncoderData*& out);
  // The axis or kinematics of the address, which must be of the address's kind.
  DlResult findSource(const std::string& address, IObj*& out);
  DlResult findSource(const std::string& address, IObjSlave*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, IObjAxs*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, const IObjAxs*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, IObjKin*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, const IObjKin*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, IObjMaster*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, data::IProbeValue*& out) { return getObjectData(address, out); }
  // The system's diagnosis below motion/state/diag-info, else that of the
  // object of the address, which must be of the address's kind.
  DlResult findSource(const std::string& address, const dia::IDia*& out);
  DlResult findSource(const std::string& address, const ISystem*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, ISystem*& out) { return getObjectCfg(address, out); }
  DlResult findSource(const std::string& address, const MotionSysIfT*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, const MotionDataIfT*& out) { return getObjectData(address, out); }
  DlResult findSource(const std::string& address, cfg::ISysCfg*& out) { return getObjectCfg(address, out); }
  DlResult findSource(const std::string& address, cfg::IAxsCfg*& out) { return getObjectCfg(address, out); }
  DlResult findSource(const std::string& address, cfg::IKinCfg*& out) { return getObjectCfg(address, out); }
  // Below motion/state the execution object's timing of the cycle's two
  // halves, below an object's address that object's own; an invalid handle
  // where none is kept, never a made-up statistic.
  DlResult findSource(const std::string& address, const ITiming*& out);
  DlResult findSource(const std::string& address, const cfg::IBootMgr*& out) { return getObjectData(address, out); }

  // The object of an axis or kinematics address, which must be of that
  // kind; DL_OK for any other address.
  [[gnu::visibility("hidden")]] DlResult checkObjectKind(const std::string& address, IObj** found = nullptr);

  // Source not found: the lookup's result and "Object with address %s does
  // not exist".
  static void answerNoSource(const ResponseCallback& callback, DlResult result, const std::string& address);
  // A kernel entry the node reads through is missing: answered as a
  // missing kernel interface.
  [[gnu::visibility("hidden")]] static void answerInterfaceMissing(const ResponseCallback& callback);

  // A read argument that must be a table of type T: null when there is
  // none; else true with the table, or false for anything else.
  template <typename T>
  static bool verifyRequestTable(const Variant* input, const T*& table) {
    table = nullptr;
    if (input == nullptr || input->getType() == comm::datalayer::VariantType::UNKNOWN) return true;
    if (input->getType() != comm::datalayer::VariantType::FLATBUFFERS) return false;
    const auto* data = static_cast<const std::uint8_t*>(input->getData());
    const std::size_t size = input->getSize();
    if (data == nullptr || size < 12) return false;
    const std::uint32_t root = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data);
    if (root == 0 || root >= size) return false;
    flatbuffers::Verifier verifier(data, size, 64, 1000000);
    if (!verifier.VerifyBuffer<T>(nullptr)) return false;
    table = flatbuffers::GetRoot<T>(data);
    return true;
  }
  // Whether field `vt` is set in a request table used as a field mask.
  template <typename T>
  static bool fieldRequested(const T* mask, flatbuffers::voffset_t vt) {
    return mask == nullptr || reinterpret_cast<const flatbuffers::Table*>(mask)->GetOptionalFieldOffset(vt) != 0;
  }
  static void finishInto(flatbuffers::FlatBufferBuilder& builder, Variant& out) {
    out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }

 protected:
  // Class Variable and read only, whatever the given record says.
  [[gnu::visibility("hidden")]] static MetaDataInfo stateInfo(const MetaDataInfo& info) {
    MetaDataInfo out;
    out = info;
    out.nodeClass = 3;
    out.flags = 1;
    return out;
  }
  [[gnu::visibility("hidden")]] static MetaDataInfo stateInfo(const std::string& description, const std::string& bfbs = "") {
    MetaDataInfo out;
    out.description = description;
    out.bfbsPath = bfbs;
    return stateInfo(out);
  }
};

// The answer form of a value type.
template <typename T, typename = void>
struct StateValue {
  // Enumerations (and anything else) have no value form of their own.
  static constexpr auto type = comm::datalayer::VariantType::UNKNOWN;
  static void set(comm::datalayer::Variant&, const T&) {}
};
template <>
struct StateValue<bool> {
  static constexpr auto type = comm::datalayer::VariantType::BOOL8;
  static void set(comm::datalayer::Variant& v, bool x) { v.setValue(x); }
};
template <>
struct StateValue<std::uint32_t> {
  static constexpr auto type = comm::datalayer::VariantType::UINT32;
  static void set(comm::datalayer::Variant& v, std::uint32_t x) { v.setValue(x); }
};
template <>
struct StateValue<std::uint64_t> {
  static constexpr auto type = comm::datalayer::VariantType::UINT64;
  static void set(comm::datalayer::Variant& v, std::uint64_t x) { v.setValue(x); }
};
template <>
struct StateValue<double> {
  static constexpr auto type = comm::datalayer::VariantType::FLOAT64;
  static void set(comm::datalayer::Variant& v, double x) { v.setValue(x); }
};
template <>
struct StateValue<std::string> {
  static constexpr auto type = comm::datalayer::VariantType::STRING;
  static void set(comm::datalayer::Variant& v, const std::string& x) { v.setValue(x); }
};
template <>
struct StateValue<const char*> {
  static constexpr auto type = comm::datalayer::VariantType::STRING;
  // A null text is answered as the empty text.
  static void set(comm::datalayer::Variant& v, const char* x) { v.setValue(x != nullptr ? x : ""); }
};
template <>
struct StateValue<std::vector<std::uint64_t>> {
  static constexpr auto type = comm::datalayer::VariantType::ARRAY_UINT64;
  static void set(comm::datalayer::Variant& v, const std::vector<std::uint64_t>& x) {
    v.setArray(type, x.data(), x.size());
  }
};
template <>
struct StateValue<std::vector<std::string>> {
  static constexpr auto type = comm::datalayer::VariantType::ARRAY_STRING;
  static void set(comm::datalayer::Variant& v, const std::vector<std::string>& x) { v.setValue(x); }
};

// One value of a kernel interface, through a const or a mutable getter, as
// text when a text function is given.
template <typename T, typename Src>
class NodeStateSimple : public NodeStateBase {
 public:
  using Value = std::remove_cv_t<T>;
  using Getter = std::function<T(const Src&)>;
  // Distinct from Getter only where Src is not const.
  using GetterMutable = std::function<T(std::remove_const_t<Src>&)>;
  using ToText = std::function<const char*(const T&)>;

  NodeStateSimple(IProviderMgr* mgr, const Getter& getter, const MetaDataInfo& info, const ToText& toText = {})
      : NodeStateBase(mgr), m_getter(getter), m_toText(toText) {
    m_metaDataInfo = stateInfo(info);
  }
  template <typename S = Src, typename = std::enable_if_t<!std::is_const_v<S>>>
  NodeStateSimple(IProviderMgr* mgr, const GetterMutable& getter, const MetaDataInfo& info,
                  const ToText& toText = {})
      : NodeStateBase(mgr), m_getterMutable(getter), m_toText(toText) {
    m_metaDataInfo = stateInfo(info);
  }

  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Src* source = nullptr;
    DlResult found = findSource(address, source);
    if (static_cast<int32_t>(found) < 0 || source == nullptr) {
      answerNoSource(callback, found, address);
      return;
    }
    Value value{};
    if constexpr (std::is_const_v<Src>) {
      value = m_getter(*source);
    } else {
      value = m_getter ? m_getter(*source) : m_getterMutable(*source);
    }
    Variant out;
    if (m_toText) {
      const char* text = m_toText(value);
      out.setValue(text != nullptr ? text : "");
    } else {
      StateValue<Value>::set(out, value);
    }
    callback(comm::datalayer::DL_OK, &out);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    // An enumeration without text function has no type: the type string
    // answers "no variant type" once the object is found.
    const auto type = m_toText ? comm::datalayer::VariantType::STRING : StateValue<Value>::type;
    std::string typeAddress;
    if (!createBasicTypeString(address, type, typeAddress, callback, false)) return;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  }

 private:
  Getter m_getter;
  GetterMutable m_getterMutable;
  ToText m_toText;
};

// A value without source object.
template <typename T>
class NodeStateVerySimple : public NodeStateBase {
 public:
  using Value = std::remove_cv_t<T>;
  NodeStateVerySimple(IProviderMgr* mgr, const std::function<T()>& getter, const MetaDataInfo& info)
      : NodeStateBase(mgr), m_getter(getter) {
    m_metaDataInfo = stateInfo(info);
  }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant out;
    StateValue<Value>::set(out, m_getter());
    callback(comm::datalayer::DL_OK, &out);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createBasicTypeString(address, StateValue<Value>::type, typeAddress, callback, false)) return;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  }

 private:
  std::function<T()> m_getter;
};

// A FlatBuffers table built by the derived class from the source.
template <typename Src>
class NodeStateFb : public NodeStateBase {
 public:
  explicit NodeStateFb(IProviderMgr* mgr) : NodeStateBase(mgr) { m_metaDataInfo = stateInfo(MetaDataInfo{}); }

  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override {
    Src* source = nullptr;
    DlResult found = findSource(address, source);
    if (static_cast<int32_t>(found) < 0 || source == nullptr) {
      answerNoSource(callback, found, address);
      return;
    }
    Variant out;
    const DlResult result = createFB(address, out, input, source, callback);
    if ((static_cast<uint32_t>(result) & 0x80000000u) == 0) callback(result, &out);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createTypeString(address, typeAddress, callback, false)) return;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  }

  // Fills `out`; on failure answers through `callback` itself and returns a
  // result with bit 31 set.
  virtual DlResult createFB(const std::string& address, Variant& out, const Variant* input, Src* source,
                            const ResponseCallback& callback) = 0;

 protected:
  [[gnu::visibility("hidden")]] void setInfo(const std::string& description, const std::string& bfbs) {
    m_metaDataInfo = stateInfo(description, bfbs);
  }
};

// A list of names.
template <typename Src>
class NodeStateBrowseNode : public NodeStateBase {
 public:
  using GetList = std::function<std::vector<std::string>(Src&)>;
  NodeStateBrowseNode(IProviderMgr* mgr, const GetList& getList, const MetaDataInfo& info)
      : NodeStateBase(mgr), m_getList(getList) {
    m_metaDataInfo = stateInfo(info);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Src* source = nullptr;
    DlResult found = findSource(address, source);
    if (static_cast<int32_t>(found) < 0 || source == nullptr) {
      answerNoSource(callback, found, address);
      return;
    }
    Variant out;
    out.setValue(m_getList(*source));
    callback(comm::datalayer::DL_OK, &out);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_STRING, typeAddress, callback, false))
      return;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  }

 private:
  GetList m_getList;
};

// The names of the data that may be configured for real-time access of the
// system, an axis or a kinematics.
template <typename Src>
class NodeStateRtAvailData : public NodeStateBase {
 public:
  NodeStateRtAvailData(IProviderMgr* mgr, const MetaDataInfo& info) : NodeStateBase(mgr) {
    m_metaDataInfo = stateInfo(info);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string typeAddress;
    if (!createBasicTypeString(address, comm::datalayer::VariantType::ARRAY_STRING, typeAddress, callback, false))
      return;
    ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
  }
};

// The list of one real-time data source; false when it has none.
bool rtAvailableData(ISystem& system, std::vector<std::string>& names);
bool rtAvailableData(cfg::IAxsCfg& axs, std::vector<std::string>& names);
bool rtAvailableData(cfg::IKinCfg& kin, std::vector<std::string>& names);

template <typename Src>
void NodeStateRtAvailData<Src>::onRead(const std::string& address, const Variant*,
                                       const ResponseCallback& callback) {
  Src* source = nullptr;
  DlResult found = findSource(address, source);
  if (static_cast<int32_t>(found) < 0 || source == nullptr) {
    if (static_cast<int32_t>(found) >= 0) found = comm::datalayer::DL_INVALID_HANDLE;
    ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, "Object not found");
    return;
  }
  std::vector<std::string> names;
  if (!rtAvailableData(*source, names)) {
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_DIAG_SYS_CFG,
                                        DETAIL_DIAG_DEFAULT, "Object not found");
    return;
  }
  Variant out;
  out.setValue(names);
  callback(found, &out);
}

}  // namespace motion::core::provider_new
