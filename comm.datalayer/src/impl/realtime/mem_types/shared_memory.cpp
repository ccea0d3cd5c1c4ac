#include "shared_memory.h"

#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "shared_memory_ledger.h"
#include "trace.h"

#define SM_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::SMTRACE, __VA_ARGS__)
#define SM_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::SMTRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {

thread_local const SharedMemoryRights* t_rights = nullptr;

// The interface whose address goes into new names.
constexpr const char* kInterfaceName = "eth0";

// The 48-bit hardware address of the interface, first byte most
// significant; 0 when the socket or the query fails.
uint64_t hardwareAddress() {
  const std::string name = kInterfaceName;
  const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (sock < 0) return 0;
  ifreq request{};
  std::memcpy(request.ifr_name, name.data(), name.size());
  const bool ok = ::ioctl(sock, SIOCGIFHWADDR, &request) == 0;
  ::close(sock);
  if (!ok) return 0;
  uint64_t address = 0;
  for (int i = 0; i < 6; ++i) {
    address = (address << 8) | static_cast<uint8_t>(request.ifr_hwaddr.sa_data[i]);
  }
  return address;
}

// Last time value handed out in this process. A value not below it is
// raised by one; compare-and-swap, so two threads never hand out one value
// at once (a name met twice fails its exclusive create and is made anew).
std::atomic<uint64_t> g_lastTime{0};

uint64_t nextTimeValue() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t t = static_cast<uint64_t>(now.tv_sec) * 10000000ULL + static_cast<uint64_t>(now.tv_nsec) / 100;
  uint64_t last = g_lastTime.load();
  uint64_t next = 0;
  do {
    next = t >= last ? t + 1 : t;
  } while (!g_lastTime.compare_exchange_weak(last, next));
  return next;
}

std::string composeName() {
  const uint64_t t = nextTimeValue();
  const uint64_t mac = hardwareAddress() & 0xFFFFFFFFFFFFULL;
  const auto pid = static_cast<uint32_t>(::getpid());
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%s%08" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%04" PRIx32 "-%012" PRIx64,
                shm::kNamePrefix, static_cast<uint32_t>(t & 0xFFFFFFFFU),
                static_cast<uint32_t>((t >> 32) & 0xFFFFU), static_cast<uint32_t>((t >> 48) & 0x0FFFU),
                pid & 0xFFFFU, mac);
  std::string name(buffer);
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == '/') name[i] = '.';
  }
  return name;
}

// A process of the host's group may shrink an object (truncate it) that this
// process maps: the system raises SIGBUS at the next access of a page past
// the new end. The handler puts private zero pages over the whole mapping,
// so that access and every later one go on, and marks the object; the
// buffers answer DL_RT_INVALIDOBJECT from then on. The table is fixed and
// lock-free: the handler may run on any thread at any moment.
namespace guard {

constexpr int kSlots = 4096;
enum State : int { kFree = 0, kBusy = 1, kLive = 2, kFaulting = 3 };

struct Slot {
  std::atomic<int> state{kFree};
  // Written while the slot is busy, read once it is live.
  uintptr_t begin = 0;
  size_t length = 0;
  std::atomic<bool>* faulted = nullptr;
};

Slot g_slots[kSlots];
struct sigaction g_previous {};
std::once_flag g_installed;

void passOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(signal);
    return;
  }
  // The access is made again on return and ends the process as before.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

// Zero pages over a live slot's mapping; false when another thread has it.
bool replace(Slot& slot) {
  int state = kLive;
  if (!slot.state.compare_exchange_strong(state, kFaulting, std::memory_order_acq_rel)) return false;
  const int saved = errno;
  ::mmap(reinterpret_cast<void*>(slot.begin), slot.length, PROT_READ | PROT_WRITE,
         MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  errno = saved;
  slot.faulted->store(true, std::memory_order_release);
  slot.state.store(kLive, std::memory_order_release);
  return true;
}

void onFault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
  for (Slot& slot : g_slots) {
    int state = slot.state.load(std::memory_order_acquire);
    if (state != kLive && state != kFaulting) continue;
    if (address < slot.begin || address - slot.begin >= slot.length) continue;
    if (state == kLive && replace(slot)) return;
    // Another thread is replacing the pages: the access is made again once
    // it has.
    while (slot.state.load(std::memory_order_acquire) == kFaulting) {
    }
    return;
  }
  passOn(signal, info, context);
}

void install() {
  struct sigaction action {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

// The slot of the mapping, -1 when the table is full.
int add(void* begin, size_t length, std::atomic<bool>* faulted) {
  std::call_once(g_installed, install);
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel)) continue;
    g_slots[i].begin = reinterpret_cast<uintptr_t>(begin);
    g_slots[i].length = length;
    g_slots[i].faulted = faulted;
    g_slots[i].state.store(kLive, std::memory_order_release);
    return i;
  }
  return -1;
}

// Before the mapping goes: waits for a replacement in progress.
void remove(int index) {
  if (index < 0 || index >= kSlots) return;
  Slot& slot = g_slots[index];
  for (;;) {
    int expected = kLive;
    if (slot.state.compare_exchange_weak(expected, kBusy, std::memory_order_acq_rel)) break;
    std::this_thread::yield();
  }
  slot.state.store(kFree, std::memory_order_release);
}

}  // namespace guard

}  // namespace

SharedMemoryCreationScope::SharedMemoryCreationScope(SharedMemoryRights rights)
    : m_rights(std::move(rights)), m_previous(t_rights) {
  t_rights = &m_rights;
}

SharedMemoryCreationScope::~SharedMemoryCreationScope() { t_rights = m_previous; }

SharedMemoryRights SharedMemoryCreationScope::current() {
  return t_rights != nullptr ? *t_rights : SharedMemoryRights{};
}

SharedMemory::SharedMemory(const std::string& name, uint64_t size) : m_name(name), m_size(size) {
  m_creator = m_name.empty();
  openSharedMemory();
}

SharedMemory::~SharedMemory() { closeSharedMemory(); }

bool SharedMemory::generateHandle() {
  m_name = composeName();
  // Nobody else may open it before its group and mode are set.
  const int fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  SM_TRACE_MSG("SM: open \"%s\" got fd: %u", m_name.c_str(), static_cast<unsigned>(fd));
  if (fd < 0) return false;
  if (m_size > static_cast<uint64_t>(INT64_MAX) || ::ftruncate(fd, static_cast<off_t>(m_size)) != 0) {
    ::close(fd);
    ::shm_unlink(m_name.c_str());
    return false;
  }
  const SharedMemoryRights defaults;
  const SharedMemoryRights& rights = t_rights != nullptr ? *t_rights : defaults;
  // On the descriptor, not on a path built from the name; the umask does
  // not apply here.
  // A failure leaves the creator's group, or the owner's rights alone.
  if (rights.group >= 0 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(rights.group)) != 0) {
  }
  if (::fchmod(fd, static_cast<mode_t>((rights.mode & 0666) | 0600)) != 0) {
  }
  m_fd = fd;
  m_ledger = rights.ledger;
  if (m_ledger) static_cast<SharedMemoryLedger*>(m_ledger.get())->record(m_name);
  return true;
}

void SharedMemory::openSharedMemory() {
  if (m_creator) {
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) created = generateHandle();
    if (!created) {
      m_name.clear();
      SM_TRACE_ERROR("Could not generate shared memory object (tried 100 times)");
      return;
    }
  } else {
    if (shm::isValidName(m_name)) m_fd = ::shm_open(m_name.c_str(), O_RDWR, 0);
    SM_TRACE_MSG("SM: open \"%s\" got fd: %u", m_name.c_str(), static_cast<unsigned>(m_fd));
    if (m_fd < 0) return;
    // The size came from a description read over the data layer: map no
    // more than the object holds.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) < m_size) return;
  }
  if (m_size == 0 || m_size > SIZE_MAX) return;
  // Populated now, so that no access of the cycle takes a page fault.
  void* ptr =
      ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, 0);
  if (ptr == MAP_FAILED) return;
  m_ptr = ptr;
  m_guard = guard::add(ptr, static_cast<size_t>(m_size), &m_faulted);
  if (m_guard < 0) SM_TRACE_ERROR("SM: \"%s\" is mapped without guard: too many mappings", m_name.c_str());
  SM_TRACE_MSG("SM: open \"%s\" mmap:  %p size: %lu", m_name.c_str(), m_ptr, static_cast<unsigned long>(m_size));
  if (m_creator) std::memset(m_ptr, 0, static_cast<size_t>(m_size));
}

bool shm::checkSize(SharedMemory& memory) {
  if (memory.m_ptr != nullptr && !memory.m_faulted.load(std::memory_order_acquire) &&
      objectSize(memory) < memory.m_size) {
    if (memory.m_guard >= 0) {
      guard::replace(guard::g_slots[memory.m_guard]);
    } else {
      memory.m_faulted.store(true, std::memory_order_release);
    }
  }
  return isIntact(memory);
}

bool shm::isIntact(const SharedMemory& memory) {
  if (!memory.m_faulted.load(std::memory_order_acquire)) return true;
  if (!memory.m_reported.exchange(true)) {
    SM_TRACE_ERROR("SM: \"%s\" was shrunk by another process; its memory is invalid", memory.m_name.c_str());
  }
  return false;
}

uint64_t shm::objectSize(const SharedMemory& memory) {
  struct stat info {};
  if (memory.m_fd < 0 || ::fstat(memory.m_fd, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

bool shm::isCreator(const SharedMemory& memory) { return memory.m_creator; }

int shm::descriptor(const SharedMemory& memory) { return memory.m_fd; }

void SharedMemory::closeSharedMemory() {
  SM_TRACE_MSG("SM: close \"%s\" owner: %u", m_name.c_str(), m_creator ? 1U : 0U);
  if (m_ptr != nullptr) {
    SM_TRACE_MSG("SM: close \"%s\" memmap: %p", m_name.c_str(), m_ptr);
    guard::remove(m_guard);
    m_guard = -1;
    ::munmap(m_ptr, static_cast<size_t>(m_size));
    m_ptr = nullptr;
    m_size = 0;
  }
  if (m_fd >= 0) {
    SM_TRACE_MSG("SM: close \"%s\" fd: %u", m_name.c_str(), static_cast<unsigned>(m_fd));
    ::close(m_fd);
    m_fd = -1;
  }
  if (m_creator && !m_name.empty()) {
    SM_TRACE_MSG("SM: unlink \"%s\"", m_name.c_str());
    ::shm_unlink(m_name.c_str());
    if (m_ledger) static_cast<SharedMemoryLedger*>(m_ledger.get())->forget(m_name);
    m_ledger.reset();
    m_creator = false;
    m_name.clear();
  }
}

}  // namespace comm::datalayer
