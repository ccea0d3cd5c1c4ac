/*
 * Serves the recorded slices of a signal: browse lists the slice times and read returns one slice
 * as a flatbuffer. Both go through signalAddress, which checks the handles, splits the address and
 * finds the instance, and which has already answered when it returns false. The static encoders
 * build a slice bottom up, from time and value to the value table and then the slice;
 * NodeScopesRecChannels uses them as well.
 */
#include "provider/nodes/scopes/node_common.h"

#include <cmath>

namespace comm::osci {

namespace {
// Subnormal values go out as 0; NaN and the infinities stay.
template <typename T>
T flushSubnormal(T value) {
  // Float 1e-40 lies below the smallest normal float, about 1.18e-38, and becomes 0, while the
  // same number as a double is normal and stays. A negative subnormal also becomes plain 0,
  // without its sign.
  return std::fpclassify(value) == FP_SUBNORMAL ? T{0} : value;
}
}  // namespace

NodeScopesRecSlice::NodeScopesRecSlice(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"signal slice", "url", "rec_slice.bfbs", dl::NodeClass_Variable, ProviderHelper::READ};
}

flatbuffers::Offset<fbtypes::RecValue> NodeScopesRecSlice::generateFlatbufferRecValue(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciRecValFb& record) {
  const Variant& v = record.recValue;
  // The time table is built before the value table is opened, as FlatBuffers tables cannot be
  // nested while under construction.
  const auto time = NodeScopesTime::generateFlatbufferData(builder, record.timestamp);
  flatbuffers::Offset<void> value;
  // Real field offsets in a FlatBuffers vtable start at 4, so 0 can stand for a value that was not
  // encoded.
  flatbuffers::voffset_t field = 0;
  // Each type gets a small table of its own, and Union() drops its type so that one variable can
  // hold any of them. As the field refers to a table, an INT32 of 0 is still present in the result
  // and differs from no value. Offset and field must be set as a pair that matches the type, or
  // readers would interpret the table wrongly.
  switch (v.getType()) {
    case dl::VariantType::BOOL8: value = fbtypes::CreateBool8(builder, v.getBool8()).Union(); field = fbtypes::RecValue::VT_VALUEBOOL8; break;
    case dl::VariantType::INT8: value = fbtypes::CreateInt8(builder, v.getInt8()).Union(); field = fbtypes::RecValue::VT_VALUEINT8; break;
    case dl::VariantType::UINT8: value = fbtypes::CreateUInt8(builder, v.getUint8()).Union(); field = fbtypes::RecValue::VT_VALUEUINT8; break;
    case dl::VariantType::INT16: value = fbtypes::CreateInt16(builder, v.getInt16()).Union(); field = fbtypes::RecValue::VT_VALUEINT16; break;
    case dl::VariantType::UINT16: value = fbtypes::CreateUInt16(builder, v.getUint16()).Union(); field = fbtypes::RecValue::VT_VALUEUINT16; break;
    case dl::VariantType::INT32: value = fbtypes::CreateInt32(builder, v.getInt32()).Union(); field = fbtypes::RecValue::VT_VALUEINT32; break;
    case dl::VariantType::UINT32: value = fbtypes::CreateUInt32(builder, v.getUint32()).Union(); field = fbtypes::RecValue::VT_VALUEUINT32; break;
    case dl::VariantType::INT64: value = fbtypes::CreateInt64(builder, v.getInt64()).Union(); field = fbtypes::RecValue::VT_VALUEINT64; break;
    case dl::VariantType::UINT64: value = fbtypes::CreateUInt64(builder, v.getUint64()).Union(); field = fbtypes::RecValue::VT_VALUEUINT64; break;
    case dl::VariantType::FLOAT32: value = fbtypes::CreateFloat32(builder, flushSubnormal(v.getFloat32())).Union(); field = fbtypes::RecValue::VT_VALUEFLOAT32; break;
    case dl::VariantType::FLOAT64: value = fbtypes::CreateFloat64(builder, flushSubnormal(v.getFloat64())).Union(); field = fbtypes::RecValue::VT_VALUEFLOAT64; break;
    case dl::VariantType::STRING: {
      // A null string is sent as an empty one, because CreateString needs a valid pointer.
      const auto text = builder.CreateString(v.getString() != nullptr ? v.getString() : "");
      value = fbtypes::CreateString(builder, text).Union();
      field = fbtypes::RecValue::VT_VALUESTRING;
      break;
    }
    // Types without a case, such as arrays, are no error: the entry goes out with its time alone.
    default: break;
  }
  // The table is written by hand since the field is known only at run time. At most one value
  // field is set, and nothing else may be built until EndTable.
  const auto start = builder.StartTable();
  if (field != 0) builder.AddOffset(field, value);
  builder.AddOffset(fbtypes::RecValue::VT_TIME, time);
  return flatbuffers::Offset<fbtypes::RecValue>(builder.EndTable(start));
}

flatbuffers::Offset<fbtypes::RecSlice> NodeScopesRecSlice::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciRecSliceFb& record) {
  std::vector<flatbuffers::Offset<fbtypes::RecValue>> values;
  values.reserve(record.values.size());
  // Values keep their order from the record, and an empty record gives an empty vector, not a
  // missing one.
  for (const auto& value : record.values) values.push_back(generateFlatbufferRecValue(builder, value));
  return fbtypes::CreateRecSlice(builder, builder.CreateVector(values));
}

namespace {

// With a slice asked for, the signal ends at its first slash and the slice
// is the address's last segment.
bool signalAddress(NodeScopesBase& node, ProviderMgr* mgr, const std::string& address, const ResponseCallback& callback,
                   std::string& name, std::string& signal, std::shared_ptr<IOsciInstance>& instance,
                   std::string* slice = nullptr) {
  if (mgr == nullptr) {
    sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The oscilloscope provider manager handle is NULL");
    return false;
  }
  if (!node.getOsciInstMngIf()) {
    sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The oscilloscope instance manager handle is NULL");
    return false;
  }
  if (!ProviderHelper::getScopeNameFromAddress(address, name)) {
    sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_NO_INSTANCE, "instance not found in address");
    return false;
  }
  if (!ProviderHelper::getSignalNameFromAddress(address, name, signal)) {
    sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "signal name not found in address");
    return false;
  }
  // Only a read passes a slice pointer; browse leaves it null and uses the signal name as the
  // lookup returned it.
  if (slice != nullptr) {
    if (!ProviderHelper::getLastSubNodeOfAddress(address, *slice)) {
      sendError(callback, dl::DL_INVALID_ADDRESS, DIAG_FAILED, "no timestamp name in address");
      return false;
    }
    // If the lookup returned "motor/1000", the slash is at 5 and the signal is cut to "motor",
    // while the slice is "1000". A signal without a slash stays whole.
    const size_t slash = signal.find('/');
    if (slash != std::string::npos) signal.resize(slash);
  }
  // Looked up last, so address errors are reported ahead of an unknown instance. The shared
  // pointer handed out keeps the instance alive while the caller works with it.
  instance = node.getOsciInstanceIf(name);
  if (!instance) {
    sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_INSTANCE, nameText(name, ": not found "));
    return false;
  }
  return true;
}

}  // namespace

void NodeScopesRecSlice::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string name, signal;
  std::shared_ptr<IOsciInstance> instance;
  if (!signalAddress(*this, m_providerMgr, address, callback, name, signal, instance)) return;
  std::vector<std::string> times;
  // The list starts empty, so if nothing is added the client gets an empty list with DL_OK.
  instance->getChanTimesIf(signal, times);
  Variant value;
  value.setValue(times);
  callback(dl::DL_OK, &value);
}

void NodeScopesRecSlice::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name, signal, slice;
  std::shared_ptr<IOsciInstance> instance;
  if (!signalAddress(*this, m_providerMgr, address, callback, name, signal, instance, &slice)) return;
  fbtypes::osciRecSliceFb record;
  // The slice is passed on as the text from the address, without a format check here; a failure is
  // answered with instance, signal and slice in the text.
  if (instance->getChanSlicebyTime(signal, slice, record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_FAILED,
                     std::string(name).append("/signal/").append(signal).append("/").append(slice).append(
                         ": get slice failed!"));
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesRecSlice::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/instances/rec-values/signals/slices", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci
