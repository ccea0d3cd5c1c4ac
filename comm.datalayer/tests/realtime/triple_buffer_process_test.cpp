// One area shared by forked processes: a writer, several readers, and a
// reader killed inside its read. Processes meet through
// pipes; the children leave with _exit so that only the parent's owner
// removes the object.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "support/triple_buffer_access.h"
#include "triple_buffer.h"

using namespace comm::datalayer;

namespace {

// The spin time this program gives the library (its hook below).
std::atomic<uint32_t> g_lockSpinNs{triple_buffer::kDefaultLockSpinNs};

}  // namespace

extern "C" bool nodebusTripleBufferLockSpinNs(uint32_t* ns) {
  *ns = g_lockSpinNs.load();
  return true;
}

namespace {

constexpr uint32_t kRevision = 7;
constexpr uint32_t kWrites = 3000;
constexpr uint32_t kWords = 512;  // 4 KiB of data

// Exit codes of a reader child.
enum ReaderExit : int {
  kReaderOk = 0,
  kNoNoValidData = 10,
  kTornImage = 11,
  kNoWrongRevision = 12,
  kNoMemoryLocked = 13,
  kReadFailed = 14,
  kNeverSawLast = 15,
  kNoInvalidObject = 16,
  kPipe = 17,
};

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  void closeWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  bool send(char c) { return ::write(fds[1], &c, 1) == 1; }
  // Blocks until a byte comes; false at end of file.
  bool receive(char& c) { return ::read(fds[0], &c, 1) == 1; }
};

// The pattern of one image: every word carries the write counter.
uint64_t stamp(uint32_t counter, uint32_t index) { return (uint64_t{counter} << 32) | index; }

int readerMain(const std::string& id, Pipe& ready, Pipe& go, Pipe& done) {
  BufferInput reader(id, kWords * 8);
  if (!reader.isMapped()) return kReadFailed;
  uint8_t* data = nullptr;
  if (reader.beginRead(data, kRevision) != static_cast<uint32_t>(DL_RT_NOVALIDDATA)) return kNoNoValidData;
  if (!ready.send('r')) return kPipe;
  char c = 0;
  if (!go.receive(c)) return kPipe;
  uint32_t last = 0;
  for (uint64_t attempt = 0; attempt < 100000000ULL && last != kWrites; ++attempt) {
    const DlResult result = reader.beginRead(data, kRevision);
    if (result == static_cast<uint32_t>(DL_RT_NOVALIDDATA)) continue;
    if (result != DL_OK) return kReadFailed;
    uint8_t* other = nullptr;
    if (reader.beginRead(other, kRevision) != static_cast<uint32_t>(DL_RT_MEMORYLOCKED)) return kNoMemoryLocked;
    uint32_t counter = 0;
    std::memcpy(&counter, data - 4, 4);
    for (uint32_t i = 0; i < kWords; ++i) {
      uint64_t value = 0;
      std::memcpy(&value, data + 8 * i, 8);
      if (value != stamp(counter, i)) return kTornImage;
    }
    if (counter < last) return kTornImage;  // never an older image
    last = counter;
    if (reader.endRead() != DL_OK) return kReadFailed;
  }
  if (last != kWrites) return kNeverSawLast;
  if (reader.beginRead(data, kRevision + 1) != static_cast<uint32_t>(DL_RT_WRONGREVISON)) return kNoWrongRevision;
  if (!done.send('d')) return kPipe;
  // After the owner's destroy.
  if (!go.receive(c)) return kPipe;
  if (reader.beginRead(data, kRevision) != static_cast<uint32_t>(DL_RT_INVALIDOBJECT)) return kNoInvalidObject;
  return kReaderOk;
}

int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

MemoryT inputDescription(uint32_t sizeBytes) {
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = sizeBytes;
  memory.accessType = AccessType::TripleBuffer;
  return memory;
}

}  // namespace

TEST(TripleBufferProcessTest, ReadersInOtherProcessesGetWholeImagesOnly) {
  constexpr int kReaders = 4;
  MemoryT memory = inputDescription(kWords * 8);
  auto owner = std::make_unique<BufferInputTripple>(memory, nullptr);
  Pipe ready;
  Pipe done;
  std::vector<std::unique_ptr<Pipe>> gos;
  std::vector<pid_t> readers;
  for (int r = 0; r < kReaders; ++r) {
    gos.push_back(std::make_unique<Pipe>());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ready.closeRead();
      done.closeRead();
      gos.back()->closeWrite();
      ::_exit(readerMain(memory.id, ready, *gos.back(), done));
    }
    gos.back()->closeRead();
    readers.push_back(pid);
  }
  ready.closeWrite();
  done.closeWrite();
  for (int r = 0; r < kReaders; ++r) {
    char c = 0;
    ASSERT_TRUE(ready.receive(c)) << "a reader ended early";
  }

  // The writer is a process of its own; it works on the owner's mapping.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    BufferInput& buffer = *TripleBufferTestAccess::buffer(*owner);
    for (uint32_t n = 1; n <= kWrites; ++n) {
      uint8_t* data = nullptr;
      if (buffer.beginWrite(data, kRevision) != DL_OK) ::_exit(20);
      uint32_t counter = 0;
      std::memcpy(&counter, data - 4, 4);
      if (counter != n) ::_exit(21);
      for (uint32_t i = 0; i < kWords; ++i) {
        const uint64_t value = stamp(counter, i);
        std::memcpy(data + 8 * i, &value, 8);
      }
      if (buffer.endWrite() != DL_OK) ::_exit(22);
    }
    ::_exit(0);
  }
  for (auto& go : gos) ASSERT_TRUE(go->send('g'));
  EXPECT_EQ(waitExit(writer), 0);
  for (int r = 0; r < kReaders; ++r) {
    char c = 0;
    EXPECT_TRUE(done.receive(c)) << "a reader ended before it saw the last image";
  }
  owner->destroy();
  for (auto& go : gos) EXPECT_TRUE(go->send('g'));
  for (pid_t pid : readers) EXPECT_EQ(waitExit(pid), kReaderOk);

  const std::string path = "/dev/shm" + memory.id;
  owner.reset();
  struct stat info {};
  EXPECT_NE(::stat(path.c_str(), &info), 0) << "object left behind";
}

// The reader dies holding the mutex and the reading bit.
TEST(TripleBufferKilledReaderTest, ReaderKilledInsideItsReadDoesNotBlockTheOthers) {
  MemoryT memory = inputDescription(64);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& writer = *TripleBufferTestAccess::buffer(owner);
  uint8_t* data = nullptr;
  ASSERT_EQ(writer.beginWrite(data, 1), DL_OK);
  std::memset(data, 0x5A, 64);
  ASSERT_EQ(writer.endWrite(), DL_OK);

  Pipe inside;
  Pipe never;
  const pid_t victim = ::fork();
  ASSERT_GE(victim, 0);
  if (victim == 0) {
    inside.closeRead();
    never.closeWrite();
    BufferInput reader(memory.id, 64);
    uint8_t* image = nullptr;
    if (reader.beginRead(image, 1) != DL_OK) ::_exit(1);
    inside.send('i');
    char c = 0;
    never.receive(c);  // held until killed
    ::_exit(2);
  }
  inside.closeWrite();
  never.closeRead();
  char c = 0;
  ASSERT_TRUE(inside.receive(c));
  EXPECT_NE(TripleBufferTestAccess::stateMachine(writer)->getState() & 0x20, 0U);  // the victim is reading
  // The owner goes on writing while the victim is inside.
  ASSERT_EQ(writer.beginWrite(data, 1), DL_OK);
  std::memset(data, 0x6B, 64);
  ASSERT_EQ(writer.endWrite(), DL_OK);

  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  EXPECT_EQ(waitExit(victim), 128 + SIGKILL);

  BufferInput survivor(memory.id, 64);
  ASSERT_EQ(survivor.beginRead(data, 1), DL_OK);
  EXPECT_EQ(data[0], 0x6B);
  ASSERT_EQ(survivor.endRead(), DL_OK);
  EXPECT_EQ(TripleBufferTestAccess::stateMachine(writer)->getState() & 0x60, 0U);  // neither reading nor new
  ASSERT_EQ(survivor.beginRead(data, 1), DL_OK);
  ASSERT_EQ(survivor.endRead(), DL_OK);
}

// How a party waits for the area's mutex: spinning on it (long enough to be
// still spinning when the holder lets go or dies), or blocking at once.
struct LockWait {
  const char* name;
  uint32_t spinNs;
};

void PrintTo(const LockWait& wait, std::ostream* out) { *out << wait.name; }

class TripleBufferLockWaitTest : public ::testing::TestWithParam<LockWait> {
 protected:
  void SetUp() override { g_lockSpinNs.store(GetParam().spinNs); }
  void TearDown() override { g_lockSpinNs.store(triple_buffer::kDefaultLockSpinNs); }
};

TEST_P(TripleBufferLockWaitTest, WaiterGetsTheAreaWhenItsHolderEndsOrDies) {
  for (const bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "the holder dies" : "the holder ends its read");
    MemoryT memory = inputDescription(64);
    BufferInputTripple owner(memory, nullptr);
    BufferInput& writer = *TripleBufferTestAccess::buffer(owner);
    uint8_t* data = nullptr;
    ASSERT_EQ(writer.beginWrite(data, 1), DL_OK);
    std::memset(data, 0x5A, 64);
    ASSERT_EQ(writer.endWrite(), DL_OK);

    Pipe inside;
    Pipe release;
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      inside.closeRead();
      release.closeWrite();
      BufferInput reader(memory.id, 64);
      uint8_t* image = nullptr;
      if (reader.beginRead(image, 1) != DL_OK) ::_exit(1);
      inside.send('i');
      char c = 0;
      release.receive(c);
      if (!dies && reader.endRead() != DL_OK) ::_exit(3);
      ::_exit(0);
    }
    inside.closeWrite();
    release.closeRead();
    char c = 0;
    ASSERT_TRUE(inside.receive(c));

    std::atomic<uint32_t> result{0};
    std::atomic<int> seen{-1};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      BufferInput other(memory.id, 64);
      uint8_t* image = nullptr;
      const DlResult r = other.beginRead(image, 1);
      if (r == DL_OK) {
        seen = image[0];
        other.endRead();
      }
      result = static_cast<uint32_t>(r);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());  // not while the holder is inside
    if (dies) {
      ASSERT_EQ(::kill(holder, SIGKILL), 0);
    } else {
      ASSERT_TRUE(release.send('r'));
    }
    waiter.join();
    EXPECT_EQ(waitExit(holder), dies ? 128 + SIGKILL : 0);
    EXPECT_EQ(DlResult(result.load()), DL_OK);
    EXPECT_EQ(seen.load(), 0x5A);
    EXPECT_EQ(TripleBufferTestAccess::stateMachine(writer)->getState() & 0x60, 0U);  // neither reading nor new
    // The mutex was made consistent again: later parties still get it.
    BufferInput later(memory.id, 64);
    ASSERT_EQ(later.beginRead(data, 1), DL_OK);
    EXPECT_EQ(later.endRead(), DL_OK);
  }
}

// The caller's own hold through a second view is refused, as the
// error-checking mutex answers, and leaves the first read intact.
TEST_P(TripleBufferLockWaitTest, SecondViewOfTheSameThreadIsRefused) {
  MemoryT memory = inputDescription(64);
  BufferInputTripple owner(memory, nullptr);
  BufferInput& writer = *TripleBufferTestAccess::buffer(owner);
  uint8_t* data = nullptr;
  ASSERT_EQ(writer.beginWrite(data, 1), DL_OK);
  ASSERT_EQ(writer.endWrite(), DL_OK);
  BufferInput first(memory.id, 64);
  BufferInput second(memory.id, 64);
  ASSERT_EQ(first.beginRead(data, 1), DL_OK);
  uint8_t* other = nullptr;
  EXPECT_EQ(second.beginRead(other, 1), DL_RT_INVALIDOBJECT);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(first.endRead(), DL_OK);
  ASSERT_EQ(second.beginRead(other, 1), DL_OK);
  EXPECT_EQ(second.endRead(), DL_OK);
}

INSTANTIATE_TEST_SUITE_P(Waits, TripleBufferLockWaitTest,
                         ::testing::Values(LockWait{"Spinning", 2000000000U}, LockWait{"Blocking", 0}),
                         [](const ::testing::TestParamInfo<LockWait>& info) { return std::string(info.param.name); });
