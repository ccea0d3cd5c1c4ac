#include "mem.h"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <limits>
#include <vector>

#include "app_memory_area_access_generated.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using plc::system::PlcStatus;
namespace fbs = plc::cmp::datalayer::fbs;

Mem::Mem(comm::datalayer::IProvider* provider, std::string path, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      m_appName(lastPathPart(path)),
      m_address(path + "/" + m_dlNamespace),
      m_addressLength(m_address.size()) {
  // A failed registration is not traced; it shows in the status, which the
  // creator of the root node reads.
  m_status = registerAddresses({m_address}, false);
}

Mem::~Mem() { unregisterAddresses({m_address}, false); }

void Mem::onBrowse(const std::string& address, const ResponseCallback& callback) {
  const comm::datalayer::v2_9_11::Address parsed(address);
  if (parsed.m_normalized == m_address + "/") {
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void Mem::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}

void Mem::onRemove(const std::string& address, const ResponseCallback& callback) { refuse(address, callback); }

void Mem::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

bool Mem::checkRequest(const std::string& address, const Variant* data, bool write,
                       const ResponseCallback& callback) const {
  if (address.size() < m_addressLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return false;
  }
  const comm::datalayer::v2_9_11::Address parsed(address);
  if (parsed.m_segments.empty() || parsed.m_segments.back() != m_dlNamespace) {
    refuse(address, callback);
    return false;
  }
  if (data == nullptr) {
    if (write) {
      PLC_NODES_TRACE_WARNING("Invalid data");
    } else {
      PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    }
    callback(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return false;
  }
  bool valid = data->getType() == comm::datalayer::VariantType::FLATBUFFERS && data->getData() != nullptr;
  if (valid) {
    flatbuffers::Verifier::Options options;
    options.max_depth = 64;
    options.max_tables = 1000000;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize(), options);
    valid = verifier.VerifyBuffer<fbs::AppMemoryAreaAccess>(nullptr) &&
            flatbuffers::GetRoot<fbs::AppMemoryAreaAccess>(data->getData())->data() != nullptr;
  }
  if (!valid) {
    PLC_NODES_TRACE_WARNING("Type mismatch");
    callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
    return false;
  }
  return true;
}

namespace {

// Area of the request: false for a value outside the enumeration.
bool selectArea(const fbs::AppMemoryAreaAccess* request, fbs::Area& area, AppMemoryArea& selector) {
  area = request->area() != nullptr ? request->area()->area() : fbs::Area_Memory;
  switch (area) {
    case fbs::Area_Memory:
      selector = 2;
      return true;
    case fbs::Area_Input:
      selector = 0;
      return true;
    case fbs::Area_Output:
      selector = 1;
      return true;
    default:
      return false;
  }
}

// Width of one element of a union member; 0 for bits.
size_t widthOf(fbs::Value type) {
  switch (type) {
    case fbs::Value_Int8_t:
    case fbs::Value_Uint8_t:
    case fbs::Value_ArrayInt8_t:
    case fbs::Value_ArrayUint8_t:
      return 1;
    case fbs::Value_Int16_t:
    case fbs::Value_Uint16_t:
    case fbs::Value_ArrayInt16_t:
    case fbs::Value_ArrayUint16_t:
      return 2;
    case fbs::Value_Int32_t:
    case fbs::Value_Uint32_t:
    case fbs::Value_Float32_t:
    case fbs::Value_ArrayInt32_t:
    case fbs::Value_ArrayUint32_t:
    case fbs::Value_ArrayFloat32_t:
      return 4;
    case fbs::Value_Int64_t:
    case fbs::Value_Uint64_t:
    case fbs::Value_Float64_t:
    case fbs::Value_ArrayInt64_t:
    case fbs::Value_ArrayUint64_t:
    case fbs::Value_ArrayFloat64_t:
      return 8;
    default:
      return 0;
  }
}

bool isScalar(fbs::Value type) { return type >= fbs::Value_Bool_t && type <= fbs::Value_Float64_t && type != fbs::Value_ArrayBool_t; }

// Copies `size` bytes; an aligned value of 2, 4 or 8 bytes moves in one
// access so that a PLC task never sees half of it.
void copyBytes(uint8_t* to, const uint8_t* from, uint64_t size) {
  auto aligned = [&](size_t w) {
    return size == w && reinterpret_cast<uintptr_t>(to) % w == 0 && reinterpret_cast<uintptr_t>(from) % w == 0;
  };
  if (aligned(8)) {
    __atomic_store_n(reinterpret_cast<uint64_t*>(to), __atomic_load_n(reinterpret_cast<const uint64_t*>(from), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  } else if (aligned(4)) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(to), __atomic_load_n(reinterpret_cast<const uint32_t*>(from), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  } else if (aligned(2)) {
    __atomic_store_n(reinterpret_cast<uint16_t*>(to), __atomic_load_n(reinterpret_cast<const uint16_t*>(from), __ATOMIC_RELAXED), __ATOMIC_RELAXED);
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace

PlcStatus Mem::transfer(const std::string& application, const AppMemoryArea& area, uint64_t offset, uint64_t size,
                        bool bits, bool set, const std::function<uint8_t*()>& data) {
  if (size == 0) {
    PLC_NODES_TRACE_ERROR("Invalid number of elements (nil). Expected at least one element");
    return plc::system::PLC_E_ERROR;
  }
  std::vector<std::string> names;
  if (!application.empty() && application != m_rootWord) {
    names.push_back(application);
  } else {
    (void)CmpDataLayer::instance().getNamesOfApplications(names);
  }
  if (names.empty()) {
    PLC_NODES_TRACE_WARNING("Invalid argument. 'application' is empty");
    return plc::system::PLC_E_ERROR;
  }
  uint8_t* segment = nullptr;
  uint64_t length = 0;
  const uint32_t r = CmpDataLayer::instance().appGetMemorySegmentInfo(names.front(), area, &segment, length);
  if (r != 0 || segment == nullptr || reinterpret_cast<uintptr_t>(segment) == ~uintptr_t{0} || length == 0) {
    PLC_NODES_TRACE_ERROR("Error on retrieving memory segment information of application '%s' ('%s')",
                          names.front().c_str(), plc::system::rtsResultToString(r));
    return plc::system::PLC_E_ERROR;
  }
  if (bits) {
    const uint64_t count = length * 8;
    if (offset > count || size > count - offset) {
      PLC_NODES_TRACE_ERROR(
          "Requested bit offset '%d' and number of bits '%d' calculation doesn't fit to area size '%d' of application "
          "'%s'",
          static_cast<int>(offset), static_cast<int>(size), static_cast<int>(length), names.front().c_str());
      return plc::system::PLC_E_ERROR;
    }
    uint8_t* bytes = data();
    if (bytes == nullptr) return plc::system::PLC_E_ERROR;
    for (uint64_t i = 0; i < size; ++i) {
      const uint64_t bit = offset + i;
      uint8_t* byte = segment + bit / 8;
      const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
      if (set) {
        if (bytes[i] != 0) {
          __atomic_fetch_or(byte, mask, __ATOMIC_RELAXED);
        } else {
          __atomic_fetch_and(byte, static_cast<uint8_t>(~mask), __ATOMIC_RELAXED);
        }
      } else {
        bytes[i] = (__atomic_load_n(byte, __ATOMIC_RELAXED) & mask) != 0 ? 1 : 0;
      }
    }
    return plc::system::PLC_S_OK;
  }
  if (offset > length || size > length - offset) {
    PLC_NODES_TRACE_ERROR(
        "Requested byte offset '%d' and number of bytes '%d' calculation doesn't fit to area size '%d' of "
        "application '%s'",
        static_cast<int>(offset), static_cast<int>(size), static_cast<int>(length), names.front().c_str());
    return plc::system::PLC_E_ERROR;
  }
  uint8_t* bytes = data();
  if (bytes == nullptr) return plc::system::PLC_E_ERROR;
  if (set) {
    copyBytes(segment + offset, bytes, size);
  } else {
    copyBytes(bytes, segment + offset, size);
  }
  return plc::system::PLC_S_OK;
}

template <typename T>
PlcStatus Mem::setOrGetValueOfMemoryArea(const std::string& application, const AppMemoryArea& area, uint64_t offset,
                                         uint64_t size, T* data, bool set) {
  return transfer(application, area, offset, size, std::is_same_v<T, bool>, set,
                  [data] { return reinterpret_cast<uint8_t*>(data); });
}

#define PLC_NODES_MEM_TRANSFER(T)                                                                              \
  template PlcStatus Mem::setOrGetValueOfMemoryArea<T>(const std::string&, const AppMemoryArea&, uint64_t, uint64_t, \
                                                       T*, bool);
PLC_NODES_MEM_TRANSFER(bool)
PLC_NODES_MEM_TRANSFER(unsigned char)
PLC_NODES_MEM_TRANSFER(unsigned short)
PLC_NODES_MEM_TRANSFER(unsigned int)
PLC_NODES_MEM_TRANSFER(unsigned long)
PLC_NODES_MEM_TRANSFER(signed char)
PLC_NODES_MEM_TRANSFER(short)
PLC_NODES_MEM_TRANSFER(int)
PLC_NODES_MEM_TRANSFER(long)
PLC_NODES_MEM_TRANSFER(float)
PLC_NODES_MEM_TRANSFER(double)
#undef PLC_NODES_MEM_TRANSFER

namespace {

template <typename Table, typename T>
flatbuffers::Offset<void> scalarReply(flatbuffers::FlatBufferBuilder& b, T value) {
  typename Table::Builder t(b);
  t.add_value(value);
  return t.Finish().Union();
}

template <typename Table, typename T>
flatbuffers::Offset<void> vectorReply(flatbuffers::FlatBufferBuilder& b, const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size() / sizeof(T);
  std::vector<T> values(n);
  if (n != 0) std::memcpy(values.data(), bytes.data(), n * sizeof(T));
  const auto v = b.CreateVector(values);
  typename Table::Builder t(b);
  t.add_value(v);
  return t.Finish().Union();
}

}  // namespace

void Mem::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!checkRequest(address, data, false, callback)) return;
  const auto* request = flatbuffers::GetRoot<fbs::AppMemoryAreaAccess>(data->getData());
  fbs::Area area = fbs::Area_Memory;
  AppMemoryArea selector = 2;
  if (!selectArea(request, area, selector)) {
    PLC_NODES_TRACE_ERROR("No valid MemoryArea");
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  const uint64_t offset = request->offset();
  const uint64_t size = request->size();
  const fbs::Value type = request->data_type();
  PlcStatus status = plc::system::PLC_S_OK;
  const size_t width = widthOf(type);
  std::vector<uint8_t> buffer;
  if (type == fbs::Value_NONE || type > fbs::Value_MAX) {
    status = plc::system::PLC_E_TYPE_MISMATCH;
  } else if (type == fbs::Value_Bool_t || type == fbs::Value_ArrayBool_t) {
    if (type == fbs::Value_Bool_t && size > 1) {
      callback(comm::datalayer::DL_SIZE_MISMATCH, nullptr);
      return;
    }
    status = transfer(m_appName, selector, offset, size, true, false, [&] {
      buffer.assign(size, 0);
      return buffer.data();
    });
  } else {
    // Bytes for wider members too: a whole number of elements, at most one
    // for a scalar.
    if (isScalar(type) ? size > width : size % width != 0) {
      callback(comm::datalayer::DL_SIZE_MISMATCH, nullptr);
      return;
    }
    // The buffer is taken only for a request the area holds.
    status = transfer(m_appName, selector, offset, size, false, false, [&] {
      buffer.assign(isScalar(type) ? width : size, 0);
      return buffer.data();
    });
  }
  if (status != plc::system::PLC_S_OK) {
    PLC_NODES_TRACE_ERROR("Read failed with status '%s'", plc::system::getPlcStatusAsString(status).c_str());
    callback(convertPlcStatusDlResult(status), nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder b;
  auto scalar = [&](auto tag) {
    using T = decltype(tag);
    T v{};
    std::memcpy(&v, buffer.data(), std::min(sizeof(T), buffer.size()));
    return v;
  };
  flatbuffers::Offset<void> value;
  switch (type) {
    case fbs::Value_Bool_t: value = scalarReply<fbs::Bool_t>(b, buffer[0] != 0); break;
    case fbs::Value_ArrayBool_t: value = vectorReply<fbs::ArrayBool_t, uint8_t>(b, buffer); break;
    case fbs::Value_Int8_t: value = scalarReply<fbs::Int8_t>(b, scalar(int8_t{})); break;
    case fbs::Value_Int16_t: value = scalarReply<fbs::Int16_t>(b, scalar(int16_t{})); break;
    case fbs::Value_Int32_t: value = scalarReply<fbs::Int32_t>(b, scalar(int32_t{})); break;
    case fbs::Value_Int64_t: value = scalarReply<fbs::Int64_t>(b, scalar(int64_t{})); break;
    case fbs::Value_Uint8_t: value = scalarReply<fbs::Uint8_t>(b, scalar(uint8_t{})); break;
    case fbs::Value_Uint16_t: value = scalarReply<fbs::Uint16_t>(b, scalar(uint16_t{})); break;
    case fbs::Value_Uint32_t: value = scalarReply<fbs::Uint32_t>(b, scalar(uint32_t{})); break;
    case fbs::Value_Uint64_t: value = scalarReply<fbs::Uint64_t>(b, scalar(uint64_t{})); break;
    case fbs::Value_Float32_t: value = scalarReply<fbs::Float32_t>(b, scalar(float{})); break;
    case fbs::Value_Float64_t: value = scalarReply<fbs::Float64_t>(b, scalar(double{})); break;
    case fbs::Value_ArrayInt8_t: value = vectorReply<fbs::ArrayInt8_t, int8_t>(b, buffer); break;
    case fbs::Value_ArrayInt16_t: value = vectorReply<fbs::ArrayInt16_t, int16_t>(b, buffer); break;
    case fbs::Value_ArrayInt32_t: value = vectorReply<fbs::ArrayInt32_t, int32_t>(b, buffer); break;
    case fbs::Value_ArrayUint64_t: value = vectorReply<fbs::ArrayUint64_t, uint64_t>(b, buffer); break;
    case fbs::Value_ArrayUint8_t: value = vectorReply<fbs::ArrayUint8_t, uint8_t>(b, buffer); break;
    case fbs::Value_ArrayUint16_t: value = vectorReply<fbs::ArrayUint16_t, uint16_t>(b, buffer); break;
    case fbs::Value_ArrayUint32_t: value = vectorReply<fbs::ArrayUint32_t, uint32_t>(b, buffer); break;
    case fbs::Value_ArrayInt64_t: value = vectorReply<fbs::ArrayInt64_t, int64_t>(b, buffer); break;
    case fbs::Value_ArrayFloat32_t: value = vectorReply<fbs::ArrayFloat32_t, float>(b, buffer); break;
    case fbs::Value_ArrayFloat64_t: value = vectorReply<fbs::ArrayFloat64_t, double>(b, buffer); break;
    default: break;
  }
  const auto areaTable = fbs::CreateAppMemoryArea(b, area);
  fbs::AppMemoryAreaAccessBuilder reply(b);
  reply.add_area(areaTable);
  reply.add_offset(offset);
  reply.add_size(size);
  reply.add_data_type(type);
  reply.add_data(value);
  b.Finish(reply.Finish());
  Variant out;
  out.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
  callback(comm::datalayer::DL_OK, &out);
}

namespace {

// The request's value as bytes: the scalar in its width, a vector's data.
template <typename Table>
void scalarBytes(const fbs::AppMemoryAreaAccess* r, std::vector<uint8_t>& out) {
  const auto* t = static_cast<const Table*>(r->data());
  auto v = t->value();
  out.resize(sizeof(v));
  std::memcpy(out.data(), &v, sizeof(v));
}

template <typename Table>
void vectorBytes(const fbs::AppMemoryAreaAccess* r, std::vector<uint8_t>& out) {
  const auto* t = static_cast<const Table*>(r->data());
  if (t->value() == nullptr) return;
  const auto* v = t->value();
  out.resize(v->size() * sizeof(typename std::remove_pointer_t<decltype(v)>::return_type));
  if (!out.empty()) std::memcpy(out.data(), v->Data(), out.size());
}

}  // namespace

void Mem::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!checkRequest(address, data, true, callback)) return;
  const auto* request = flatbuffers::GetRoot<fbs::AppMemoryAreaAccess>(data->getData());
  fbs::Area area = fbs::Area_Memory;
  AppMemoryArea selector = 2;
  if (!selectArea(request, area, selector)) {
    PLC_NODES_TRACE_WARNING("Invalid memory area");
    callback(comm::datalayer::DL_INVALID_VALUE, nullptr);
    return;
  }
  const uint64_t offset = request->offset();
  const uint64_t size = request->size();
  const fbs::Value type = request->data_type();
  std::vector<uint8_t> bytes;
  switch (type) {
    case fbs::Value_Bool_t: bytes.assign(1, static_cast<const fbs::Bool_t*>(request->data())->value() ? 1 : 0); break;
    case fbs::Value_ArrayBool_t: vectorBytes<fbs::ArrayBool_t>(request, bytes); break;
    case fbs::Value_Int8_t: scalarBytes<fbs::Int8_t>(request, bytes); break;
    case fbs::Value_Int16_t: scalarBytes<fbs::Int16_t>(request, bytes); break;
    case fbs::Value_Int32_t: scalarBytes<fbs::Int32_t>(request, bytes); break;
    case fbs::Value_Int64_t: scalarBytes<fbs::Int64_t>(request, bytes); break;
    case fbs::Value_Uint8_t: scalarBytes<fbs::Uint8_t>(request, bytes); break;
    case fbs::Value_Uint16_t: scalarBytes<fbs::Uint16_t>(request, bytes); break;
    case fbs::Value_Uint32_t: scalarBytes<fbs::Uint32_t>(request, bytes); break;
    case fbs::Value_Uint64_t: scalarBytes<fbs::Uint64_t>(request, bytes); break;
    case fbs::Value_Float32_t: scalarBytes<fbs::Float32_t>(request, bytes); break;
    case fbs::Value_Float64_t: scalarBytes<fbs::Float64_t>(request, bytes); break;
    case fbs::Value_ArrayInt8_t: vectorBytes<fbs::ArrayInt8_t>(request, bytes); break;
    case fbs::Value_ArrayInt16_t: vectorBytes<fbs::ArrayInt16_t>(request, bytes); break;
    case fbs::Value_ArrayInt32_t: vectorBytes<fbs::ArrayInt32_t>(request, bytes); break;
    case fbs::Value_ArrayUint64_t: vectorBytes<fbs::ArrayUint64_t>(request, bytes); break;
    case fbs::Value_ArrayUint8_t: vectorBytes<fbs::ArrayUint8_t>(request, bytes); break;
    case fbs::Value_ArrayUint16_t: vectorBytes<fbs::ArrayUint16_t>(request, bytes); break;
    case fbs::Value_ArrayUint32_t: vectorBytes<fbs::ArrayUint32_t>(request, bytes); break;
    case fbs::Value_ArrayInt64_t: vectorBytes<fbs::ArrayInt64_t>(request, bytes); break;
    case fbs::Value_ArrayFloat32_t: vectorBytes<fbs::ArrayFloat32_t>(request, bytes); break;
    case fbs::Value_ArrayFloat64_t: vectorBytes<fbs::ArrayFloat64_t>(request, bytes); break;
    default: break;
  }
  PlcStatus status = plc::system::PLC_S_OK;
  if (type == fbs::Value_NONE || type > fbs::Value_MAX) {
    status = plc::system::PLC_E_TYPE_MISMATCH;
  } else {
    const size_t width = widthOf(type);
    // Never more than the value holds, a whole number of elements.
    const bool fits = size <= bytes.size() && (width == 0 || isScalar(type) || size % width == 0);
    if (!fits) {
      callback(comm::datalayer::DL_SIZE_MISMATCH, nullptr);
      return;
    }
    status = transfer(m_appName, selector, offset, size, width == 0, true, [&] { return bytes.data(); });
  }
  if (status != plc::system::PLC_S_OK) {
    PLC_NODES_TRACE_WARNING("Write failed with status '%s'", plc::system::getPlcStatusAsString(status).c_str());
    callback(convertPlcStatusDlResult(status), nullptr);
    return;
  }
  callback(comm::datalayer::DL_OK, nullptr);
}

}  // namespace plc::cmp::datalayer
