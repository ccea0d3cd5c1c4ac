/*
 * Checks the path of a fieldbus master's cyclic values from shared memory to times in seconds. The
 * CopyBits tests compare DatalayerHelper::copyBits with a plain bit-by-bit copy. The
 * FieldbusMaster tests serve a memory map and raw bytes through FakeFactory and FakeMemoryUser:
 * initRtData opens the memory and reads the map, after which ProcessRtData copies the mapped
 * fields in each cycle. The last tests use real data-layer memory, and a whole AxisProfileManager
 * whose master memory stays closed, including reboots beside a running cycle.
 */
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/fieldbus_master.h"
#include "fake_master.h"
#include "memory_map_generated.h"
#include "trace_capture.h"
#include "axisprofile_manager_test_access.h"

namespace comm::axisprofile {
// The raw values of the current cycle, which no interface hands out, and the
// wait between map reads.
struct FieldbusMasterTestAccess {
  static uint64_t rawStartTime(const FieldbusMaster& m) { return m.m_rawStartTime; }
  static uint32_t rawCycleTime(const FieldbusMaster& m) { return m.m_rawCycleTime; }
  static uint32_t rawOutputShiftTime(const FieldbusMaster& m) { return m.m_rawOutputShiftTime; }
  static uint32_t rawSendOffset(const FieldbusMaster& m) { return m.m_rawSendOffset; }
  static void setMemoryMapRetryMs(FieldbusMaster& m, uint32_t ms) { m.m_retryMs = ms; }
};
}  // namespace comm::axisprofile

using namespace comm::axisprofile;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

// copyBits on buffers of exactly the needed size (heap, so that a read past
// the end is caught by AddressSanitizer).
std::vector<uint8_t> copied(const std::vector<uint8_t>& source, uint32_t srcOffset, uint32_t dstOffset,
                            uint32_t bits, size_t dstSize, uint8_t fill) {
  std::unique_ptr<uint8_t[]> src(new uint8_t[source.size()]);
  std::memcpy(src.get(), source.data(), source.size());
  std::unique_ptr<uint8_t[]> dst(new uint8_t[dstSize]);
  // The fill gives the bits outside the field a known value, so a copy that touches them differs
  // from the reference.
  std::memset(dst.get(), fill, dstSize);
  DatalayerHelper::copyBits(dst.get(), dstOffset, src.get(), srcOffset, bits);
  return std::vector<uint8_t>(dst.get(), dst.get() + dstSize);
}

// The same copy bit by bit, as the reference.
std::vector<uint8_t> reference(const std::vector<uint8_t>& source, uint32_t srcOffset, uint32_t dstOffset,
                               uint32_t bits, size_t dstSize, uint8_t fill) {
  std::vector<uint8_t> dst(dstSize, fill);
  // Bits count from the least significant bit of each byte: source bit 12 is bit 4 of byte 1. Each
  // step clears the destination bit before setting it, so the result doesn't depend on the fill
  // inside the field.
  for (uint32_t k = 0; k < bits; ++k) {
    const uint32_t s = srcOffset + k;
    const uint32_t d = dstOffset + k;
    const bool bit = (source[s / 8] >> (s % 8)) & 1u;
    dst[d / 8] = static_cast<uint8_t>((dst[d / 8] & ~(1u << (d % 8))) | (bit ? (1u << (d % 8)) : 0u));
  }
  return dst;
}

}  // namespace

TEST(CopyBits, TableOfOffsetsAndWidths) {
  struct Case {
    uint32_t srcOffset, dstOffset, bits;
    size_t srcSize;  // the field ends in the last byte when srcSize = ceil((srcOffset+bits)/8)
  };
  // In each row the field ends in the last source byte, so reading one byte too many leaves the
  // heap buffer. The row 7, 0, 64 spreads 64 bits over nine source bytes, more than a single
  // 64-bit load can fetch.
  const Case cases[] = {
      {4, 0, 16, 3},  {0, 3, 3, 1},   {0, 0, 0, 1},   {0, 0, 1, 1},   {7, 0, 1, 1},   {3, 5, 1, 1},
      {0, 0, 8, 1},   {1, 0, 7, 1},   {0, 0, 16, 2},  {5, 0, 16, 3},  {0, 0, 32, 4},  {3, 0, 32, 5},
      {0, 0, 64, 8},  {7, 0, 64, 9},  {12, 4, 20, 4}, {9, 7, 13, 3},  {6, 2, 2, 1},   {62, 1, 2, 8},
      {56, 0, 8, 8},  {60, 0, 4, 8},  {0, 13, 51, 7}, {17, 6, 45, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> source(c.srcSize);
    // Neighbouring bytes differ (0x51, then 0x6A), so a copy that takes the wrong byte shows up.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0x5A ^ (i * 37 + 11));
    // One spare byte follows the field, so a write past its end is compared as well: offset 0 with
    // 16 bits gives 23 / 8 + 1 = 3 bytes.
    const size_t dstSize = (c.dstOffset + c.bits + 7) / 8 + 1;
    // With 0x00 a stray set bit becomes visible, with 0xFF a stray cleared one.
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      EXPECT_EQ(copied(source, c.srcOffset, c.dstOffset, c.bits, dstSize, fill),
                reference(source, c.srcOffset, c.dstOffset, c.bits, dstSize, fill))
          << c.srcOffset << "/" << c.dstOffset << "/" << c.bits;
    }
  }
}

TEST(CopyBits, UnalignedSourceAndPartialDestinationByte) {
  // From bit 4 on, the nibbles are A, D, C and F. The lower nibble of each result byte comes
  // first, which gives 0xDA and 0xFC.
  const std::vector<uint8_t> src = {0xAB, 0xCD, 0xEF};
  // Source bits 4 to 19 into two destination bytes.
  EXPECT_EQ(copied(src, 4, 0, 16, 2, 0), (std::vector<uint8_t>{0xDA, 0xFC}));
  // Destination offset 3, 3 bits: only bits 3 to 5 change.
  EXPECT_EQ(copied({0x07}, 0, 3, 3, 1, 0x00), std::vector<uint8_t>{0x38});
  // The same three bits are now cleared in a full byte: 0xFF without 0x38 is 0xC7.
  EXPECT_EQ(copied({0x00}, 0, 3, 3, 1, 0xFF), std::vector<uint8_t>{0xC7});
  // A width of zero leaves the destination as it was.
  EXPECT_EQ(copied(src, 0, 0, 0, 1, 0x42), std::vector<uint8_t>{0x42});
}

namespace {

// Builds a serialized memory map. Each tuple is name, offset and size, the last two counted in
// bits, so offset 64 means byte 8 of the memory.
std::vector<uint8_t> memoryMap(const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& variables,
                               uint32_t revision) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<comm::datalayer::Variable>> vars;
  for (const auto& [name, offset, size] : variables) {
    // The name string is finished before CreateVariable starts its table, as FlatBuffers doesn't
    // allow a string to be built inside an open table.
    vars.push_back(comm::datalayer::CreateVariable(b, b.CreateString(name), offset, size));
  }
  // Sorting by the key field is what makes a binary key lookup on the vector work, whatever order
  // the test lists the variables in.
  const auto sorted = b.CreateVectorOfSortedTables(&vars);
  b.Finish(comm::datalayer::CreateMemoryMap(b, sorted, revision));
  // The bytes are copied out because the builder's buffer ends with this function.
  return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

// A memory user whose answers the test scripts. beginAccess and endAccess take their results from
// lists, one entry per call, and behave normally once the list is empty; the test may change
// bytes, map and revision between cycles.
class FakeMemoryUser : public comm::datalayer::IMemoryUser {
 public:
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    if (!beginResults.empty()) {
      const DlResult r = beginResults.front();
      beginResults.erase(beginResults.begin());
      // Only a negative entry ends the call here. A zero or positive one is used up and the
      // revision check still follows.
      if (static_cast<int32_t>(r) < 0) return r;
    }
    // The caller has to name the revision it took from the map; after the test raises mapRevision,
    // an access with the old number is refused.
    if (revision != mapRevision) return DL_RT_WRONGREVISON;
    data = bytes.data();
    return DL_OK;
  }
  DlResult endAccess() override {
    if (endResults.empty()) return DL_OK;
    // The entry is handed back unchanged, even a positive one, so a test can tell zero from other
    // non-negative answers.
    const DlResult r = endResults.front();
    endResults.erase(endResults.begin());
    return r;
  }
  DlResult getSize(uint64_t& size) override {
    size = bytes.size();
    return DL_OK;
  }
  DlResult getType(comm::datalayer::MemoryType& type) override {
    type = comm::datalayer::MemoryType::Input;
    return DL_OK;
  }
  DlResult getMemoryMap(Variant& map) override {
    ++mapReads;
    // The read is counted before this check: with unpublishedReads = 4, reads 1 to 4 report a
    // missing map and read 5 delivers it.
    if (mapReads <= unpublishedReads) return DL_RT_INVALIDMEMORYMAP;
    if (static_cast<int32_t>(mapResult) < 0) return mapResult;
    map.setFlatbuffers(mapBytes.data(), mapBytes.size());
    return DL_OK;
  }

  std::vector<uint8_t> bytes = std::vector<uint8_t>(32, 0);
  std::vector<uint8_t> mapBytes;
  // Kept apart from the revision stored in mapBytes, so the two must be set alike for a normal
  // access; changing only this one plays an owner that has published a new map.
  uint32_t mapRevision = 7;
  int unpublishedReads = 0;
  // Atomic because a test thread watches the count while initRtData is still reading the map on
  // another thread.
  std::atomic<int> mapReads{0};
  DlResult mapResult{DL_OK};
  std::vector<DlResult> beginResults;
  std::vector<DlResult> endResults;
};

// A factory in which only opening and closing a memory works. It creates no clients or providers,
// and its memory owner calls answer DL_UNSUPPORTED.
class FakeFactory : public comm::datalayer::IDataLayerFactory {
 public:
  comm::datalayer::IClient* createClient(const std::string&) override { return nullptr; }
  comm::datalayer::IProvider* createProvider(const std::string&) override { return nullptr; }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             Variant&, const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType, Variant&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemoryAsync(const std::string&, comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType,
                             const MemoryOwnerCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const std::string&,
                            comm::datalayer::IProvider*, uint64_t, comm::datalayer::MemoryType) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteMemoryAsync(std::shared_ptr<comm::datalayer::IMemoryOwner>&, const MemoryCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteMemorySync(std::shared_ptr<comm::datalayer::IMemoryOwner>&) override { return DL_UNSUPPORTED; }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user, const std::string& address) override {
    openedAddress = address;
    // The test and the code under test share this one object, so changes to its bytes, revision or
    // scripted results take effect after the memory has been opened.
    user = memory;
    return DL_OK;
  }
  DlResult closeMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user) override {
    ++closed;
    user.reset();
    return DL_OK;
  }
  std::shared_ptr<FakeMemoryUser> memory = std::make_shared<FakeMemoryUser>();
  std::string openedAddress;
  int closed = 0;
};

// The position is a byte index, unlike the bit offsets in the map. memcpy writes the value in host
// byte order at any alignment.
void put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) { std::memcpy(&bytes[at], &value, 8); }
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// A made-up non-null address that only serves as an identity. No object lies there, so a master
// must store and compare it without dereferencing it.
IAxisProfileInternal* const PROFILE = reinterpret_cast<IAxisProfileInternal*>(0x10);

class FieldbusMasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bit offsets 0, 64, 96 and 128 are the bytes 0, 8, 12 and 16 written below. The revision
    // 7 matches the default of FakeMemoryUser, otherwise each beginAccess would fail.
    factory.memory->mapBytes = memoryMap({{"Master/Task.StartTime", 0, 64},
                                          {"Master/Task.CycleTime", 64, 32},
                                          {"Master/DistributedClocks.OutputShiftTime", 96, 32},
                                          {"Master/DistributedClocks.SendOffset", 128, 32},
                                          {"Slave/Other", 160, 8}},
                                         7);
    put64(factory.memory->bytes, 0, 1000000000ull);
    put32(factory.memory->bytes, 8, 1000000);
    put32(factory.memory->bytes, 12, 250000);
    put32(factory.memory->bytes, 16, 50000);
    FieldbusMasterTestAccess::setMemoryMapRetryMs(sut, 1);
    sut.addLinkedProfile(PROFILE);
    // Linking the same profile twice must count once; the first test checks that the list holds a
    // single entry.
    sut.addLinkedProfile(PROFILE);
  }
  axprof_test::DiagnosisScope diagnoses;
  FakeFactory factory;
  // Declared after factory and so destroyed before it, which keeps the pointer it was given valid
  // for its whole life.
  FieldbusMaster sut{"ethercatmaster", &factory};
  std::atomic<bool> abort{false};
};

}  // namespace

TEST_F(FieldbusMasterTest, ReadsTheFourValuesEachCycle) {
  EXPECT_EQ(sut.getLinkedProfiles()->size(), 1u);
  ASSERT_EQ(sut.initRtData(abort), APR_OK);
  EXPECT_EQ(factory.openedAddress, "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/input");
  ASSERT_EQ(sut.ProcessRtData(), APR_OK);
  // Start time plus output shift time in seconds: (1000000000 + 250000) ns = 1.00025 s. The send
  // offset of 50000 ns isn't part of the sum, or the result would differ in the fifth decimal.
  EXPECT_DOUBLE_EQ(sut.getActDcBaseTime(), 1.00025);
  EXPECT_DOUBLE_EQ(sut.getFieldbusCycleTime(), 0.001);
  EXPECT_EQ(FieldbusMasterTestAccess::rawSendOffset(sut), 50000u);
}

TEST_F(FieldbusMasterTest, MissingVariablesReadAsZeroAndNoVariablesAtAll) {
  factory.memory->mapBytes = memoryMap({{"Master/Task.StartTime", 0, 64}, {"Master/Task.CycleTime", 64, 32}}, 7);
  ASSERT_EQ(sut.initRtData(abort), APR_OK);
  ASSERT_EQ(sut.ProcessRtData(), APR_OK);
  // The bytes at offsets 12 and 16 still hold the values from SetUp, so zero here proves that a
  // field without a map entry isn't read from its usual place.
  EXPECT_EQ(FieldbusMasterTestAccess::rawSendOffset(sut), 0u);
  EXPECT_EQ(FieldbusMasterTestAccess::rawOutputShiftTime(sut), 0u);
  EXPECT_EQ(FieldbusMasterTestAccess::rawStartTime(sut), 1000000000ull);

  FakeFactory other;
  FieldbusMaster empty("m", &other);
  empty.addLinkedProfile(PROFILE);
  flatbuffers::FlatBufferBuilder b;
  // Offset 0 leaves the variables field out of the table, so its accessor returns null instead of
  // an empty vector. Boot and cycle must both cope with that.
  b.Finish(comm::datalayer::CreateMemoryMap(b, 0, 7));
  other.memory->mapBytes.assign(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  ASSERT_EQ(empty.initRtData(abort), APR_OK);
  ASSERT_EQ(empty.ProcessRtData(), APR_OK);
  EXPECT_EQ(empty.getFieldbusCycleTime(), 0.0);
}

TEST_F(FieldbusMasterTest, VariableOutsideTheMemoryIsRefusedAtBootAndNeverCopied) {
  // The cycle time covers bits 240 to 271 of a 256-bit memory. For the send offset, 0xFFFFFFF0 +
  // 32 wraps to 16 in 32-bit arithmetic and would then look as if it fitted, so the range check
  // must not overflow.
  factory.memory->mapBytes = memoryMap({{"Master/Task.StartTime", 0, 64},
                                        {"Master/Task.CycleTime", 32 * 8 - 16, 32},  // runs past the 32 bytes
                                        {"Master/DistributedClocks.SendOffset", 0xFFFFFFF0u, 32}},
                                       7);
  EXPECT_EQ(sut.initRtData(abort), APR_RT_MEMMAP);
  // One diagnosis for each of the two refused variables.
  EXPECT_EQ(diagnoses.log->count(0x0C580200), 2u);
  // The boot step reports an error, yet the cycle still runs with the variable that fits, while
  // the refused one stays at zero.
  ASSERT_EQ(sut.ProcessRtData(), APR_OK);
  EXPECT_EQ(FieldbusMasterTestAccess::rawCycleTime(sut), 0u);
  EXPECT_EQ(FieldbusMasterTestAccess::rawStartTime(sut), 1000000000ull);
}

TEST_F(FieldbusMasterTest, WiderVariableCopiesAtMostTheFieldWidth) {
  factory.memory->mapBytes = memoryMap({{"Master/Task.CycleTime", 64, 64}}, 7);
  // These bytes are the upper half of the 64-bit variable. A copy of its full width would carry
  // the ones past the 32-bit cycle time field.
  put32(factory.memory->bytes, 12, 0xFFFFFFFF);
  ASSERT_EQ(sut.initRtData(abort), APR_OK);
  ASSERT_EQ(sut.ProcessRtData(), APR_OK);
  EXPECT_EQ(FieldbusMasterTestAccess::rawCycleTime(sut), 1000000u);
  EXPECT_EQ(FieldbusMasterTestAccess::rawOutputShiftTime(sut), 0u);
}

TEST_F(FieldbusMasterTest, RevisionChangeAndLastingAccessFailureAreTracedOnce) {
  axprof_test::TraceCapture capture;
  ASSERT_EQ(sut.initRtData(abort), APR_OK);
  ASSERT_EQ(sut.ProcessRtData(), APR_OK);
  // The master still asks with revision 7 from its boot, so beginAccess now refuses every cycle.
  factory.memory->mapRevision = 8;  // the owner published a new map
  EXPECT_EQ(sut.ProcessRtData(), APR_DL_ERROR);
  EXPECT_EQ(sut.ProcessRtData(), APR_DL_ERROR);
  // Two failed cycles in a row give one trace; the successful cycle below ends that run, and the
  // next failure is traced again.
  EXPECT_EQ(capture.count("Could not begin access of RT-Memory"), 1u);
  EXPECT_TRUE(capture.contains("DL_RT_WRONGREVISON"));
  EXPECT_DOUBLE_EQ(sut.getActDcBaseTime(), 1.00025);  // the last good values stay
  factory.memory->mapRevision = 7;
  EXPECT_EQ(sut.ProcessRtData(), APR_OK);
  // A single scripted failure: the list is empty again after the next beginAccess.
  factory.memory->beginResults = {DL_RT_NOTOPEN};
  EXPECT_EQ(sut.ProcessRtData(), APR_DL_ERROR);
  EXPECT_EQ(capture.count("Could not begin access of RT-Memory"), 2u);
}

TEST_F(FieldbusMasterTest, MapPublishedLateIsWaitedForAndAbortEndsTheWait) {
  factory.memory->unpublishedReads = 4;
  ASSERT_EQ(sut.initRtData(abort), APR_OK);
  // Four reads without a map and the fifth that delivers it.
  EXPECT_EQ(factory.memory->mapReads.load(), 5);

  FakeFactory never;
  never.memory->unpublishedReads = 1 << 30;
  FieldbusMaster waiting("m", &never);
  FieldbusMasterTestAccess::setMemoryMapRetryMs(waiting, 1);
  waiting.addLinkedProfile(PROFILE);
  std::thread stopper([&] {
    // Abort is set only after several reads, so it interrupts a wait that is really going on and
    // not a call that has yet to start.
    axprof_test::eventually([&] { return never.memory->mapReads.load() > 3; });
    abort.store(true);
  });
  EXPECT_EQ(waiting.initRtData(abort), APR_ABORTED);
  stopper.join();
  EXPECT_EQ(diagnoses.log->count(0x0C580500), 1u);
}

TEST_F(FieldbusMasterTest, UnreadableOrInvalidMapIsAFailureWithDiagnosis) {
  // Unlike a map that is not published yet, this error isn't waited out: initRtData returns
  // although abort stays false.
  factory.memory->mapResult = DL_RT_NOTOPEN;
  EXPECT_EQ(sut.initRtData(abort), APR_RT_MEMMAP);
  EXPECT_EQ(diagnoses.log->count(0x0C580704), 1u);
  factory.memory->mapResult = DL_OK;
  // Not a FlatBuffer: read as the root offset, the first four bytes give 0x04030201, far beyond
  // the 12 bytes, so the map must be verified before it is used.
  factory.memory->mapBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(sut.initRtData(abort), APR_RT_MEMMAP);
  EXPECT_EQ(diagnoses.log->count(0x0C580200), 1u);
}

TEST(FieldbusMasterEdges, NoLinkedProfileOpensNothingAndNoFactoryIsAnError) {
  FakeFactory factory;
  FieldbusMaster sut("m", &factory);
  std::atomic<bool> abort{false};
  // Without a linked profile nobody needs the values, so boot and cycle succeed without opening a
  // memory and the times stay at zero.
  EXPECT_EQ(sut.initRtData(abort), APR_OK);
  EXPECT_TRUE(factory.openedAddress.empty());
  EXPECT_EQ(sut.ProcessRtData(), APR_OK);
  EXPECT_EQ(sut.getActDcBaseTime(), 0.0);
  // This master has no linked profile either, yet it fails: the missing factory is noticed before
  // the shortcut for unlinked masters.
  FieldbusMaster none("m", nullptr);
  EXPECT_EQ(none.initRtData(abort), APR_DL_ERROR);
}

TEST(FieldbusMasterEdges, EndToEndThroughTheInstanceInputMemory) {
  axprof_test::DiagnosisScope diagnoses;
  axprof_test::DatalayerEnv env;
  const std::string address = "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/input";
  std::shared_ptr<comm::datalayer::IMemoryOwner> owner;
  // 24 bytes hold the four variables, which end at byte 20. The data access below has to name
  // revision 3, the one stored in the map.
  ASSERT_EQ(env.factory()->createMemorySync(owner, address, env.provider(), 24, comm::datalayer::MemoryType::Input),
            DlResult(DL_OK));
  const std::vector<uint8_t> map = memoryMap({{"Master/Task.StartTime", 0, 64},
                                               {"Master/Task.CycleTime", 64, 32},
                                               {"Master/DistributedClocks.OutputShiftTime", 96, 32},
                                               {"Master/DistributedClocks.SendOffset", 128, 32}},
                                              3);
  Variant mapValue;
  mapValue.setFlatbuffers(map.data(), map.size());
  ASSERT_EQ(owner->setMemoryMap(mapValue), DlResult(DL_OK));
  // Plays the owner's cycle: each call writes all four values in one access. An ASSERT in here
  // leaves only the lambda, not the test.
  auto publish = [&](uint64_t start, uint32_t cycle) {
    uint8_t* data = nullptr;
    ASSERT_EQ(owner->beginAccess(data, 3), DlResult(DL_OK));
    std::memcpy(data, &start, 8);
    std::memcpy(data + 8, &cycle, 4);
    const uint32_t shift = 250000, offset = 50000;
    std::memcpy(data + 12, &shift, 4);
    std::memcpy(data + 16, &offset, 4);
    owner->endAccess();
  };
  publish(1000000000ull, 1000000);

  FieldbusMaster sut("ethercatmaster", env.factory());
  FieldbusMasterTestAccess::setMemoryMapRetryMs(sut, 1);
  sut.addLinkedProfile(PROFILE);
  std::atomic<bool> abort{false};
  // Limits a boot that would wait forever for the map: after 500 rounds of 10 ms, about 5 s, it
  // sets abort. It also ends early once abort is set from outside.
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !abort.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abort.store(true);
  });
  const AxisProfileResult result = sut.initRtData(abort);
  // Set only after initRtData has returned, so it can't change the result; it just releases the
  // watchdog for the join.
  abort.store(true);
  watchdog.join();
  ASSERT_EQ(result, APR_OK);
  // Polled because the published values need not reach the user by its first access; a cycle may
  // succeed and still show zero.
  ASSERT_TRUE(axprof_test::eventually([&] { return sut.ProcessRtData() == APR_OK && sut.getFieldbusCycleTime() > 0; }));
  EXPECT_DOUBLE_EQ(sut.getActDcBaseTime(), 1.00025);
  EXPECT_DOUBLE_EQ(sut.getFieldbusCycleTime(), 0.001);
  EXPECT_EQ(FieldbusMasterTestAccess::rawSendOffset(sut), 50000u);
  // The next cycle's values arrive through the same user.
  publish(2000000000ull, 2000000);
  ASSERT_TRUE(axprof_test::eventually([&] { return sut.ProcessRtData() == APR_OK && sut.getFieldbusCycleTime() == 0.002; }));
  EXPECT_DOUBLE_EQ(sut.getActDcBaseTime(), 2.00025);
  EXPECT_EQ(diagnoses.log->count(0x0C580704), 0u);
  env.factory()->deleteMemorySync(owner);
}

namespace {

// The profiles' memories open (one fake user); the master's input memory does not.
class MasterClosedFactory : public FakeFactory {
 public:
  explicit MasterClosedFactory(comm::datalayer::IDataLayerFactory* real) : m_real(real) {}
  // Taken from the real factory, because the client that FakeFactory returns is null.
  comm::datalayer::IClient* createClient(const std::string& address) override { return m_real->createClient(address); }
  DlResult openMemory(std::shared_ptr<comm::datalayer::IMemoryUser>& user, const std::string& address) override {
    // The text has to stay equal to ClosedMasterSetup::master plus the input suffix, or the
    // master's memory would open like the others.
    if (address == "fieldbuses/ethercat/master/instances/ethercatmaster/realtime_data/input") return DL_RT_NOTOPEN;
    return FakeFactory::openMemory(user, address);
  }

 private:
  comm::datalayer::IDataLayerFactory* m_real;
};

class CountingUser : public FakeMemoryUser {
 public:
  DlResult beginAccess(uint8_t*& data, uint32_t revision) override {
    // Counted before the base class decides, so refused accesses count as well.
    ++begins;
    return FakeMemoryUser::beginAccess(data, revision);
  }
  int begins = 0;
};

}  // namespace

// A master memory that does not open is a warning: the boot step ends with
// 0x00000600 (the boot manager counts it as success) and the cycle still
// reads the profiles' memories, without values of that master.
// One profile on the master "ethercatmaster", whose own memory does not open.
struct ClosedMasterSetup {
  // Members are built in the order of their declaration, not of this list: env comes before
  // factory, which needs its real factory, and manager comes last, so it is destroyed while the
  // others still live.
  explicit ClosedMasterSetup(std::shared_ptr<FakeMemoryUser> memory) : factory(env.factory()), user(std::move(memory)) {
    // A map without variables but with the expected revision, so the profile's memories open and
    // can be accessed although nothing is mapped.
    user->mapBytes = memoryMap({}, 7);
    // Replaces the factory's default user, so input and output memory are served by the same
    // object and share its scripted results.
    factory.memory = user;
    manager.setDataLayer(&factory, nullptr);
    AxisProfileManagerTestAccess::setBrowseRetryMs(manager, 1);
    AxisProfileManagerTestAccess::setMemoryMapRetryMs(manager, 1);
    EXPECT_GE(manager.createAxisProfile(APR_TYPE_COE, "a"), 0);
    EXPECT_EQ(manager.setProfileInputBuffer("a", "axisprofile/test/input"), APR_OK);
    // The output address lies under the master's instance path, while the input address names no
    // master. This is the profile's only tie to "ethercatmaster".
    EXPECT_EQ(manager.setProfileOutputBuffer("a", (master + "/realtime_data/output").c_str()), APR_OK);
  }
  const std::string master = "fieldbuses/ethercat/master/instances/ethercatmaster";
  axprof_test::DatalayerEnv env;
  MasterClosedFactory factory;
  std::shared_ptr<FakeMemoryUser> user;
  AxisProfileManager manager;
};

TEST(FieldbusMasterEdges, MasterMemoryThatDoesNotOpenLeavesTheCycleRunning) {
  axprof_test::DiagnosisScope diagnoses;
  auto counting = std::make_shared<CountingUser>();
  ClosedMasterSetup setup(counting);
  AxisProfileManager& manager = setup.manager;
  CountingUser* user = counting.get();
  const std::string& master = setup.master;
  std::atomic<bool> abort{false};
  ASSERT_EQ(manager.initDeviceInfoMgr(), APR_OK);
  ASSERT_EQ(manager.browseFieldbusMasterInstance(abort), APR_OK);
  // The code is passed on to the caller, but aprFailed doesn't count it as a failure, so a caller
  // has to test with aprFailed rather than compare with APR_OK.
  EXPECT_EQ(manager.initManager(abort, 0.002), APR_MEMORY_NOT_OPENED);
  EXPECT_FALSE(aprFailed(APR_MEMORY_NOT_OPENED));
  bool reported = false;
  // rfind with position 0 matches only at the start of the text, so further details may follow the
  // address.
  for (const auto& r : diagnoses.log->records())
    if (r.text.rfind("Not able to open memory with datalayer RT address: " + master + "/realtime_data/input", 0) == 0)
      reported = true;
  EXPECT_TRUE(reported);
  // Taken after the boot, so only accesses made by the cycle itself can raise the count.
  const int before = user->begins;
  manager.processDataAt();
  EXPECT_GT(user->begins, before);
  std::map<std::string, IFieldbusMaster*> masters;
  manager.getFieldbusInstances(masters);
  ASSERT_EQ(masters.size(), 1u);
  EXPECT_EQ(masters.begin()->second->getActDcBaseTime(), 0.0);
}

// The boot closes and rebuilds the memory groups and the fieldbus masters
// while the callables may still be inside a cycle that began in Running: the
// cycle is shut out and waited for first, so it never walks a group or a
// master that the boot frees.
TEST(FieldbusMasterEdges, CycleBesideARebootNeverUsesAFreedMemory) {
  axprof_test::DiagnosisScope diagnoses;
  ClosedMasterSetup setup(std::make_shared<FakeMemoryUser>());
  AxisProfileManager& manager = setup.manager;
  std::atomic<bool> abort{false};
  // Repeats the boot steps in their required order. An ASSERT that fails leaves only this lambda,
  // so the test still reaches the join below and never destroys a running thread.
  auto boot = [&] {
    ASSERT_EQ(manager.initDeviceInfoMgr(), APR_OK);
    ASSERT_EQ(manager.browseFieldbusMasterInstance(abort), APR_OK);
    ASSERT_EQ(manager.initManager(abort, 0.002), APR_MEMORY_NOT_OPENED);
  };
  boot();
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::thread cycle([&] {
    while (!stop.load()) {
      // The results are ignored because a cycle may be shut out while a boot is rebuilding the
      // groups; only staying clear of freed objects matters here.
      manager.processDataAt();
      manager.processDataMdt();
      cycles.fetch_add(1);
    }
  });
  // The reboots run beside cycles that are already going.
  while (cycles.load() == 0) std::this_thread::yield();
  // Repeated so that reboots meet the cycle at different points; one round could easily miss the
  // critical moment.
  for (int i = 0; i < 20; ++i) boot();
  stop.store(true);
  cycle.join();
  EXPECT_GT(cycles.load(), 0);
}

// Only 0 ends an access normally: any other answer of endAccess, also a
// positive one, is an access error of that cycle, traced once per run.
TEST(FieldbusMasterEdges, EndOfAccessOtherThanZeroIsAnAccessError) {
  axprof_test::DiagnosisScope diagnoses;
  auto memory = std::make_shared<FakeMemoryUser>();
  ClosedMasterSetup setup(memory);
  AxisProfileManager& manager = setup.manager;
  std::atomic<bool> abort{false};
  ASSERT_EQ(manager.initDeviceInfoMgr(), APR_OK);
  ASSERT_EQ(manager.browseFieldbusMasterInstance(abort), APR_OK);
  ASSERT_EQ(manager.initManager(abort, 0.002), APR_MEMORY_NOT_OPENED);
  // Created after the boot, so only messages of the cycles below are counted.
  axprof_test::TraceCapture capture;
  // One entry is enough: the first endAccess of the cycle takes it, and later calls answer DL_OK
  // again.
  memory->endResults = {DL_OK_NO_CONTENT};
  EXPECT_EQ(manager.processDataAt(), APR_DL_ERROR);
  // The list is filled again for a second failing cycle, which must not add a second trace.
  memory->endResults = {DL_OK_NO_CONTENT};
  EXPECT_EQ(manager.processDataAt(), APR_DL_ERROR);
  EXPECT_EQ(capture.count("Could not end access of input RT-Memory axisprofile/test/input"), 1u);
  // The output direction keeps its own record: its first failure is traced although the input side
  // has already reported one.
  memory->endResults = {DL_OK_NO_CONTENT};
  EXPECT_EQ(manager.processDataMdt(), APR_DL_ERROR);
  EXPECT_EQ(capture.count("Could not end access of output RT-Memory"), 1u);
}
