#include "motion/somo/signal_nodes.h"

#include <cstdio>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/somo/rt_signals.h"
#include "motion/somo/signals.h"

namespace motion::somo {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr std::uint32_t MAIN = 0x090F2040;
constexpr std::uint32_t DETAIL_INPUT = 0x0C570101;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270;
constexpr std::uint32_t DETAIL_UNSUPPORTED = 0x0C57010B;
constexpr const char* BOOL8 = "types/datalayer/bool8";
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";

using SetFn = MotionResult (*)(void*, std::uint32_t);
using GetFn = MotionResult (*)(void*, std::uint32_t, bool&);

template <typename Fn>
Fn entry(const MotionSysIfT* sys, std::size_t word) {
  if (sys == nullptr) return nullptr;
  void* fn = std::atomic_ref<void* const>(sys->words[word]).load(std::memory_order_acquire);
  return reinterpret_cast<Fn>(fn);
}

void unsupported(const Callback& cb) { sendDlErrorResponse(cb, dl::DL_UNSUPPORTED, MAIN, DETAIL_UNSUPPORTED, "not implemented"); }

void metadata(const Callback& cb, dl::NodeClass nodeClass, bool rw, const char* description, const char* type) {
  dl::MetadataT meta;
  meta.nodeClass = nodeClass;
  meta.operations = std::make_unique<dl::AllowedOperationsT>();
  meta.operations->read = rw;
  meta.operations->write = rw;
  meta.operations->browse = true;
  meta.description = description;
  if (type != nullptr) {
    for (const char* kind : {"readType", "writeType"}) {
      auto r = std::make_unique<dl::ReferenceT>();
      r->type = kind;
      r->targetAddress = type;
      meta.references.push_back(std::move(r));
    }
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(dl::Metadata::Pack(fbb, &meta));
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  cb(dl::DL_OK, &value);
}
}  // namespace

void sendDlErrorResponse(const Callback& callback, dl::DlResult result, std::uint32_t mainCode,
                         std::uint32_t detailedCode, const std::string& text) {
  std::string description = text + " ,DLResult: " + result.toString();
  if (description.size() > 255) description.resize(255);
  flatbuffers::FlatBufferBuilder fbb;
  const auto dyn = fbb.CreateString(description);
  dl::DiagnosisBuilder builder(fbb);
  builder.add_mainDiagnosisCode(mainCode);
  builder.add_detailedDiagnosisCode(detailedCode);
  builder.add_dynamicDescription(dyn);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(result, &value);
}

void NodeBase::onCreate(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onRemove(const std::string&, const Callback& cb) { unsupported(cb); }
void NodeBase::onBrowse(const std::string&, const Callback& cb) { unsupported(cb); }
void NodeBase::onRead(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onWrite(const std::string&, const dl::Variant*, const Callback& cb) { unsupported(cb); }
void NodeBase::onMetadata(const std::string&, const Callback& cb) { unsupported(cb); }
const MotionSysIfT* NodeBase::getMotionSysIF() const { return m_mgr.getMotionSysIF(); }

void NodeSignalsFolder::onMetadata(const std::string&, const Callback& cb) {
  metadata(cb, dl::NodeClass_Folder, false, "Synchronization of Motion Objects signals", nullptr);
}

void NodeSignal::onMetadata(const std::string&, const Callback& cb) {
  metadata(cb, dl::NodeClass_Variable, true, "Synchronization of Motion Objects signal", BOOL8);
}

dl::DlResult NodeSignal::getSignalId(const std::string& address, std::uint32_t& id) {
  id = 0;
  if (address.empty() || address.find(signalsNodeUri) == std::string::npos ||
      address.size() <= signalsNodeUri.size()) {
    return dl::DL_INVALID_ADDRESS;
  }
  const std::string rest = address.substr(signalsNodeUri.size());
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return dl::DL_INVALID_ADDRESS;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return dl::DL_INVALID_ADDRESS;
  }
  id = static_cast<std::uint32_t>(value);
  return dl::DL_OK;
}

void NodeSignal::onBrowse(const std::string&, const Callback& cb) {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < rt_data::RtSignals::getInstance().getNrOfSignals(); ++i) {
      char text[16];
      std::snprintf(text, sizeof(text), "%02u", i);
      out.emplace_back(text);
    }
    return out;
  }();
  dl::Variant value;
  value.setValue(ids);
  cb(dl::DL_OK, &value);
}

void NodeSignal::onRead(const std::string& address, const dl::Variant*, const Callback& cb) {
  std::uint32_t id = 0;
  const dl::DlResult r = getSignalId(address, id);
  if (r != dl::DlResult(dl::DL_OK)) {
    sendDlErrorResponse(cb, r, MAIN, DETAIL_INPUT, "Can not get signalId: " + address);
    return;
  }
  auto get = entry<GetFn>(getMotionSysIF(), 51);
  if (get == nullptr) {
    sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INTERNAL, "motionSysIF.getSignal==nullptr");
    return;
  }
  bool isSet = false;
  const MotionResult m = get(nullptr, id, isSet);
  if (static_cast<std::int32_t>(m) < 0) {
    sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, m == SOMO_INVALID ? DETAIL_INPUT : DETAIL_INTERNAL,
                        "Can not get signalId: " + address);
    return;
  }
  dl::Variant value;
  value.setValue(isSet);
  cb(dl::DL_OK, &value);
}

void NodeSignal::onWrite(const std::string& address, const dl::Variant* data, const Callback& cb) {
  if (data == nullptr) {
    sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INPUT, "Invalid data");
    return;
  }
  if (data->getType() != dl::VariantType::BOOL8 || data->getData() == nullptr) {
    sendDlErrorResponse(cb, dl::DL_TYPE_MISMATCH, MAIN, DETAIL_INPUT, "no data provided, expected boolean");
    return;
  }
  std::uint32_t id = 0;
  const dl::DlResult r = getSignalId(address, id);
  if (r != dl::DlResult(dl::DL_OK)) {
    sendDlErrorResponse(cb, r, MAIN, DETAIL_INPUT, "Can not get signalId: " + address);
    return;
  }
  const bool set = *static_cast<const std::uint8_t*>(data->getData()) != 0;
  auto fn = entry<SetFn>(getMotionSysIF(), set ? 50 : 49);
  if (fn == nullptr) {
    sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, DETAIL_INTERNAL,
                        set ? "motionSysIF.setSignal==nullptr" : "motionSysIF.resetSignal==nullptr");
    return;
  }
  const MotionResult m = fn(nullptr, id);
  if (static_cast<std::int32_t>(m) < 0) {
    sendDlErrorResponse(cb, dl::DL_INVALID_HANDLE, MAIN, m == SOMO_INVALID ? DETAIL_INPUT : DETAIL_INTERNAL,
                        std::string("Can not ") + (set ? "set" : "reset") + " signalId: " + address);
    return;
  }
  cb(dl::DL_OK, nullptr);
}

ProviderMgr::ProviderMgr(const MotionSysIfT& sys, dl::IDataLayerFactory& factory)
    : m_sys(sys), m_factory(factory), m_folder(*this), m_signal(*this) {}

ProviderMgr::~ProviderMgr() { stop(); }

bool ProviderMgr::run() {
  stop();
  m_provider = m_factory.createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) return false;
  const std::string folder = std::string(somoBaseNodeUri) + "/signals";
  if (m_provider->registerNode(folder, &m_folder).isFailed() ||
      m_provider->registerNode(signalsNodeUri + "*", &m_signal).isFailed()) {
    return false;
  }
  return m_provider->start().isSuccess();
}

void ProviderMgr::stop() {
  if (m_provider != nullptr) {
    m_provider->stop();
    delete m_provider;
    m_provider = nullptr;
  }
}

}  // namespace motion::somo
