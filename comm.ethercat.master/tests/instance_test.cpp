// Master instances over the master stack, on the real data layer and a
// simulated bus segment on the port "lo".
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cem_results.h"
#include "cem_test_access.h"
#include "cem_test_support.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ethercat_master/ethercat_master.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/data_layer/rt/sections/rt_sections.h"
#include "features/settings_files/ethercat_ini.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "platform/logsvc/log_services.h"

// The stack's configuration answer and its reading of the checksum object,
// changed while a test asks for it.
namespace cem_test {
// While true, an ECM_S_OK from the stack's configuration call is reported as ECM_E_CONFIG_WARNING.
// Failures pass unchanged, so the flag never hides a real error. It is atomic, so a test can
// change it while another thread is in the wrapper.
std::atomic<bool> g_configureWarns{false};
// While true, a successful upload of object 0x2002:2 at address 0 reports 2 received bytes instead
// of 4. Other uploads are untouched.
std::atomic<bool> g_eniChecksumShort{false};
}  // namespace cem_test

// Defining the stack's own C symbol in the test program makes the dynamic linker bind the master's
// calls to this wrapper first, so results can be changed without touching the stack. This needs
// the stack to be a shared library, and the signature must stay identical to the one in ecm_api.h.
extern "C" ECM_UINT32 u32ECM_Configure(ECM_UINT32 number, const uECM_MASTER_CONFIG_PARAMS* params, const char* eniPath,
                                       ECM_UINT32 eniPathLength) {
  using Configure = ECM_UINT32 (*)(ECM_UINT32, const uECM_MASTER_CONFIG_PARAMS*, const char*, ECM_UINT32);
  // RTLD_NEXT skips this definition and finds the next one in load order, which is the stack's. A
  // plain call by name would recurse into the wrapper. The static local does the lookup once, and
  // its initialisation is thread-safe.
  static const auto stack = reinterpret_cast<Configure>(dlsym(RTLD_NEXT, "u32ECM_Configure"));
  const ECM_UINT32 result = stack(number, params, eniPath, eniPathLength);
  // The real call has already run here, so with the warning reported the stack is still fully
  // configured and later steps can work on it.
  return result == ECM_S_OK && cem_test::g_configureWarns.load() ? ECM_E_CONFIG_WARNING : result;
}

// Same interposition as for u32ECM_Configure: the upload is done by the stack, and only the
// reported length may be altered afterwards.
extern "C" ECM_UINT32 u32ECM_CoeSdoUpload(ECM_UINT32 number, eECM_AddressType addressType, ECM_UINT16 address,
                                          ECM_UINT16 index, ECM_UINT8 subIndex, ECM_BOOL completeAccess, void* buffer,
                                          ECM_UINT32 bufferLength, ECM_UINT32* receivedLength, ECM_UINT32 timeoutMs) {
  using Upload = ECM_UINT32 (*)(ECM_UINT32, eECM_AddressType, ECM_UINT16, ECM_UINT16, ECM_UINT8, ECM_BOOL, void*,
                                ECM_UINT32, ECM_UINT32*, ECM_UINT32);
  static const auto stack = reinterpret_cast<Upload>(dlsym(RTLD_NEXT, "u32ECM_CoeSdoUpload"));
  const ECM_UINT32 result = stack(number, addressType, address, index, subIndex, completeAccess, buffer, bufferLength,
                                  receivedLength, timeoutMs);
  // The null check comes before the flag because the length is written through this pointer. The
  // data in the buffer stays as the stack delivered it, so a caller notices the change only if it
  // compares the received length with 4.
  if (result == ECM_S_OK && address == 0 && index == 0x2002 && subIndex == 2 && receivedLength != nullptr &&
      cem_test::g_eniChecksumShort.load())
    *receivedLength = 2;
  return result;
}

namespace cem_test {
namespace {

// Both addresses contain the instance name m1, so a test that looks up these areas has to create
// its instance under exactly that name.
constexpr const char* kInput = "fieldbuses/ethercat/master/instances/m1/realtime_data/input";
constexpr const char* kOutput = "fieldbuses/ethercat/master/instances/m1/realtime_data/output";

// Rounds up to the next multiple of 16 and leaves multiples alone: 0 gives 0, 16 gives 16, and 124
// gives 139 / 16 * 16 = 128.
uint64_t align16(uint64_t v) { return (v + 15) / 16 * 16; }

// The expectation is not fatal: if the calculation fails, the test is marked failed and goes on
// with whatever crc then holds, 0 unless the call wrote something.
uint32_t fileCrc(const fs::path& p) {
  uint32_t crc = 0;
  EXPECT_EQ(u32ECAT_CalculateCrc32File(p.c_str(), &crc), 0x00EC0000u);
  return crc;
}

// The tests compare kind 2 with the checksum of ethercat.ini, and kind 1 with object 0x2002:2, the
// network information's checksum. A value of 0 is a legal result and is expected after a
// configuration that stopped early.
uint32_t stackChecksum(uint32_t number, uint32_t kind) {
  uint32_t value = 0;
  ECM_UINT32 length = 0;
  EXPECT_EQ(u32ECM_GetMasterChecksum(number, kind, &value, 4, &length), ECM_S_OK);
  return value;
}

// Tests attach a segment where they need a bus, then start the manager, then create instances. The
// helpers reach into the manager's private map, so the tests can look at an instance directly as
// well as through its published interface.
class CemInstance : public MasterFixture {
 protected:
  // Uses find and not operator[], so asking for an absent name does not insert an empty entry in
  // the manager's map. Null means no manager or no such instance. The pointer belongs to the
  // manager and must be fetched again after a stop and start.
  EthercatMaster* instance(const std::string& name) {
    auto* manager = poCEM_EthercatManager.load();
    if (manager == nullptr) return nullptr;
    auto& map = CemManagerAccess::data(manager)->m_instances;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
  }
  // The services must be provided before the manager is initialised and started. Tests that
  // inspect m_memory pass true. The ASSERT macros leave only this helper, so a failure here does
  // not by itself end the calling test.
  void startManager(bool fakeMemory) {
    provideServices(fakeMemory);
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  }
  std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // The resource comes as a pointer with a length, so the text is built from both and does not
  // rely on a terminating zero.
  std::string defaultIni() {
    const uint8_t* data = nullptr;
    size_t size = 0;
    xResourceManager::poGetInstance()->u32GetResourcePointerByName("DEFAULT_ETHERCAT_INI", &data, &size);
    return std::string(reinterpret_cast<const char*>(data), size);
  }
};

// Runs with the real memory factory, whose abilities depend on the machine. The test therefore
// first finds out which of two outcomes is right, and then demands exactly that one.
TEST_F(CemInstance, CreateOnTheRealDataLayerStopsOnlyAtAMissingMemory) {
  attachSegment(ecat_segment::SegmentDescription{});
  std::shared_ptr<comm::datalayer::IMemoryOwner> probe;
  const bool memoryMissing =
      m_system->factory()->createMemorySync(probe, "cem/probe", nullptr, 16, comm::datalayer::MemoryType::Input) ==
      comm::datalayer::DlResult(DL_UNSUPPORTED);
  // The probe is removed again before the manager starts, so it does not stay in the factory next
  // to the instance's own memories. Where the creation was refused there is nothing to delete.
  if (probe) m_system->factory()->deleteMemorySync(probe);
  startManager(false);
  std::string address;
  const uint32_t r = create("m1", "lo", &address);
  if (memoryMissing) {
    // The memory step reports its failure; the instance is cleaned up.
    EXPECT_EQ(r, CEM_E_NO_MEMORY);
    // The rollback has to reach all three places where a half-made instance could remain: its
    // folder on disk, the manager's map and the master in the stack.
    EXPECT_FALSE(fs::exists(bundleConfig() / "m1"));
    EXPECT_EQ(instance("m1"), nullptr);
    eECM_State state;
    EXPECT_EQ(u32ECM_GetMasterState(0, &state), ECM_E_NO_MASTER);
  } else {
    EXPECT_EQ(r, CEM_S_OK);
  }
}

// Creating an instance without any files must write the default ones, enter the instance in
// instances.ini and configure the stack from them. The test follows the result through disk, stack
// checksums and the instance's own answers.
TEST_F(CemInstance, CreatedInstanceRunsOnTheDefaultFilesWithTheirChecksums) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  std::string address;
  ASSERT_EQ(create("m1", "lo", &address), CEM_S_OK);
  EXPECT_EQ(address, "fieldbuses/ethercat/master/instances/m1");
  const fs::path folder = bundleConfig() / "m1";
  // These are the exact byte counts of the built-in default files. Whoever changes a default file
  // has to adapt them here and in the test that deletes the settings file.
  EXPECT_EQ(fs::file_size(folder / "ethercat.ini"), 537u);
  EXPECT_EQ(fs::file_size(folder / "ethercat.xml"), 5408u);
  const std::string list = readText(bundleConfig() / "instances.ini");
  EXPECT_NE(list.find("Instances=m1\n"), std::string::npos) << list;
  EXPECT_NE(list.find("[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n"), std::string::npos) << list;
  // The checksum held by the stack is compared with one calculated from the file on disk, which
  // shows that the file written and the settings announced belong together.
  EXPECT_EQ(stackChecksum(0, 2), fileCrc(folder / "ethercat.ini"));
  uint32_t eniCrc = 0;
  ECM_UINT32 length = 0;
  // Station address 0 reaches the master's own dictionary instead of a slave. The object's value
  // must be the same number that the instance stored in the stack as checksum kind 1.
  ASSERT_EQ(u32ECM_CoeSdoUpload(0, eECM_AddressType_STATION, 0, 0x2002, 2, 0, &eniCrc, 4, &length, 1), ECM_S_OK);
  EXPECT_EQ(stackChecksum(0, 1), eniCrc);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(EthercatMasterParts::instanceData(m)->boCyclic());
  rCEM_LINK_LAYER_ONLINE_INFO online{};
  ASSERT_EQ(m->u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType_MAIN, &online), CEM_S_OK);
  EXPECT_STREQ(online.acPort, "lo");
  EXPECT_STREQ(online.acLinkLayerType, "SocketApi");
  EXPECT_STREQ(online.acLinkLayerArgs, "--name \"lo\"");
  uint32_t status = 0;
  ASSERT_EQ(m->u32GetMasterStatus(&status), CEM_S_OK);
  EXPECT_EQ(status & (1u << 29), 0u);  // no port error
  char sync[32];
  ASSERT_EQ(m->u32GetConfigSyncMode(sync, sizeof sync), CEM_S_OK);
  EXPECT_STREQ(sync, "FREERUN");
}

// A port that no link layer knows gets the link-down parameters: the master
// is created all the same, with the port error set and no port online.
TEST_F(CemInstance, AnUnknownPortStartsTheMasterWithThePortError) {
  // The segment is attached as in the other tests, so the port error can come only from the port's
  // name and not from a missing bus.
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "nosuchport0"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  uint32_t status = 0;
  ASSERT_EQ(m->u32GetMasterStatus(&status), CEM_S_OK);
  EXPECT_NE(status & (1u << 29), 0u);
  rCEM_LINK_LAYER_ONLINE_INFO online{};
  ASSERT_EQ(m->u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType_MAIN, &online), CEM_S_OK);
  // Empty strings are the answer for no port online. The call itself still succeeds, so a caller
  // has to look at the text and not at the return code.
  EXPECT_STREQ(online.acPort, "");
  EXPECT_STREQ(online.acLinkLayerArgs, "");
  uint32_t number = 99;
  eECM_State state = eECM_State_UNKNOWN;
  ASSERT_EQ(m->u32GetInterfaceNumber(&number), CEM_S_OK);
  EXPECT_EQ(u32ECM_GetMasterState(number, &state), ECM_S_OK);  // the master exists in the stack
}

// Recomputes the layout of the shared memories from the sizes the stack reports and compares it
// with what the instance built. Data layer users depend on these offsets, so a moved section has
// to show up here.
TEST_F(CemInstance, MemoriesHaveTheSectionLayoutAndMapsOfTheStack) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  ECM_UINT32 outSize = 0, inSize = 0, diagSize = 0;
  ASSERT_EQ(u32ECM_GetProcessDataSize(0, &outSize, &inSize), ECM_S_OK);
  ASSERT_EQ(u32ECM_GetDiagnosisImageSize(0, &diagSize), ECM_S_OK);
  // The input memory holds the slaves' inputs, then the 124-byte master record, then the diagnosis
  // image, each starting on a multiple of 16. With 20 input bytes and 10 diagnosis bytes the
  // record starts at 32, the image at align16(156) = 160, and the end is align16(170) = 176.
  const uint64_t master = align16(inSize);
  const uint64_t wkc = align16(master + 124);
  const uint64_t debug = align16(wkc + diagSize);
  auto in = m_memory->area(kInput);
  auto out = m_memory->area(kOutput);
  ASSERT_TRUE(in && out);
  // The area ends exactly where the next section would begin, so in this setup nothing follows the
  // diagnosis image.
  EXPECT_EQ(in->bytes.size(), debug);
  EXPECT_EQ(out->bytes.size(), align16(outSize));
  uint64_t offset = 0;
  auto* image = CemTestAccess::inputImage(*EthercatMasterParts::dataLayerRt(instance("m1")));
  ASSERT_EQ(image->u32GetMsuWkcValidSectionOffset(&offset), CEM_S_OK);
  EXPECT_EQ(offset, wkc);
  // The revision is built from both checksums plus a constant, in 32 bits that wrap on overflow. A
  // change of either file thus normally gives a new revision, by which users notice that their map
  // is out of date.
  const uint32_t revision = stackChecksum(0, 1) + stackChecksum(0, 2) + 0x1910u;
  const auto* map = comm::datalayer::GetMemoryMap(in->map.getData());
  EXPECT_EQ(map->revision(), revision);
  ASSERT_NE(map->variables(), nullptr);
  std::vector<std::string> names;
  for (const auto* v : *map->variables()) {
    names.push_back(v->name()->str());
    EXPECT_TRUE(v->metadata()->operations()->read());
    EXPECT_FALSE(v->metadata()->operations()->write());
    EXPECT_FALSE(v->metadata()->operations()->browse());
  }
  // LookupByKey is a binary search, so the names must be sorted. In an unsorted map the lookups
  // below could miss variables that are present.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto* current = map->variables()->LookupByKey("Master/States.Current");
  ASSERT_NE(current, nullptr);
  // Map offsets count bits while the section offsets count bytes, hence the factor 8.
  EXPECT_EQ(current->bitoffset(), 8 * master);
  EXPECT_EQ(current->type()->str(), "types/plc/udint");
  const auto* cycleTime = map->variables()->LookupByKey("Master/Task.CycleTime");
  ASSERT_NE(cycleTime, nullptr);
  // 320 bits are 40 bytes, so the cycle time lies at byte 40 of the master record. The
  // sixteen-drive test reads it from the same place.
  EXPECT_EQ(cycleTime->bitoffset(), 8 * master + 320);
  EXPECT_EQ(cycleTime->metadata()->unit()->str(), "ns");
}

// An image gives its memory back owner first, then its own user; a
// working-counter section without the stack's diagnosis image copies nothing,
// also when it has no size yet.
TEST_F(CemInstance, ImagesDeleteTheirMemoryBeforeClosingTheirUser) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  // With the list empty at this point, the entries checked below come from this one removal. They
  // must appear in the order delete, then close.
  ASSERT_TRUE(m_memory->releases().empty());
  ASSERT_EQ(CemTestAccess::inputImage(*EthercatMasterParts::dataLayerRt(instance("m1")))->u32RemoveMemory(), CEM_S_OK);
  EXPECT_EQ(m_memory->releases(), (std::vector<std::string>{"delete", "close"}));
  EXPECT_EQ(m_memory->area(kInput), nullptr);

  // Built without its sources, the section must refuse the copy and leave the target bytes as they
  // were. Otherwise readers would take leftover data for working-counter states.
  RtSectionMsuWkcValidIn section(nullptr, nullptr, true);
  uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(section.u32Copy(buffer, sizeof buffer), CEM_E_NO_MEMORY);
  EXPECT_EQ(buffer[0], 1);
}

// Follows a full configuration of sixteen drives from the two files through the stack and the
// memory map to the bytes a data layer user reads, then checks which later configurations are
// refused or applied.
TEST_F(CemInstance, SixteenDriveConfigurationReachesADataLayerUser) {
  const auto desc = ecat_segment::makeCia402Segment(16);
  attachSegment(desc);
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  // Kept from the default configuration, for two uses: the new revision has to differ from it, and
  // a user who still holds it has to be turned away further down.
  const uint32_t oldRevision = CemTestAccess::revision(*CemTestAccess::inputImage(*EthercatMasterParts::dataLayerRt(m)));
  auto ini = bytes(defaultIni());
  auto eni = bytes(ecat_segment::generateEni(desc));
  ASSERT_EQ(m->u32SetConfig(ini, eni), CEM_S_OK);
  const fs::path folder = bundleConfig() / "m1";
  EXPECT_EQ(readText(folder / "ethercat.xml"), ecat_segment::generateEni(desc));
  EXPECT_EQ(stackChecksum(0, 2), fileCrc(folder / "ethercat.ini"));
  // Fetched only after the configuration, which replaces the memories. An area taken earlier would
  // show the map of the default files.
  auto in = m_memory->area(kInput);
  ASSERT_TRUE(in);
  const uint32_t revision = CemTestAccess::revision(*CemTestAccess::inputImage(*EthercatMasterParts::dataLayerRt(m)));
  EXPECT_NE(revision, oldRevision);
  EXPECT_EQ(revision, stackChecksum(0, 1) + stackChecksum(0, 2) + 0x1910u);
  // The map's variables are the stack's descriptions, slave by slave.
  const auto* map = comm::datalayer::GetMemoryMap(in->map.getData());
  // The sixteen drives have the consecutive stations 1001 to 1016. For each one the stack is asked
  // for the count first, so that the list can be sized before it is filled.
  for (uint16_t station = 1001; station <= 1016; ++station) {
    ECM_UINT32 count = 0;
    ASSERT_EQ(u32ECM_GetNumberOfVariables(0, eECM_AddressType_STATION, station, 0, &count), ECM_S_OK);
    std::vector<rECM_VARIABLE_INFO> infos(count);
    ASSERT_EQ(u32ECM_GetVariableInfos(0, eECM_AddressType_STATION, station, 0, infos.data(), count, &count), ECM_S_OK);
    uint32_t ours = 0;
    ASSERT_EQ(m->u32GetNumVariables(eCEM_AddressType_STATION, station, eCEM_ProcessDataType_INPUT, &ours), CEM_S_OK);
    EXPECT_EQ(ours, count);
    for (const auto& info : infos) {
      // strnlen stops at the field's size, so a name that fills the whole field without a
      // terminating zero is still read correctly.
      const std::string name(info.szName, strnlen(info.szName, sizeof info.szName));
      const auto* v = map->variables()->LookupByKey(name.c_str());
      ASSERT_NE(v, nullptr) << name;
      // The offsets agree without any correction because the slaves' inputs are the first section
      // of the memory. A section put in front of them would shift every variable and break this.
      EXPECT_EQ(v->bitoffset(), info.u32BitOffset) << name;
      EXPECT_EQ(v->bitsize(), info.u32BitSize) << name;
    }
  }
  // The output memory's map marks every variable writable, the input's none;
  // each variable is a readable leaf with its four texts written.
  auto out = m_memory->area(kOutput);
  ASSERT_TRUE(out);
  for (const auto& [area, writable] : {std::pair{in, false}, std::pair{out, true}}) {
    const auto* variables = comm::datalayer::GetMemoryMap(area->map.getData())->variables();
    ASSERT_NE(variables, nullptr);
    // An empty map would let the loop below pass without checking anything.
    ASSERT_GT(variables->size(), 0u);
    for (const auto* v : *variables) {
      const auto* metadata = v->metadata();
      ASSERT_NE(metadata, nullptr);
      EXPECT_EQ(metadata->nodeClass(), comm::datalayer::NodeClass_Variable);
      const auto* ops = metadata->operations();
      ASSERT_NE(ops, nullptr);
      EXPECT_TRUE(ops->read());
      EXPECT_EQ(ops->write(), writable) << v->name()->str();
      EXPECT_FALSE(ops->create());
      EXPECT_FALSE(ops->delete_());
      EXPECT_FALSE(ops->browse());
      EXPECT_NE(metadata->description(), nullptr);
      EXPECT_NE(metadata->descriptionUrl(), nullptr);
      EXPECT_NE(metadata->displayName(), nullptr);
      EXPECT_NE(metadata->unit(), nullptr);
    }
  }
  // A cycle of the stand-in writes the drives' inputs; a user reads them.
  ASSERT_TRUE(reach(0, eECM_State_SAFEOP));
  // The memory gets its values from the cycle, so some cycles have to run after the state is
  // reached before anything can be read from it.
  for (int i = 0; i < 20; ++i) cycle(0);
  rCEM_VARIABLE_INFO vars[16];
  uint32_t n = 0;
  ASSERT_EQ(m->u32GetVariableInfos(eCEM_AddressType_STATION, 1003, eCEM_ProcessDataType_INPUT, vars, 16, &n), CEM_S_OK);
  // 0x6041 is the CiA 402 status word. It is found by index and not by position, so the order of
  // the drive's inputs does not matter.
  const auto status = std::find_if(vars, vars + n, [](const rCEM_VARIABLE_INFO& v) { return v.u16Index == 0x6041; });
  ASSERT_NE(status, vars + n);
  std::shared_ptr<comm::datalayer::IMemoryUser> user;
  ASSERT_EQ(m_memory->openMemory(user, kInput), DL_OK);
  uint8_t* buffer = nullptr;
  // A user who still works with the old map must not get the memory, because its offsets describe
  // another layout. Only the current revision opens it.
  EXPECT_EQ(user->beginAccess(buffer, oldRevision), DL_RT_WRONGREVISON);
  ASSERT_EQ(user->beginAccess(buffer, revision), DL_OK);
  uint16_t word = 0;
  // The bit offset becomes a byte offset, which works because the status word starts on a byte
  // boundary. memcpy avoids an unaligned read.
  std::memcpy(&word, buffer + status->u32BitOffset / 8, 2);
  // The cycle copies the master record behind the slaves' inputs.
  ECM_UINT32 outSize = 0, inSize = 0;
  ASSERT_EQ(u32ECM_GetProcessDataSize(0, &outSize, &inSize), ECM_S_OK);
  uint32_t cycleNs = 0, state = 0;
  // The master record starts at align16(inSize): the current state is its first word and the cycle
  // time lies 40 bytes further. Both are copied out before endAccess, after which the buffer must
  // not be used.
  std::memcpy(&cycleNs, buffer + align16(inSize) + 40, 4);
  std::memcpy(&state, buffer + align16(inSize), 4);
  EXPECT_EQ(cycleNs, 2000000u);  // 2000 us of the default settings
  // 4 is the EtherCAT code for SAFEOP, the state reached above.
  EXPECT_EQ(state, 4u);
  user->endAccess();
  int64_t drive = -1;
  // The segment counts its drives from 0, so drive 2 is station 1003. The value comes as 64 bits
  // and is cut to 16 for the comparison with the word read from memory.
  ASSERT_TRUE(m_segment->driveValue(2, 0x6041, 0, drive));
  EXPECT_EQ(word, static_cast<uint16_t>(drive));
  EXPECT_NE(std::string(status->acDescription).find("TxPDO"), std::string::npos) << status->acDescription;
  // Above INIT a new configuration is refused and nothing changes.
  const std::string before = readText(folder / "ethercat.ini");
  auto other = bytes(defaultIni() + "\n# changed\n");
  EXPECT_EQ(m->u32SetConfig(other, eni), CEM_E_STATE_REFUSED);
  EXPECT_EQ(readText(folder / "ethercat.ini"), before);
  // Back in INIT, so that the refusals and successes below depend on the arguments alone and no
  // longer on the state. Empty settings are invalid, while empty network information is allowed.
  ASSERT_TRUE(reach(0, eECM_State_INIT));
  auto empty = std::vector<uint8_t>{};
  EXPECT_EQ(m->u32SetConfig(empty, eni), CEM_E_INVALID_ARG);
  // An empty network information file applies the settings alone: the old
  // file goes, the stack is configured without a path and its answer is
  // passed on unchanged.
  uECM_MASTER_CONFIG_PARAMS params{};
  ASSERT_EQ(m->u32GetMasterConfigParams(&params), CEM_S_OK);
  // The expected answer is taken from the stack itself with the same parameters and no path, so
  // the test does not fix a particular code.
  const uint32_t withoutPath = u32ECM_Configure(0, &params, nullptr, 0);
  EXPECT_EQ(m->u32SetConfig(other, empty), withoutPath);
  EXPECT_FALSE(fs::exists(folder / "ethercat.xml"));
  EXPECT_EQ(readText(folder / "ethercat.ini"), defaultIni() + "\n# changed\n");
  // Both vectors are filled beforehand to show what the call does with them. The settings are
  // replaced, but the second vector keeps its 7 because there is no file to read. A caller
  // therefore cannot tell a missing file from the return code.
  std::vector<uint8_t> readIni{1}, readEni{7};
  ASSERT_EQ(m->u32GetConfig(readIni, readEni), CEM_S_OK);
  EXPECT_EQ(readIni, other);
  EXPECT_EQ(readEni, std::vector<uint8_t>{7});
}

// A bus whose slaves have no outputs at all: the outputs' section is empty
// and maps, so the configuration and both memories are there.
TEST_F(CemInstance, SlavesWithoutOutputsLeaveTheOutputSectionEmpty) {
  // One slave with a single input entry. Its outputs are left at their default, so the stack has
  // no output data to describe.
  ecat_segment::SlaveDescription slave;
  slave.name = "Inputs";
  slave.vendorId = 2;
  slave.productCode = 0x03EC3052;
  slave.station = 1001;
  slave.inputs = {ecat_segment::PdoEntry{0x6000, 1, 16, 6, "Value"}};
  ecat_segment::SegmentDescription desc;
  desc.slaves = {slave};
  attachSegment(desc);
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  auto ini = bytes(defaultIni());
  auto eni = bytes(ecat_segment::generateEni(desc));
  ASSERT_EQ(m->u32SetConfig(ini, eni), CEM_S_OK);
  // outputs starts at 99, so the 0 expected below must have been written by the call. A slave
  // without outputs is a valid answer and not an error.
  uint32_t inputs = 0, outputs = 99;
  ASSERT_EQ(m->u32GetNumVariables(eCEM_AddressType_STATION, 1001, eCEM_ProcessDataType_INPUT, &inputs), CEM_S_OK);
  ASSERT_EQ(m->u32GetNumVariables(eCEM_AddressType_STATION, 1001, eCEM_ProcessDataType_OUTPUT, &outputs), CEM_S_OK);
  EXPECT_EQ(inputs, 1u);
  EXPECT_EQ(outputs, 0u);
  EXPECT_TRUE(m_memory->area(kInput));
  EXPECT_TRUE(m_memory->area(kOutput));
}

// The stack's configuration warning counts as success for going on: DC,
// checksums, endpoint and memories follow. A checksum object read with
// another length than 4 stops the configuration before the endpoint, with
// the settings' checksum set and the other one 0.
TEST_F(CemInstance, AConfigurationWarningGoesOnAndAShortChecksumStopsBeforeTheEndpoint) {
  const auto desc = ecat_segment::makeCia402Segment(2);
  attachSegment(desc);
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  auto ini = bytes(defaultIni());
  auto eni = bytes(ecat_segment::generateEni(desc));
  const fs::path folder = bundleConfig() / "m1";
  // The flag is raised around this single call and lowered before any check, so that neither the
  // rest of this test nor a later one sees altered answers.
  g_configureWarns.store(true);
  const uint32_t warned = m->u32SetConfig(ini, eni);
  g_configureWarns.store(false);
  EXPECT_EQ(warned, CEM_S_OK);
  EXPECT_EQ(stackChecksum(0, 2), fileCrc(folder / "ethercat.ini"));
  // The first run leaves a checksum other than 0 and an input memory. That gives the opposite
  // checks after the short read their meaning: the second run must have cleared the checksum and
  // removed the memory.
  EXPECT_NE(stackChecksum(0, 1), 0u);
  EXPECT_TRUE(m_memory->area(kInput));

  g_eniChecksumShort.store(true);
  const uint32_t shortRead = m->u32SetConfig(ini, eni);
  g_eniChecksumShort.store(false);
  EXPECT_EQ(shortRead, CEM_E_FAILED);
  EXPECT_EQ(stackChecksum(0, 2), fileCrc(folder / "ethercat.ini"));
  EXPECT_EQ(stackChecksum(0, 1), 0u);
  EXPECT_FALSE(m_memory->area(kInput));
}

// An instance listed in instances.ini with files of its own must start on them unchanged. Once the
// settings file is missing, the defaults are written.
TEST_F(CemInstance, DefaultsAreWrittenOnlyWhenTheSettingsFileIsMissing) {
  const auto desc = ecat_segment::makeCia402Segment(2);
  attachSegment(desc);
  const fs::path folder = bundleConfig() / "m1";
  // A cycle time of 4000 differs from the default 2000, so the value read back below shows that
  // this file was used.
  const std::string ini = "[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=4000\n";
  writeText(folder / "ethercat.ini", ini);
  writeText(folder / "ethercat.xml", ecat_segment::generateEni(desc));
  // The list and the files must be on disk before the manager starts, because here the instance
  // comes from the start and not from a create call.
  writeInstancesIni("[EtherCAT.Master]\nInstances=m1\n[EtherCAT.Master.Instances.m1]\nFolderName=m1\nPort=lo\n");
  startManager(true);
  ASSERT_NE(instance("m1"), nullptr);
  EXPECT_EQ(readText(folder / "ethercat.ini"), ini);
  EXPECT_EQ(readText(folder / "ethercat.xml"), ecat_segment::generateEni(desc));
  uECM_MASTER_CONFIG_PARAMS params{};
  ASSERT_EQ(instance("m1")->u32GetMasterConfigParams(&params), CEM_S_OK);
  EXPECT_EQ(params.rType03.u32CycleTimeUs, 4000u);
  ASSERT_EQ(u32CEM_Stop(), CEM_S_OK);
  fs::remove(folder / "ethercat.ini");
  ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
  EXPECT_EQ(fs::file_size(folder / "ethercat.ini"), 537u);
  // Only ethercat.ini was deleted, yet ethercat.xml has the default size again: the two defaults
  // are written as a pair, and an existing network information file is replaced along with the
  // missing settings.
  EXPECT_EQ(fs::file_size(folder / "ethercat.xml"), 5408u);
}

TEST_F(CemInstance, MissingSettingsSourceLeavesTheFilesAndTheMaster) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  const fs::path folder = bundleConfig() / "m1";
  const std::string ini = readText(folder / "ethercat.ini");
  const std::string eni = readText(folder / "ethercat.xml");
  // The source path lies in the test's own directory and was never written, so the failure comes
  // from the missing file. The master must stay usable with its previous files.
  EXPECT_EQ(instance("m1")->u32SetConfigFiles((m_dir.path() / "none.ini").c_str(), ""), CEM_E_FAILED);
  EXPECT_EQ(readText(folder / "ethercat.ini"), ini);
  EXPECT_EQ(readText(folder / "ethercat.xml"), eni);
  // No file with .tmp in its name may be left behind by the refused change.
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A copy that fails half-way (a source that cannot be read) keeps both
// previous files: deleting them first would leave the instance with a new
// settings file and no network information file, or with neither.
TEST_F(CemInstance, AFailedCopyKeepsThePreviousFiles) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  const fs::path folder = bundleConfig() / "m1";
  const std::string ini = readText(folder / "ethercat.ini");
  const std::string eni = readText(folder / "ethercat.xml");
  const fs::path newIni = m_dir.path() / "new.ini";
  writeText(newIni, "[EtherCAT.Master]\nCycleTimeUs=4000\n");
  // The first case fails at the second file, after readable settings, and so shows that the pair
  // is changed together or not at all. /proc/self/mem can be opened, but reading from its start
  // fails because address 0 is not mapped. newIni must outlive the table, which holds only a
  // pointer to its text.
  struct Case {
    const char* ini;
    const char* eni;
  } cases[] = {
      {newIni.c_str(), "/proc/self/mem"},  // network information file unreadable
      {"/proc/self/mem", ""},              // settings file unreadable
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instance("m1")->u32SetConfigFiles(c.ini, c.eni), CEM_E_FAILED) << c.ini << " " << c.eni;
    EXPECT_EQ(readText(folder / "ethercat.ini"), ini) << c.ini;
    EXPECT_EQ(readText(folder / "ethercat.xml"), eni) << c.eni;
  }
}

// Without a scheduler no factory counts callables: the stop takes that as
// none registered and releases master and providers. Refusing the stop
// instead would leave the master in the stack and its providers serving the
// nodes of an instance that is about to be deleted.
TEST_F(CemInstance, AnInstanceWithoutASchedulerStops) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  ASSERT_NE(m, nullptr);
  uint32_t number = 99;
  ASSERT_EQ(m->u32GetInterfaceNumber(&number), CEM_S_OK);
  eECM_State state = eECM_State_UNKNOWN;
  ASSERT_EQ(u32ECM_GetMasterState(number, &state), ECM_S_OK);
  EXPECT_EQ(m->u32Stop(false), CEM_S_OK);
  // The number is read before the stop so that the stack can still be asked about it afterwards.
  // Any answer but ECM_S_OK is accepted.
  EXPECT_NE(u32ECM_GetMasterState(number, &state), ECM_S_OK);  // the master is gone from the stack
  comm::datalayer::IProvider* nrt = nullptr;
  comm::datalayer::IProvider* rt = nullptr;
  EthercatMasterParts::instanceData(m)->u32GetNrtProvider(&nrt);
  EthercatMasterParts::instanceData(m)->u32GetRtProvider(&rt);
  EXPECT_EQ(nrt, nullptr);
  EXPECT_EQ(rt, nullptr);
  EXPECT_FALSE(EthercatMasterParts::instanceData(m)->boCyclic());
}

// A start that fails after the node builder exists leaves builder and
// providers to whoever deletes the instance: the destructor releases them.
TEST_F(CemInstance, ADeletedInstanceTakesItsNodeBuilderWithIt) {
  // A local class and lambdas without captures cannot use the function's ordinary local variables,
  // so the counter has to be static.
  static std::atomic<int> live{0};
  // Counts the living builders: construction adds one and destruction takes one away, so the test
  // can see when the instance lets go of its builder.
  struct Counted : InstanceBuilder {
    Counted(const std::string& path, const std::string& name) : InstanceBuilder(path, name) { ++live; }
    ~Counted() override { --live; }
  };
  startManager(true);
  // The creators are replaced before the instance is made, so that its start builds a Counted
  // builder.
  node_builder_seam::vSetCreators(
      [](comm::datalayer::IProvider&, const std::string&, const std::string&) { return new RootBuilder(); },
      [](IEthercatMaster*, comm::datalayer::IProvider&, const std::string& path, const std::string& name,
         const std::string&) -> INodeBuilderInstance* { return new Counted(path, name); });
  // Made by hand and not through the manager's create call, so this test owns the object and
  // deletes it itself.
  auto* m = new EthercatMaster(CemManagerAccess::data(poCEM_EthercatManager.load()), 7);
  // A name that leaves no room for the addresses of the real-time memories.
  ASSERT_EQ(m->u32SetInstanceName(std::string(480, 'n').c_str()), CEM_S_OK);
  // 480 characters are within the 511 allowed for a name. With the 37 characters of the path in
  // front and the 20 of /realtime_data/input behind, however, the memory address would need 537.
  EXPECT_TRUE(cemFailed(m->u32Start()));
  // One living builder shows that the start failed after making it, which is the situation under
  // test. The provider checked next must also still be there.
  EXPECT_EQ(live.load(), 1);
  comm::datalayer::IProvider* nrt = nullptr;
  EthercatMasterParts::instanceData(m)->u32GetNrtProvider(&nrt);
  EXPECT_NE(nrt, nullptr);
  // Counted just before the deletion, so that the difference of one belongs to this instance
  // alone, whatever other providers the factory holds.
  const uint32_t providers = m_system->factory()->getStats().numProviders;
  delete m;
  EXPECT_EQ(live.load(), 0);
  EXPECT_EQ(m_system->factory()->getStats().numProviders, providers - 1);  // its non-real-time one
}

// The identity objects of the master's own dictionary; the software
// version follows SNAP_VERSION. A name that makes the trace unit's name too
// long registers the unit under the name alone, cut and in lower case.
TEST_F(CemInstance, MasterDictionaryIdentityAndTheInstanceTraceUnitName) {
  attachSegment(ecat_segment::SegmentDescription{});
  // Units are named only while a trace service takes them.
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record);
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  startManager(true);
  // 74 characters: behind the 31 of comm.ethercat.master-instances. the unit's name would have
  // 105, so the second round takes the shortened form.
  const std::string longName = "Line" + std::string(70, 'X');
  for (const bool snap : {false, true}) {
    const std::string name = snap ? longName : "m1";
    if (snap) setenv("SNAP_VERSION", "9.9", 1);
    ASSERT_EQ(create(name, "lnkdwn"), CEM_S_OK) << name;
    if (snap) unsetenv("SNAP_VERSION");
    EthercatMaster* m = instance(name);
    ASSERT_NE(m, nullptr);
    uint32_t number = 0;
    ASSERT_EQ(m->u32GetInterfaceNumber(&number), CEM_S_OK);
    // Returns exactly the bytes received, zeros included. That is why a 32-bit zero is compared
    // with a string of four zero characters and not with an empty one.
    auto upload = [&](uint16_t index, uint8_t sub) {
      uint8_t buffer[64] = {};
      ECM_UINT32 got = 0;
      EXPECT_EQ(u32ECM_CoeSdoUpload(number, eECM_AddressType_STATION, 0, index, sub, 0, buffer, sizeof buffer, &got,
                                    100),
                ECM_S_OK)
          << std::hex << index << ":" << int(sub);
      return std::string(reinterpret_cast<const char*>(buffer), got);
    };
    EXPECT_EQ(upload(0x1008, 0), "Ordix CORE");
    EXPECT_EQ(upload(0x1009, 0), "2.11.2");
    EXPECT_EQ(upload(0x100A, 0), snap ? "0.0.0.0" : "1.7.2");
    EXPECT_EQ(upload(0x1018, 1).size(), 4u);
    EXPECT_EQ(upload(0x1018, 2).size(), 4u);
    EXPECT_EQ(upload(0x1018, 3), std::string(4, '\0'));
    EXPECT_EQ(upload(0x1018, 4), std::string(4, '\0'));
    uint32_t index = 0;
    ASSERT_EQ(EthercatMasterParts::instanceData(m)->u32GetTraceIndex(&index), CEM_S_OK);
    // The trace index is the master's number plus one, so every instance has a unit of its own.
    EXPECT_EQ(index, number + 1);
    common::log::trace::TraceUnit* unit = traceUnitIdxMaster().unit(index);
    ASSERT_NE(unit, nullptr);
    // The long name is cut to 63 characters, line followed by 59 x once in lower case. The short
    // one keeps the prefix and becomes comm.ethercat.master-instances.m1.
    std::string expected = snap ? longName.substr(0, 63) : "comm.ethercat.master-instances." + name;
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(unit->name(), expected);
  }
  // The manager stops first and the service is detached after it. Both service and record are
  // local to this test, so they must not stay attached once it returns.
  EXPECT_EQ(u32CEM_Stop(), CEM_S_OK);
  traceConnect().detachTrace();
}

TEST_F(CemInstance, StatusWordAndAnEoeEndpointTheStackCannotLoad) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  uint32_t status = 0;
  // Bit 28 of the status word follows this field in both directions, so the status is put together
  // anew for each query and does not latch.
  EthercatMasterParts::instanceData(m)->u32SetInvalidOrInconsistentField(1);
  ASSERT_EQ(m->u32GetMasterStatus(&status), CEM_S_OK);
  EXPECT_NE(status & (1u << 28), 0u);
  EthercatMasterParts::instanceData(m)->u32SetInvalidOrInconsistentField(0);
  ASSERT_EQ(m->u32GetMasterStatus(&status), CEM_S_OK);
  EXPECT_EQ(status & (1u << 28), 0u);
  rECM_EOE_CONFIG_INFO eoe{};
  EXPECT_EQ(m->u32EoeGetConfigInfo(eECM_AddressType_STATION, 0, &eoe), CEM_E_NOT_SUPPORTED);  // not loaded
  rECM_AOE_NET_ID netId{};
  EXPECT_EQ(m->u32AoeGetNetId(eECM_AddressType_STATION, 0, &netId), CEM_E_NOT_SUPPORTED);  // all zero
  // The stand-in carries no EoE endpoint: its refusal ends the configuration
  // after the checksums, and the memories stay removed.
  auto ini = bytes("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=1000\n"
                   "[EtherCAT.Master.EoE.Endpoint]\nEnabled=TRUE\nIpAddress=192.168.1.2\n");
  auto eni = std::vector<uint8_t>{};
  std::vector<uint8_t> current;
  // Reads back the network information in use, so the next configuration differs in its settings
  // only and the refusal can be traced to the endpoint.
  ASSERT_EQ(m->u32GetConfig(current, eni), CEM_S_OK);
  const uint32_t r = m->u32SetConfig(ini, eni);
  // The stack's code arrives unchanged, with its ECM prefix, and is not translated into one of the
  // CEM results.
  EXPECT_EQ(r, ECM_E_NOT_SUPPORTED);
  EXPECT_EQ(stackChecksum(0, 2), fileCrc(bundleConfig() / "m1" / "ethercat.ini"));
  EXPECT_FALSE(m_memory->area(kInput));
  EXPECT_TRUE(EthercatMasterParts::instanceData(m)->boCyclic());  // restored after the change
}

// The interface's own answers: the master's EoE parameters of a loaded
// endpoint, names refused instead of cut, the link-layer types, user data
// that is never kept and a trace kind that writes nothing.
TEST_F(CemInstance, InterfaceAnswersForTheMasterItself) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  InstanceData* data = EthercatMasterParts::instanceData(m);
  const struct {
    const char* ip;
    const char* mask;
    uint8_t ipBytes[4];
    uint8_t maskBytes[4];
  } endpoints[] = {
      {"192.168.1.2", "255.255.255.0", {2, 1, 168, 192}, {0, 255, 255, 255}},
      {"192.168.100.200x", "255.255.255.255", {0, 0, 0, 0}, {255, 255, 255, 255}},  // 16 characters
  };
  for (const auto& e : endpoints) {
    rCEM_EOE_ENDPOINT_CONFIG_INFO endpoint{};
    endpoint.u8EndpointLoaded = 1;
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 9};
    std::memcpy(endpoint.au8MacAddress, mac, 6);
    std::strcpy(endpoint.acIpAddress, e.ip);
    std::strcpy(endpoint.acSubnetMask, e.mask);
    ASSERT_EQ(data->u32SetEoeEndpointConfigInfo(&endpoint), CEM_S_OK);
    rECM_EOE_CONFIG_INFO eoe{};
    // Filled with a pattern so that a byte the call leaves alone would show. Byte 19 then has to
    // be 0 because it was cleared, not by chance.
    std::memset(&eoe, 0xAA, sizeof eoe);
    ASSERT_EQ(m->u32EoeGetConfigInfo(eECM_AddressType_STATION, 0, &eoe), CEM_S_OK) << e.ip;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&eoe);
    // The record is checked byte by byte: the first byte is 7, the MAC address fills bytes 5 to
    // 10, the IP address 11 to 14 and the mask 15 to 18.
    EXPECT_EQ(bytes[0], 7u) << e.ip;
    EXPECT_EQ(std::memcmp(bytes + 5, mac, 6), 0) << e.ip;
    EXPECT_EQ(std::memcmp(bytes + 11, e.ipBytes, 4), 0) << e.ip;
    EXPECT_EQ(std::memcmp(bytes + 15, e.maskBytes, 4), 0) << e.ip;
    EXPECT_EQ(bytes[19], 0u) << "the rest of the record is cleared";
  }
  // A name of 511 characters is kept, one of 512 refused; a buffer exactly
  // as long as the name leaves no room for its end.
  const std::string longest(511, 'n');
  ASSERT_EQ(m->u32SetInstanceName(longest.c_str()), CEM_S_OK);
  EXPECT_EQ(m->u32SetInstanceName(std::string(512, 'n').c_str()), CEM_E_INVALID_ARG);
  std::vector<char> buffer(512);
  EXPECT_EQ(m->u32GetInstanceName(buffer.data(), 511), CEM_E_INVALID_ARG);
  ASSERT_EQ(m->u32GetInstanceName(buffer.data(), 512), CEM_S_OK);
  EXPECT_EQ(std::string(buffer.data()), longest);
  // The short name is put back because the manager still keeps this instance under the key m1.
  ASSERT_EQ(m->u32SetInstanceName("m1"), CEM_S_OK);
  rCEM_LINK_LAYER_CONFIG_INFO link{};
  // A known type without support and a value outside the known types get different answers, so a
  // caller can tell the two apart.
  EXPECT_EQ(m->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_REDUNDANCY, &link), CEM_E_NOT_SUPPORTED);
  EXPECT_EQ(m->u32GetLinkLayerConfigInfo(static_cast<eCEM_LinkLayerType>(2), &link), CEM_E_INVALID_ARG);
  EXPECT_EQ(m->u32SetUserDataUint32(true, 5), CEM_S_OK);
  uint32_t value = 7;
  ASSERT_EQ(m->u32GetUserDataUint32(true, &value), CEM_S_OK);
  // The 7 was overwritten with 0 and the 5 set before is not returned: setting succeeds without
  // storing anything. Reading the number refuses a null pointer, whereas reading the string
  // accepts one.
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(m->u32GetUserDataUint32(true, nullptr), CEM_E_INVALID_ARG);
  EXPECT_EQ(m->u32GetUserDataString(false, nullptr, 8), CEM_S_OK);
  EXPECT_EQ(m->u32SetTrace(static_cast<eCEM_TraceLogType>(3), "%s", "x"), CEM_S_OK);
}

TEST_F(CemInstance, HooksOfTheStack) {
  attachSegment(ecat_segment::SegmentDescription{});
  startManager(true);
  ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
  EthercatMaster* m = instance("m1");
  // The start-up link query moves on only after three seconds of the master.
  eCEM_StartUpLinkState link = eCEM_StartUpLinkState_NONE;
  EthercatMasterParts::instanceData(m)->u32GetStartupLinkDelay(&link);
  EXPECT_EQ(link, 1u);
  EXPECT_EQ(m->u32ProcessStartupLinkDelay(), CEM_S_OK);
  // Called twice in quick succession: the second call must not move on, since the three seconds
  // have not passed.
  EXPECT_EQ(m->u32ProcessStartupLinkDelay(), CEM_S_OK);
  EthercatMasterParts::instanceData(m)->u32GetStartupLinkDelay(&link);
  EXPECT_EQ(link, 2u);
  // A creation time of 0 makes the master look old enough at once, so the test need not wait.
  // Which of the states 3 and 4 follows is left open.
  EthercatMasterParts::instanceData(m)->u32SetCreateTime(0);
  m->u32ProcessStartupLinkDelay();
  EthercatMasterParts::instanceData(m)->u32GetStartupLinkDelay(&link);
  EXPECT_TRUE(link == 3u || link == 4u) << link;
  EXPECT_EQ(EthercatMaster::u32MasterEventHookStatic(nullptr, 0, eECM_MasterEvent_STATE_CHANGED, nullptr),
            CEM_E_INVALID_ARG);
  // An event type the handler does not know is accepted, even without parameters, so new events of
  // the stack do not turn into errors.
  EXPECT_EQ(m->u32MasterEventHookInstance(static_cast<eECM_MasterEventType>(0x12345), nullptr), CEM_S_OK);
  // A CoE emergency is refused only without parameters or without data.
  uint8_t emergency[8] = {0x10, 0x82, 0x01, 0, 0, 0, 0, 0};
  // A single byte is enough to be accepted although a full emergency has 8. Only a size of 0 or a
  // null pointer is refused.
  const struct {
    void* data;
    uint32_t size;
    uint32_t expected;
  } emergencies[] = {{emergency, 8, CEM_S_OK}, {emergency, 1, CEM_S_OK}, {emergency, 0, CEM_E_INVALID_ARG},
                     {nullptr, 8, CEM_E_INVALID_ARG}};
  for (const auto& e : emergencies) {
    rECM_EVENT_CALLBACK_PARAMS params{e.data, e.size, 0};
    EXPECT_EQ(m->u32MasterEventHookInstance(static_cast<eECM_MasterEventType>(0x80003), &params), e.expected)
        << e.size;
  }
  EXPECT_EQ(m->u32CoeEmergencyHandler(nullptr), CEM_E_INVALID_ARG);
  uint32_t states[4] = {2, 1, 0, 0};
  // The event carries two 32-bit words, so the size must be exactly 8. Both a shorter and a longer
  // one are refused.
  for (uint32_t size : {4u, 16u}) {
    rECM_EVENT_CALLBACK_PARAMS p{states, size, 0};
    EXPECT_EQ(m->u32MasterEventStateChangedHandler(&p), CEM_E_INVALID_ARG) << size;
  }
  // With the latch at 1, the valid event below moves it to 2. The second word of the event, here
  // 1, becomes the current state, so the words are the old state followed by the new one.
  EthercatMasterParts::instanceData(m)->u32SetBaseCycleStartTimeLatchState(static_cast<eCEM_LatchState>(1));
  rECM_EVENT_CALLBACK_PARAMS p{states, 8, 0};
  EXPECT_EQ(m->u32MasterEventHookInstance(eECM_MasterEvent_STATE_CHANGED, &p), CEM_S_OK);
  eCEM_LatchState latch = eCEM_LatchState_NONE;
  uint32_t current = 0;
  EthercatMasterParts::instanceData(m)->u32GetBaseCycleStartTimeLatchState(&latch);
  EthercatMasterParts::instanceData(m)->u32GetMasterStateCurrent(&current);
  EXPECT_EQ(latch, 2u);
  EXPECT_EQ(current, 1u);
  // DC start time: base cycle 1 ms, shift 300 us: T + shift + cycle + 250 ms.
  MasterActSettings act;
  act.u32SetMasterCycleTimeUs(1000);
  act.u32SetOutputShiftTimeNs(300000);
  act.u32SetSendOffsetNs(55555);
  EthercatMasterParts::instanceData(m)->u32SetMasterActSettings(&act);
  EthercatMasterParts::instanceData(m)->u32SetBaseCycleStartTimeCalculatedNs(1000000000ull);
  ECM_UINT64 start = 0;
  ASSERT_EQ(EthercatMaster::u32GetDcStartTimeHook(m, 0, eECM_AddressType_STATION, 0, &start), CEM_S_OK);
  // The sum is 1251300000 ns. The send offset of 55555 is set on purpose and must not appear in
  // it.
  EXPECT_EQ(start, 1000000000ull + 300000 + 1000000 + 250000000);
  act.u32SetMasterCycleTimeUs(4000);
  act.u32SetOutputShiftTimeNs(0);
  EthercatMasterParts::instanceData(m)->u32SetMasterActSettings(&act);
  ASSERT_EQ(EthercatMaster::u32GetDcStartTimeHook(m, 0, eECM_AddressType_STATION, 0, &start), CEM_S_OK);
  // With a 4 ms cycle the lead time is 500 ms instead of 250, which gives 1504000000 ns. The lead
  // time thus depends on the cycle time and is not a fixed constant.
  EXPECT_EQ(start, 1000000000ull + 4000000 + 500000000);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // without a context the format is never read
  EXPECT_EQ(EthercatMaster::u32LinkLayerLogMsgHook(nullptr, 4, "%s %n"), CEM_S_OK);
#pragma GCC diagnostic pop
  // The argument itself contains %s. It must be treated as plain text and not formatted a second
  // time, since there is no further argument to read.
  EXPECT_EQ(EthercatMaster::u32LinkLayerLogMsgHook(m, 4, "100%% %s", "literal %s"), CEM_S_OK);
  EXPECT_EQ(m->u32SetTrace(static_cast<eCEM_TraceLogType>(3), "%s", "x"), CEM_S_OK);
  // The stack's provider callbacks pass on the image's outcome.
  EXPECT_EQ(DataLayerRtInst::u32CallbackInputImageWriteRequest(nullptr, 0, 0, nullptr), CEM_E_INVALID_ARG);
  // A valid context does not help if there is nowhere to put the image's address, so the null
  // output pointer is refused as well.
  EXPECT_EQ(DataLayerRtInst::u32CallbackInputImageWriteRequest(EthercatMasterParts::dataLayerRt(m), 0, 0, nullptr), CEM_E_INVALID_ARG);
  ECM_UINT8* image = nullptr;
  ASSERT_EQ(DataLayerRtInst::u32CallbackInputImageWriteRequest(EthercatMasterParts::dataLayerRt(m), 0, 0, &image), CEM_S_OK);
  EXPECT_NE(image, nullptr);
  // Each granted write request is paired with a release, here before the data layer is stopped.
  DataLayerRtInst::u32CallbackInputImageWriteRelease(EthercatMasterParts::dataLayerRt(m), 0, 0);
  ASSERT_EQ(EthercatMasterParts::dataLayerRt(m)->u32Stop(), CEM_S_OK);
  // Reset first, because the variable still holds the address from the granted request. The check
  // after the refusal then shows that no address is handed out once the data layer has stopped.
  image = nullptr;
  EXPECT_EQ(DataLayerRtInst::u32CallbackInputImageWriteRequest(EthercatMasterParts::dataLayerRt(m), 0, 0, &image), CEM_E_FAILED);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(DataLayerRtInst::u32CallbackOutputImageReadRequest(EthercatMasterParts::dataLayerRt(m), 0, 0, &image), CEM_E_FAILED);
}

}  // namespace
}  // namespace cem_test
