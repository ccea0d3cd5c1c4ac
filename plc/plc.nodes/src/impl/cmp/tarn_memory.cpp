// The real-time memory blocks dl_memowner and dl_memuser: one memory per
// instance, each method one operation of the data layer's memories.
#include <memory>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "tarn_datalayer.h"
#include "tarn_externals.h"

namespace plc::cmp::datalayer {
namespace {

using comm::datalayer::IMemoryOwner;
using comm::datalayer::IMemoryUser;
using comm::datalayer::MemoryType;

// A heap cell around the shared pointer. The PLC's instance record can then carry one raw pointer,
// while the C++ reference count stays outside memory that the PLC lays out.
template <typename M>
struct MemoryHolder {
  std::shared_ptr<M> memory;
};

// Instance record whose layout the PLC fixes. The handle either carries the all-bits-set mark or
// owns a MemoryHolder; release and held also treat null as no memory.
template <typename M>
struct MemoryInstance {
  void* pVfTable;
  MemoryHolder<M>* handle;  // all bits set: no memory
};
// Two pointers of 8 bytes each, so this holds for 64-bit targets only.
static_assert(sizeof(MemoryInstance<IMemoryOwner>) == 16);

// The mark is a value to compare with and must not be dereferenced. Null cannot stand in for it,
// as creating and opening accept this exact value only.
template <typename M>
MemoryHolder<M>* noMemory() {
  return reinterpret_cast<MemoryHolder<M>*>(~uintptr_t{0});
}

// The records below are overlaid on the caller's argument memory, so the order and width of their
// fields are a binary contract, with the instance pointer first.
template <typename M>
struct InstanceParams {
  MemoryInstance<M>* instance;
};
template <typename M>
struct CreateParams {
  MemoryInstance<M>* instance;
  const char* address;
  uint32_t size;
  int16_t type;
  uint32_t ret;
};
// The 2-byte type ends at 22, and two bytes of padding bring ret to its 4-byte boundary at 24.
static_assert(offsetof(CreateParams<IMemoryOwner>, size) == 16 && offsetof(CreateParams<IMemoryOwner>, type) == 20 &&
              offsetof(CreateParams<IMemoryOwner>, ret) == 24);
template <typename M>
struct OpenParams {
  MemoryInstance<M>* instance;
  const char* address;
  uint32_t ret;
};
template <typename M>
struct ReturnParams {
  MemoryInstance<M>* instance;
  uint32_t ret;
};
template <typename M>
struct SizeParams {
  MemoryInstance<M>* instance;
  uint32_t ret;
  uint32_t size;
};
// ret takes bytes 8 to 11, so the 4-byte output follows without padding.
static_assert(offsetof(SizeParams<IMemoryOwner>, size) == 12);
template <typename M>
struct TypeParams {
  MemoryInstance<M>* instance;
  uint32_t ret;
  int16_t type;
};
static_assert(offsetof(TypeParams<IMemoryOwner>, type) == 12);
template <typename M>
struct AccessParams {
  MemoryInstance<M>* instance;
  uint32_t revision;
  uint32_t ret;
  uint8_t* data;
};
// revision is an input and comes before ret. Together they fill 8 bytes, which leaves the pointer
// aligned at 16.
static_assert(offsetof(AccessParams<IMemoryOwner>, ret) == 12 && offsetof(AccessParams<IMemoryOwner>, data) == 16);
template <typename M>
struct MapParams {
  MemoryInstance<M>* instance;
  tagdl_nodevalue_struct* map;
  uint32_t ret;
};
static_assert(offsetof(MapParams<IMemoryOwner>, ret) == 16);

// The acquire load makes whatever was written before a matching release store visible along with
// the pointer. It may return null, so each caller tests it.
comm::datalayer::IDataLayerFactory4* factory() {
  return CmpDataLayer::instance().m_dataLayerFactory.load(std::memory_order_acquire);
}

// Overwrites the handle without looking at it, because a new instance's memory holds no meaningful
// value yet. Run on an instance that still holds a memory, it would lose the only pointer to the
// holder.
template <typename M>
void fbInit(void* pParams) {
  auto* p = static_cast<InstanceParams<M>*>(pParams);
  if (p != nullptr && p->instance != nullptr) p->instance->handle = noMemory<M>();
}

// Without a factory it returns before touching the handle, so the memory stays held and the call
// can be repeated later. An instance that holds nothing answers DL_TOO_MANY_OPERATIONS.
uint32_t release(MemoryInstance<IMemoryOwner>* instance) {
  auto* f = factory();
  if (f == nullptr) return DL_RESOURCE_UNAVAILABLE;
  if (instance == nullptr || instance->handle == noMemory<IMemoryOwner>() || instance->handle == nullptr)
    return DL_TOO_MANY_OPERATIONS;
  // From here the holder is freed on every return path. The handle is cleared before the factory
  // is called, so the instance is free for a new memory even if the deletion reports an error, and
  // a second call cannot reach the same holder.
  std::unique_ptr<MemoryHolder<IMemoryOwner>> holder(instance->handle);
  instance->handle = noMemory<IMemoryOwner>();
  if (!holder->memory) return DL_INVALID_HANDLE;
  const DlResult result = f->deleteMemorySync(holder->memory);
  holder->memory.reset();
  return static_cast<uint32_t>(result);
}

// The same sequence for the user side, which closes its memory instead of deleting it. Overloading
// on the instance type lets fbExit call either one from a single template.
uint32_t release(MemoryInstance<IMemoryUser>* instance) {
  auto* f = factory();
  if (f == nullptr) return DL_RESOURCE_UNAVAILABLE;
  if (instance == nullptr || instance->handle == noMemory<IMemoryUser>() || instance->handle == nullptr)
    return DL_TOO_MANY_OPERATIONS;
  std::unique_ptr<MemoryHolder<IMemoryUser>> holder(instance->handle);
  instance->handle = noMemory<IMemoryUser>();
  if (!holder->memory) return DL_INVALID_HANDLE;
  const DlResult result = f->closeMemory(holder->memory);
  holder->memory.reset();
  return static_cast<uint32_t>(result);
}

// InstanceParams has no return field, so the result of release is dropped. An instance without
// memory skips the call.
template <typename M>
void fbExit(void* pParams) {
  auto* p = static_cast<InstanceParams<M>*>(pParams);
  if (p == nullptr || p->instance == nullptr) return;
  if (p->instance->handle != noMemory<M>() && p->instance->handle != nullptr) (void)release(p->instance);
  p->instance->handle = noMemory<M>();
}

// The held memory, or the code why there is none.
template <typename M>
M* held(MemoryInstance<M>* instance, uint32_t& code) {
  // The code is written only when null is returned; on success the caller has to set its own
  // result. The pointer returned still belongs to the holder and is valid only until release runs
  // on the instance.
  if (instance == nullptr || instance->handle == noMemory<M>() || instance->handle == nullptr) {
    code = DL_INVALID_HANDLE;
    return nullptr;
  }
  if (!instance->handle->memory) {
    code = DL_RESOURCE_UNAVAILABLE;
    return nullptr;
  }
  return instance->handle->memory.get();
}

template <typename M>
void getSize(void* pParams) {
  auto* p = static_cast<SizeParams<M>*>(pParams);
  if (p == nullptr) return;
  // Cleared first, so that a call without memory leaves a defined 0 and not the caller's old
  // value.
  p->size = 0;
  M* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  uint64_t size = 0;
  p->ret = static_cast<uint32_t>(memory->getSize(size));
  // The record has 32 bits for the size, so only the low half is kept: 4294967312 bytes would read
  // as 16.
  p->size = static_cast<uint32_t>(size & 0xFFFFFFFFu);
}

template <typename M>
void getType(void* pParams) {
  auto* p = static_cast<TypeParams<M>*>(pParams);
  if (p == nullptr) return;
  p->type = 0;
  M* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  MemoryType type{};
  p->ret = static_cast<uint32_t>(memory->getType(type));
  // The detour through int8_t sign-extends the byte, so a type of 255 reaches the PLC as -1. This
  // mirrors the create call, which reduces -1 to the byte 255.
  p->type = static_cast<int16_t>(static_cast<int8_t>(type));
}

// Passes the caller's revision in and hands the data address out. The address belongs to the
// memory and not to the caller, who finishes with endAccess.
template <typename M>
void beginAccess(void* pParams) {
  auto* p = static_cast<AccessParams<M>*>(pParams);
  if (p == nullptr) return;
  p->data = nullptr;
  M* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  uint8_t* data = nullptr;
  p->ret = static_cast<uint32_t>(memory->beginAccess(data, p->revision));
  p->data = data;
}

template <typename M>
void endAccess(void* pParams) {
  auto* p = static_cast<ReturnParams<M>*>(pParams);
  if (p == nullptr) return;
  M* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  p->ret = static_cast<uint32_t>(memory->endAccess());
}

// A missing memory is reported before a missing map. The map's variant must already exist, since
// the call writes into it and does not create one.
template <typename M>
void getMap(void* pParams) {
  auto* p = static_cast<MapParams<M>*>(pParams);
  if (p == nullptr) return;
  M* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  if (p->map == nullptr || p->map->pVariant == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  p->ret = static_cast<uint32_t>(memory->getMemoryMap(*p->map->pVariant));
}

}  // namespace
}  // namespace plc::cmp::datalayer

using namespace plc::cmp::datalayer;
using comm::datalayer::IMemoryOwner;
using comm::datalayer::IMemoryUser;

extern "C" {

// The cyclic bodies are empty: the blocks do their work in the methods alone.
void dl_memowner__main(void*) {}
void dl_memuser__main(void*) {}
void dl_memowner__fb_init(void* p) { fbInit<IMemoryOwner>(p); }
void dl_memuser__fb_init(void* p) { fbInit<IMemoryUser>(p); }
void dl_memowner__fb_exit(void* p) { fbExit<IMemoryOwner>(p); }
void dl_memuser__fb_exit(void* p) { fbExit<IMemoryUser>(p); }

// The order of the tests fixes which code the program sees when several things are wrong: a null
// address wins over a missing factory or instance, and that wins over an occupied instance.
void dl_memowner__creatememory(void* pParams) {
  auto* p = static_cast<CreateParams<IMemoryOwner>*>(pParams);
  if (p == nullptr) return;
  if (p->address == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  auto* f = factory();
  if (f == nullptr || p->instance == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  // One memory per instance: the old one has to be deleted first. The test is for the exact mark,
  // so fb_init must have run before.
  if (p->instance->handle != noMemory<IMemoryOwner>()) {
    p->ret = DL_TOO_MANY_OPERATIONS;
    return;
  }
  auto* provider = CmpDataLayer::instance().m_provider.load(std::memory_order_acquire);
  if (provider == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  // Held by a unique_ptr until the creation succeeds. A failure then frees the holder and leaves
  // the instance unoccupied, ready for another attempt.
  auto holder = std::make_unique<MemoryHolder<IMemoryOwner>>();
  const auto type = static_cast<comm::datalayer::MemoryType>(static_cast<uint8_t>(p->type & 0xFF));
  const DlResult result = f->createMemorySync(holder->memory, p->address, provider, p->size, type);
  // Every other code is folded into DL_CREATION_FAILED, so the factory's own reason does not reach
  // the program.
  if (result != DL_OK) {
    p->ret = DL_CREATION_FAILED;
    return;
  }
  // Ownership moves to the raw handle here; the release function above takes it back.
  p->instance->handle = holder.release();
  p->ret = DL_OK;
}

// Same order of tests and same ownership as creation, but without a provider, size or type.
void dl_memuser__openmemory(void* pParams) {
  auto* p = static_cast<OpenParams<IMemoryUser>*>(pParams);
  if (p == nullptr) return;
  if (p->address == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  auto* f = factory();
  if (f == nullptr || p->instance == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  if (p->instance->handle != noMemory<IMemoryUser>()) {
    p->ret = DL_TOO_MANY_OPERATIONS;
    return;
  }
  auto holder = std::make_unique<MemoryHolder<IMemoryUser>>();
  const DlResult result = f->openMemory(holder->memory, p->address);
  if (result != DL_OK) {
    p->ret = DL_CREATION_FAILED;
    return;
  }
  p->instance->handle = holder.release();
  p->ret = DL_OK;
}

void dl_memowner__deletememory(void* pParams) {
  auto* p = static_cast<ReturnParams<IMemoryOwner>*>(pParams);
  if (p == nullptr) return;
  // A missing instance holds no memory: it answers as one without.
  p->ret = release(p->instance);
}

void dl_memuser__closememory(void* pParams) {
  auto* p = static_cast<ReturnParams<IMemoryUser>*>(pParams);
  if (p == nullptr) return;
  // A missing instance holds no memory: it answers as one without.
  p->ret = release(p->instance);
}

void dl_memowner__getsize(void* p) { getSize<IMemoryOwner>(p); }
void dl_memuser__getsize(void* p) { getSize<IMemoryUser>(p); }
void dl_memowner__gettype(void* p) { getType<IMemoryOwner>(p); }
void dl_memuser__gettype(void* p) { getType<IMemoryUser>(p); }
void dl_memowner__beginaccess(void* p) { beginAccess<IMemoryOwner>(p); }
void dl_memuser__beginaccess(void* p) { beginAccess<IMemoryUser>(p); }
void dl_memowner__endaccess(void* p) { endAccess<IMemoryOwner>(p); }
void dl_memuser__endaccess(void* p) { endAccess<IMemoryUser>(p); }
void dl_memowner__getmemorymap(void* p) { getMap<IMemoryOwner>(p); }
void dl_memuser__getmemorymap(void* p) { getMap<IMemoryUser>(p); }

// For the owner alone, with the checks of getMap in the same order; here the variant is the source
// and not the target.
void dl_memowner__setmemorymap(void* pParams) {
  auto* p = static_cast<MapParams<IMemoryOwner>*>(pParams);
  if (p == nullptr) return;
  IMemoryOwner* memory = held(p->instance, p->ret);
  if (memory == nullptr) return;
  if (p->map == nullptr || p->map->pVariant == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  p->ret = static_cast<uint32_t>(memory->setMemoryMap(*p->map->pVariant));
}

}  // extern "C"
