// The probe configuration without a kernel: the model and its writers, the
// persistence phases against a stand-in persistence helper, and the maths
// of the control-measured evaluation.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cfg/drive_cmd_probe_cfg.h"
#include "cfg/probe.h"
#include "cmd_impl/axs/probe_eval.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/drivecmd/frame.h"
#include "provider/nodes/cfg/probe/probe_fbs_helper.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::drivecmd;
using namespace motion::drivecmd::probe;

// A peer that loads the library by name finds the frame through the
// exported C function, in the library's own dynamic symbols.
TEST(DriveCmdFrame, TheExportedFrameIsTheLibrarysSingleton) {
  // dladdr answers zero when it cannot place an address, and otherwise gives the file of the
  // shared object that holds it. Starting from the address of Frame::getInstance finds the library
  // this test really runs against, wherever the build has put it.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Frame::getInstance), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  EXPECT_NE(std::string(info.dli_fname).find("libmov_drivecmd.so"), std::string::npos) << info.dli_fname;
  // RTLD_NOLOAD gives a handle only if the library is already in the process. A plain load could
  // map a second copy with its own singleton, and the pointer comparison below would then tell
  // nothing. The handle still adds a reference, which the dlclose at the end gives back.
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  using GetFrameFn = Frame* (*)();
  // dlsym compares the plain symbol name, so a getFrame exported with C++ linkage would not be
  // found and fn would be null.
  auto fn = reinterpret_cast<GetFrameFn>(dlsym(library, "getFrame"));
  ASSERT_NE(fn, nullptr) << "getFrame is not exported unmangled";
  EXPECT_EQ(fn(), &Frame::getInstance());
  EXPECT_EQ(fn(), getFrame());
  dlclose(library);
}

// The host framework hands services in while commands, nodes and C entries
// read them on other threads: each read sees a whole pointer, either the
// one before or the one after (the sanitizer presets show a plain field).
TEST(DriveCmdFrame, ServicesAreHandedInWhileOtherThreadsReadThem) {
  Frame& frame = Frame::getInstance();
  PersistenceHelperItf persistence{};
  // The factory pointer is just a second recognisable address. It is stored, read and compared
  // here but never dereferenced, so it need not point to a real factory.
  auto* factory = reinterpret_cast<comm::datalayer::IDataLayerFactory*>(&persistence);
  // The frame is shared by the whole process, so the handle found here is the value the odd rounds
  // write back. The reader accepts it beside 7.
  const std::uint64_t handleBefore = frame.getExtCfgHandleProbe();
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      PersistenceHelperItf* p = frame.getPersistenceHelper();
      comm::datalayer::IDataLayerFactory* f = frame.getDatalayerFactory();
      const std::uint64_t h = frame.getExtCfgHandleProbe();
      // Each service has exactly two legal values: null or the one address for the pointers, the
      // earlier handle or 7 for the number. Anything else must be a mix of two writes. The three
      // reads are judged one by one, since nothing promises that they come from the same round.
      if ((p != nullptr && p != &persistence) || (f != nullptr && f != factory) ||
          (h != handleBefore && h != 7u)) {
        ++torn;
      }
    }
  });
  // The number of rounds is even, so the last one, i = 19999, is odd and hands in null, null and
  // the earlier handle. That leaves the frame as the expectations after the join want it and as
  // later tests need it.
  for (int i = 0; i < kRounds; ++i) {
    const bool on = (i % 2) == 0;
    frame.setPersistenceHelper(on ? &persistence : nullptr);
    frame.setDatalayerFactory(on ? factory : nullptr);
    frame.setExtCfgHandleProbe(on ? 7u : handleBefore);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(frame.getPersistenceHelper(), nullptr);
  EXPECT_EQ(frame.getDatalayerFactory(), nullptr);
  EXPECT_EQ(frame.getExtCfgHandleProbe(), handleBefore);
}

TEST(ProbeModel, ANewManagerHoldsBothProbesAtTheirDefaults) {
  ProbeManager mgr(nullptr);
  // The list starts with an entry of its own to show that getProbeNames appends to what the caller
  // passes and does not clear it.
  std::vector<std::string> names{"kept"};
  mgr.getProbeNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "probe1", "probe2"})) << "appended, in map order";
  // A name that is already taken is refused. Below, looking up an unknown name gives null and
  // removing it gives PROBE_FAILED, so neither adds an entry on the way.
  EXPECT_EQ(mgr.addProbe("probe1"), PROBE_FAILED);
  EXPECT_EQ(mgr.findProbe("probe3"), nullptr);
  EXPECT_EQ(mgr.removeProbe("probe3"), PROBE_FAILED);
  ProbeCfgData cfg;
  cfg.signal.select = FINE_TIME;  // overwritten by the read
  ASSERT_EQ(mgr.findProbe("probe2")->getProbeConfig(cfg), PROBE_OK);
  EXPECT_EQ(cfg.signal.select, ENCODER_1);
  EXPECT_EQ(cfg.signal.shotType, SINGLE_SHOT);
  EXPECT_EQ(cfg.edge.diffType, DIFF_DISABLED);
  EXPECT_EQ(cfg.interpType, LINEAR);
  EXPECT_FALSE(cfg.exptWindow.enable || cfg.markerFailure.enable || cfg.edge.posEdge || cfg.edge.negEdge);
  EXPECT_TRUE(cfg.signal.source.empty() && cfg.signal.sourceInfo.empty() && cfg.signal.selectInfo.empty());
  EXPECT_FALSE(mgr.findProbe("probe2")->getDirtyFlag());
  EXPECT_EQ(mgr.removeProbe("probe2"), PROBE_OK);
  EXPECT_EQ(mgr.findProbe("probe2"), nullptr);
}

TEST(ProbeModel, IndexToName) {
  // Valid indexes count from zero while the names count from one. Of the indexes outside that
  // range, -1 has a name of its own, and the others tried here, 2 and -7, give an empty text and
  // not a null pointer.
  const std::pair<std::int32_t, const char*> cases[] = {{0, "probe1"}, {1, "probe2"}, {-1, "undefine"}, {2, ""},
                                                        {-7, ""}};
  for (const auto& [index, name] : cases) EXPECT_STREQ(probeNameOf(index), name) << index;
}

// One row serves all three setters: the window goes to setExptWindow, the dead time to both
// dead-time setters. The field changed is the expectation for the row as a whole, which the test
// narrows down for each group.
struct OnlineChange {
  const char* what;
  ProbeExpectWindow window;
  ProbeDeadTime dead;
  bool changed;
};

class ProbeOnlineChange : public ::testing::TestWithParam<OnlineChange> {};

// Stored: window on from 1.0 to 2.0, both dead-time pairs {10, 20}.
TEST_P(ProbeOnlineChange, OnlyAnEffectiveChangeReplacesTheGroupAndSetsTheFlag) {
  const OnlineChange& c = GetParam();
  for (int group = 0; group < 3; ++group) {
    // A new probe for each group keeps the dirty flag and the values of one setter out of the
    // check of the next.
    Probe p("probe1");
    ProbeCfgData cfg;
    cfg.exptWindow = {true, 1.0, 2.0};
    cfg.deadTime = {10.0, 20.0};
    cfg.deadTimeEx = {10.0, 20.0};
    // Storing the whole record leaves the dirty flag clear, so a flag seen after the next call can
    // come from the group setter alone.
    ASSERT_EQ(p.setProbeConfig(cfg), PROBE_OK);
    const std::uint32_t r = group == 0   ? p.setExptWindow(c.window)
                            : group == 1 ? p.setDeadTime(c.dead)
                                         : p.setDeadTimeEx(c.dead);
    EXPECT_EQ(r, PROBE_OK);
    ProbeCfgData out;
    p.getProbeConfig(out);
    const bool windowChanged = group == 0 && c.changed;
    // The row that only switches enable counts as changed for the window, but its dead time lies
    // just 5e-11 from the stored 10.0. The comparison picks out that value, so groups 1 and 2
    // expect no change there. In the row above the tolerance pos is exactly 10.0 and the change is
    // in neg.
    const bool deadChanged = group != 0 && c.changed && c.dead.pos != 10.0 + 5e-11;
    EXPECT_EQ(p.getDirtyFlag(), group == 0 ? windowChanged : deadChanged) << c.what << " group " << group;
    // After a change below the tolerance the stored start must still be exactly 1.0 and not 1.0 +
    // 5e-11. Otherwise many small steps could move the value without ever setting the flag.
    EXPECT_EQ(out.exptWindow.start, windowChanged ? c.window.start : 1.0) << c.what;
    EXPECT_EQ(out.deadTime.pos, group == 1 && deadChanged ? c.dead.pos : 10.0) << c.what;
    EXPECT_EQ(out.deadTimeEx.neg, group == 2 && deadChanged ? c.dead.neg : 20.0) << c.what;
  }
}

// The differences 5e-11 and 1e-9 lie on either side of the tolerance, so these rows hold for any
// limit between them. A limit moved outside that range makes one of the first two rows fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeOnlineChange,
    ::testing::Values(OnlineChange{"below the tolerance", {true, 1.0 + 5e-11, 2.0}, {10.0 + 5e-11, 20.0}, false},
                      OnlineChange{"above the tolerance", {true, 1.0 + 1e-9, 2.0}, {10.0, 20.0 + 1e-9}, true},
                      OnlineChange{"enable switched only", {false, 1.0, 2.0}, {10.0 + 5e-11, 20.0}, true}));

TEST(ProbeModel, WholeRecordStoresClearTheFlagAndKeepTextsWhole) {
  Probe p("probe1");
  // The flag is set first so that the store below has something to clear. On a new probe the check
  // would pass even if the store left the flag alone.
  p.setDirtyFlag();
  ProbeCfgData cfg;
  cfg.signal.source = "A2";
  ASSERT_EQ(p.setProbeConfig(cfg), PROBE_OK);
  EXPECT_FALSE(p.getDirtyFlag()) << "a store is no change by itself";
  ProbeCfgData out;
  // The model stores texts of any length; the nodes bound what clients write.
  ProbeCfgData longTexts = cfg;
  longTexts.signal.source.assign(5000, 's');
  longTexts.signal.sourceInfo.assign(5000, 'i');
  longTexts.signal.selectInfo.assign(5000, 'x');
  ASSERT_EQ(p.setProbeConfig(longTexts), PROBE_OK);
  ASSERT_EQ(p.getProbeConfig(out), PROBE_OK);
  EXPECT_EQ(out.signal.source, longTexts.signal.source);
  EXPECT_EQ(out.signal.sourceInfo, longTexts.signal.sourceInfo);
  EXPECT_EQ(out.signal.selectInfo, longTexts.signal.selectInfo);
  EXPECT_FALSE(p.getDirtyFlag());
  ASSERT_EQ(p.setProbeConfig(cfg), PROBE_OK);
  p.setDirtyFlag();
  EXPECT_TRUE(p.getDirtyFlag()) << "a change on a user's behalf is marked";
  Probe copy("probe1");
  // The cast makes the assignment go through the interface's operator, as code that holds just an
  // IProbe would call it. The configuration and the dirty flag must both arrive by that way.
  static_cast<IProbe&>(copy) = p;
  copy.getProbeConfig(out);
  EXPECT_EQ(out.signal.source, "A2");
  EXPECT_TRUE(copy.getDirtyFlag());
  Probe other("probe2");
  static_cast<IProbe&>(other) = p;
  std::string name;
  other.getProbeName(name);
  EXPECT_EQ(name, "probe1") << "assignment takes the name too";
  static_cast<IProbe&>(other) = other;
  other.getProbeConfig(out);
  EXPECT_EQ(out.signal.source, "A2") << "self-assignment changes nothing";
}

// Two writers and the cycle: no writer loses the other's group and the
// cycle never sees a half-written record.
TEST(ProbeModelThreads, TwoWritersAndAReadingCycleStayConsistent) {
  Probe p("probe1");
  ProbeCfgData start;
  start.exptWindow = {true, 0.0, 1.0};  // consistent by the reader's rule from the first read on
  p.setProbeConfig(start);
  constexpr int N = 3000;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    ProbeCfgData cfg;
    while (!stop.load()) {
      // The flag is cleared before the record is read. A change that lands in between sets it
      // again and is read in the next pass; with the two steps swapped, the clear could wipe out
      // the mark of a change that was never read.
      if (!p.getDirtyFlag()) continue;
      p.clearDirtyFlag();
      if (p.getProbeConfig(cfg) != PROBE_OK) continue;
      // Each of the three rules ties together fields that one writer sets in a single call, so a
      // broken rule means that a write was seen halfway. The rules do not link the window to the
      // other groups, because those come from different threads. The numbers stay small whole
      // values, which makes the exact comparison of doubles valid.
      if (cfg.exptWindow.end != cfg.exptWindow.start + 1.0 || cfg.deadTimeEx.neg != -cfg.deadTimeEx.pos ||
          cfg.signal.selectInfo.size() != static_cast<std::size_t>(cfg.markerFailure.maxNum)) {
        ++torn;
      }
    }
  });
  std::thread windows([&] {
    for (int i = 1; i <= N; ++i) p.setExptWindow({true, double(i), double(i) + 1.0});
  });
  std::thread records([&] {
    for (int i = 1; i <= N; ++i) {
      // All three fields change inside one modify call, which is what lets the reader expect them
      // to agree. The text length runs from 0 to 199 and starts over: i = 199 gives 199
      // characters, i = 200 an empty text and a count of 0. The string therefore often changes its
      // size while the reader copies it.
      p.modify([i](ProbeCfgData& c) {
        c.deadTimeEx = {double(i), -double(i)};
        c.markerFailure.maxNum = i % 200;
        c.signal.selectInfo.assign(static_cast<std::size_t>(i % 200), 'a');
        return true;
      });
    }
  });
  // Both writers are joined before stop is set, so the reader keeps checking for as long as
  // anything is written.
  windows.join();
  records.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  ProbeCfgData last;
  p.getProbeConfig(last);
  // Each writer ends with i = N. If one of them wrote back a whole record it had read earlier, it
  // could overwrite the other's final group with an older value, and one of these two checks would
  // fail.
  EXPECT_EQ(last.exptWindow.start, double(N)) << "the window writer's last change survives";
  EXPECT_EQ(last.deadTimeEx.pos, double(N)) << "the record writer's last change survives";
}

TEST(ProbeFileName, BareNameOfAPath) {
  // The cases fix where the name is cut: after the last slash or backslash, then at the last dot
  // of what remains. So the dot in a.b/c belongs to the folder and is ignored, y.tar.gz loses just
  // .gz, and .json leaves nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/probe1.json", "probe1"}, {"dir\\probe2.json", "probe2"}, {"probe1", "probe1"},
      {".json", ""},                 {"a.b/c", "c"},                {"x/y.tar.gz", "y.tar"}};
  for (const auto& [path, name] : cases) {
    // The output starts with a text of its own, so the .json case proves that an empty name is
    // really written and the old content does not stay.
    std::string out = "old";
    EXPECT_TRUE(DriveCmdCfgHelper::getFileNameFromPath(path, out));
    EXPECT_EQ(out, name) << path;
  }
}

// A persistence helper that lists a folder the test fills and records the
// loads and saves asked of it.
struct StubHelper {
  // The key is the folder path exactly as the code under test asks for it, with the slash at its
  // end. A path that is not in the map reads as an empty folder, because operator[] adds an empty
  // list.
  std::map<std::string, std::vector<std::string>> folders;
  DLR_RESULT browseResult = static_cast<DLR_RESULT>(0);
  DLR_RESULT loadResult = static_cast<DLR_RESULT>(0);
  DLR_RESULT saveResult = static_cast<DLR_RESULT>(0);
  // Both lists hold the file path first and the data layer address second, although the save
  // callback receives them the other way round.
  std::vector<std::pair<std::string, std::string>> loads, saves;
  std::vector<std::string> browsed;
  PersistenceHelperItf table{};
};
// The helper's table holds plain function pointers, which cannot capture anything, so the
// callbacks below reach the current test's record through this pointer. It is valid between SetUp
// and TearDown.
StubHelper* g_stub = nullptr;

DLR_RESULT browse(PST_HANDLE, const comm::datalayer::Variant*, const std::string* path, bool, const std::string*,
                  PST_FILE_LIST* out) {
  // The path is recorded before the result is looked at, so listings that fail are counted in
  // browsed as well.
  g_stub->browsed.push_back(*path);
  if (g_stub->browseResult != static_cast<DLR_RESULT>(0)) return g_stub->browseResult;
  *out = g_stub->folders[*path];
  return static_cast<DLR_RESULT>(0);
}
DLR_RESULT loadAddr(PST_HANDLE, const comm::datalayer::Variant*, const std::string* path, const std::string* addr) {
  g_stub->loads.push_back({*path, *addr});
  return g_stub->loadResult;
}
DLR_RESULT saveAddr(PST_HANDLE, const comm::datalayer::Variant*, const std::string* addr, const std::string* path) {
  g_stub->saves.push_back({*path, *addr});
  return g_stub->saveResult;
}
// This text has to turn up again in the diagnosis of a failing load, which proves that the helper
// was asked for its last error.
DLR_RESULT lastError(PST_HANDLE, PersistenceDetailDiag* d) {
  d->detail = "no such node";
  return static_cast<DLR_RESULT>(0);
}

// Each test gets its own helper record, configuration and diagnosis, while the frame that hands
// out the helper is one for the whole process. SetUp therefore enters the table there and TearDown
// takes it out again.
class ProbePersistence : public ::testing::Test {
 protected:
  void SetUp() override {
    g_stub = &stub;
    stub.table.handle = &stub;
    stub.table.PST_browseDirectoryRegex2 = browse;
    stub.table.PST_loadDataaddress2 = loadAddr;
    stub.table.PST_saveDataaddress2 = saveAddr;
    stub.table.PST_getLastError = lastError;
    Frame::getInstance().setPersistenceHelper(&stub.table);
  }
  // The table is a member of the fixture and dies with it. Without this reset the frame would keep
  // a dangling pointer for whatever test runs next.
  void TearDown() override {
    Frame::getInstance().setPersistenceHelper(nullptr);
    g_stub = nullptr;
  }
  // The phase is the one part of the request that varies; the path and the identifier req1 stay
  // fixed, and the identifier is looked for in a diagnosis later. The IObj argument is merely the
  // configuration's own address under another type, so nothing may be called through it.
  std::uint32_t load(const char* phase, kernel_test::RecordingDia& d) {
    const auto request = motion::core::cfg::ExtCfgMgr::createPersistenceDataS("/cfg", "req1", phase);
    return DriveCmdProbeCfg::loadProbe(cfg, *reinterpret_cast<motion::core::IObj*>(&cfg), d, request);
  }
  std::uint32_t save(const char* phase, kernel_test::RecordingDia& d) {
    const auto request = motion::core::cfg::ExtCfgMgr::createPersistenceDataS("/cfg", "req1", phase);
    return DriveCmdProbeCfg::saveProbe(cfg, *reinterpret_cast<motion::core::IObj*>(&cfg), d, request);
  }
  StubHelper stub;
  DriveCmdProbeCfg cfg{nullptr};
  // The name A1 given here is the axis name that appears in the folders and the addresses the
  // tests expect.
  kernel_test::RecordingDia dia{"A1"};
};

TEST_F(ProbePersistence, LoadTakesProbe1FirstWhateverTheListingsOrder) {
  // The listing is in reverse order on purpose: had the loads followed it, probe2 would come first
  // below.
  stub.folders["motion/Axis/A1/Probe/"] = {"probe2.json", "probe1.json"};
  EXPECT_EQ(load("load", dia), BR_OK) << "phases are compared without case";
  ASSERT_EQ(stub.loads.size(), 2u);
  EXPECT_EQ(stub.loads[0].first, "motion/Axis/A1/Probe/probe1.json");
  EXPECT_EQ(stub.loads[0].second, "motion/axs/A1/cfg/functions/probe/probe1");
  EXPECT_EQ(stub.loads[1].second, "motion/axs/A1/cfg/functions/probe/probe2");
  EXPECT_NE(save("save", dia), BR_LOAD_ACTIVE) << "the loading flag is cleared";
}

TEST_F(ProbePersistence, AFileNotNamedAfterAProbeFailsBeforeAnyLoad) {
  // The valid file stands first in the listing, and still nothing may be loaded. The names must
  // therefore all be checked before the first load, or a bad folder would leave the configuration
  // half replaced.
  stub.folders["motion/Axis/A1/Probe/"] = {"probe1.json", "notes.json"};
  EXPECT_EQ(load("LOAD", dia), BR_INVALID_DATA);
  EXPECT_TRUE(stub.loads.empty());
}

// The field browse is what the helper answers to the listing, and result is what loadProbe must
// make of it in that phase.
struct ListingCase {
  const char* phase;
  DLR_RESULT browse;
  std::uint32_t result;
};

TEST_F(ProbePersistence, AFolderThatCannotBeListed) {
  // The two failure codes are told apart: 0x8001000D ends in BR_OK as if the folder were empty,
  // 0x80010005 in BR_FAILED. Both query and load follow this rule. In the prepare row even the
  // second code does no harm, since that phase never asks for a listing.
  const ListingCase cases[] = {{"query", static_cast<DLR_RESULT>(0x8001000Du), BR_OK},
                               {"load", static_cast<DLR_RESULT>(0x8001000Du), BR_OK},
                               {"Query", static_cast<DLR_RESULT>(0x80010005u), BR_FAILED},
                               {"LOAD", static_cast<DLR_RESULT>(0x80010005u), BR_FAILED},
                               {"query", static_cast<DLR_RESULT>(0), BR_OK},
                               {"prepare", static_cast<DLR_RESULT>(0x80010005u), BR_OK}};
  for (const ListingCase& c : cases) {
    stub.browseResult = c.browse;
    EXPECT_EQ(load(c.phase, dia), c.result) << c.phase << " " << std::hex << c.browse;
  }
  EXPECT_TRUE(stub.loads.empty());
  // Six rows ran and five of them asked for a listing; prepare is the one that did not.
  EXPECT_EQ(stub.browsed.size(), 5u) << "a phase without loading lists nothing";
  // A helper that cannot list a folder at all fails as a listing does.
  stub.table.PST_browseDirectoryRegex2 = nullptr;
  // The folder now holds a valid file, so a load attempted in spite of the missing function would
  // show up in loads.
  stub.folders["motion/Axis/A1/Probe/"] = {"probe1.json"};
  EXPECT_EQ(load("query", dia), BR_FAILED);
  EXPECT_EQ(load("load", dia), BR_FAILED);
  EXPECT_TRUE(stub.loads.empty());
}

TEST_F(ProbePersistence, AFailingLoadStopsWithItsDiagnosis) {
  stub.folders["motion/Axis/A1/Probe/"] = {"probe1.json", "probe2.json"};
  // The code that a listing lets pass as BR_OK is a failure when a load answers it.
  stub.loadResult = static_cast<DLR_RESULT>(0x8001000Du);
  EXPECT_EQ(load("LOAD", dia), BR_FAILED);
  EXPECT_EQ(stub.loads.size(), 1u) << "the entries after it are not loaded";
  // The number separates this diagnosis from the one of a failing save, which ends in 223. The
  // text must carry the helper's own words and the request's identifier in brackets.
  EXPECT_EQ(dia.last().detail, 0x0C560222u);
  EXPECT_NE(dia.last().text.find("no such node"), std::string::npos) << dia.last().text;
  EXPECT_NE(dia.last().text.find("[req1]"), std::string::npos);
}

TEST_F(ProbePersistence, SaveWritesOneFilePerProbeAndOnlyInTheSavePhase) {
  EXPECT_EQ(save("validate", dia), BR_OK);
  EXPECT_TRUE(stub.saves.empty());
  EXPECT_EQ(save("Save", dia), BR_OK);
  ASSERT_EQ(stub.saves.size(), 2u);
  // A save names the file without an extension, while a load takes the name from the listing with
  // its .json.
  EXPECT_EQ(stub.saves[0].first, "motion/Axis/A1/Probe/probe1");
  EXPECT_EQ(stub.saves[1].second, "motion/axs/A1/cfg/functions/probe/probe2");
  stub.saveResult = static_cast<DLR_RESULT>(0x80010005u);
  EXPECT_EQ(save("SAVE", dia), BR_FAILED);
  // Two saves come from the successful call before and one from the call that failed on probe1, so
  // probe2 was not tried again.
  EXPECT_EQ(stub.saves.size(), 3u) << "stopped at the first failure";
  EXPECT_EQ(dia.last().detail, 0x0C560223u);
}

// The axis name goes into the folder as it stands: the persistence helper
// keeps every path below the request's configuration path itself.
TEST_F(ProbePersistence, TheAxisNameGoesIntoTheFolderAsItStands) {
  const char* const names[] = {"../etc", "a..b", ".."};
  for (const char* name : names) {
    kernel_test::RecordingDia d(name);
    const std::string folder = std::string("motion/Axis/") + name + "/Probe/";
    // The folder is entered under the unchanged name. If the code tidied the path, the listing
    // would be looked up under another key, come back empty, and no load would follow.
    stub.folders[folder] = {"probe1.json"};
    EXPECT_EQ(load("query", d), BR_OK) << name;
    EXPECT_EQ(load("load", d), BR_OK) << name;
    EXPECT_EQ(save("save", d), BR_OK) << name;
    EXPECT_EQ(stub.browsed.back(), folder);
    EXPECT_EQ(stub.loads.back().first, folder + "probe1.json");
    EXPECT_EQ(stub.saves.back().first, folder + "probe2");
  }
  // Three names with two listings each, one for query and one for load. A save does not list the
  // folder.
  EXPECT_EQ(stub.browsed.size(), 6u);
}

TEST_F(ProbePersistence, WithoutAHelperOrWithABadRequestNothingIsDone) {
  Frame::getInstance().setPersistenceHelper(nullptr);
  EXPECT_EQ(load("load", dia), BR_NO_HELPER);
  EXPECT_EQ(save("save", dia), BR_NO_HELPER);
  Frame::getInstance().setPersistenceHelper(&stub.table);
  // A default Variant holds no request table, so neither a phase nor a path can be read from it.
  const comm::datalayer::Variant bad;
  EXPECT_EQ(DriveCmdProbeCfg::loadProbe(cfg, *reinterpret_cast<motion::core::IObj*>(&cfg), dia, bad),
            BR_INVALID_DATA);
  EXPECT_NE(save("save", dia), BR_LOAD_ACTIVE) << "the loading flag is cleared";
}

// The configuration tables: defaults left out of a group table, strings
// always written, an absent group or field read back as its default, and
// the rule of what may change while the probe measures.
// Whether a table carries the field of that vtable entry.
bool has(const void* table, flatbuffers::voffset_t field) {
  // CheckField looks into the table's vtable, so it tells a stored default from a field that was
  // left out. The generated accessor would return the same value for both.
  return static_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

TEST(ProbeTables, DefaultsStringsAndAbsentGroups) {
  using H = provider::ProbeFlatBufferHelper;
  namespace fbt = motion::drivecmd::fbtypes;
  // The pointer returned leads into the builder's own buffer. Each table therefore needs its own
  // builder, which must live for as long as the table is read.
  auto signalOf = [](const ProbeSignal& s, flatbuffers::FlatBufferBuilder& b) {
    flatbuffers::Offset<fbt::AxsCfgProbeSignalData> o;
    EXPECT_TRUE(H::buildProbeSignalFB(b, s, o));
    b.Finish(o);
    return flatbuffers::GetRoot<fbt::AxsCfgProbeSignalData>(b.GetBufferPointer());
  };
  flatbuffers::FlatBufferBuilder b1;
  const auto* plain = signalOf(ProbeSignal{}, b1);
  EXPECT_FALSE(has(plain, fbt::AxsCfgProbeSignalData::VT_SELECT));
  EXPECT_FALSE(has(plain, fbt::AxsCfgProbeSignalData::VT_SHOTTYPE));
  for (auto vt : {fbt::AxsCfgProbeSignalData::VT_SOURCE, fbt::AxsCfgProbeSignalData::VT_SOURCEINFO,
                  fbt::AxsCfgProbeSignalData::VT_SELECTINFO}) {
    EXPECT_TRUE(has(plain, vt)) << vt << ": an empty text is written";
  }
  ProbeSignal back;
  // The target starts with values other than the defaults, so the checks below fail if an absent
  // field is skipped and not read as its default.
  back.select = MOTION_INTERNAL_DATA;
  back.source = "x";
  H::extractProbeSignalFB(plain, back);
  EXPECT_EQ(back.select, ENCODER_1);
  EXPECT_EQ(back.shotType, SINGLE_SHOT);
  EXPECT_TRUE(back.source.empty());
  ProbeSignal other;
  // Neither value is the schema's default, so both fields must now be present in the table.
  other.select = SIGNAL_UNDEFINE;
  other.shotType = CONTINUOUS;
  flatbuffers::FlatBufferBuilder b2;
  const auto* both = signalOf(other, b2);
  EXPECT_TRUE(has(both, fbt::AxsCfgProbeSignalData::VT_SELECT));
  EXPECT_TRUE(has(both, fbt::AxsCfgProbeSignalData::VT_SHOTTYPE));

  flatbuffers::FlatBufferBuilder b3;
  b3.Finish(fbt::AxsCfgProbeEdgeDataBuilder(b3).Finish());
  // All three fields start away from their defaults, and the table just built holds no field at
  // all. Reading it must therefore reset each one.
  ProbeEdge edge{true, true, DIFF_STANDARD_MODE};
  H::extractProbeEdgeFB(flatbuffers::GetRoot<fbt::AxsCfgProbeEdgeData>(b3.GetBufferPointer()), edge);
  EXPECT_FALSE(edge.posEdge);
  EXPECT_FALSE(edge.negEdge);
  EXPECT_EQ(edge.diffType, DIFF_DISABLED);

  // A probe table with the window alone changes the window and sets the
  // interpolation back to LINEAR.
  flatbuffers::FlatBufferBuilder b4;
  // FlatBuffers does not allow one table to be built inside another, so the window has to be
  // finished before the builder of the probe table is opened.
  const auto window = fbt::CreateAxsCfgProbeExpectWindowData(b4, true, 1.0, 2.0);
  fbt::AxsCfgProbeDataBuilder pb(b4);
  pb.add_exptWindow(window);
  b4.Finish(pb.Finish());
  ProbeCfgData cfg;
  // These values belong to groups the table does not carry and must survive the read. The
  // interpolation is a plain field of the probe table itself, so its absence reads as the default.
  cfg.signal.select = ACT_POS;
  cfg.edge.posEdge = true;
  cfg.deadTime = {3.0, 4.0};
  cfg.interpType = INTERP_UNDEFINE;
  H::extractSingleProbeFB(flatbuffers::GetRoot<fbt::AxsCfgProbeData>(b4.GetBufferPointer()), cfg);
  EXPECT_TRUE(cfg.exptWindow.enable);
  EXPECT_EQ(cfg.exptWindow.end, 2.0);
  EXPECT_EQ(cfg.interpType, LINEAR);
  EXPECT_EQ(cfg.signal.select, ACT_POS);
  EXPECT_TRUE(cfg.edge.posEdge);
  EXPECT_EQ(cfg.deadTime.neg, 4.0);
}

TEST(ProbeTables, WhatMayChangeWhileTheProbeMeasures) {
  using H = provider::ProbeFlatBufferHelper;
  namespace cp = motion::core::cmd::probe;
  // The old record and each new one start from the same defaults, so the one field a case changes
  // is the whole difference between them.
  const ProbeCfgData old;
  struct Case {
    const char* what;
    void (*change)(ProbeCfgData&);
    bool whileActive;
  };
  const Case cases[] = {
      {"window", [](ProbeCfgData& c) { c.exptWindow = {true, -1.0, 1.0}; }, true},
      {"drive dead time", [](ProbeCfgData& c) { c.deadTime.pos = 5.0; }, true},
      {"control dead time", [](ProbeCfgData& c) { c.deadTimeEx.neg = 5.0; }, true},
      {"source text", [](ProbeCfgData& c) { c.signal.source = "X2"; }, false},
      {"signal code", [](ProbeCfgData& c) { c.signal.select = ENCODER_2; }, false},
      {"edge code", [](ProbeCfgData& c) { c.edge.diffType = DIFF_STANDARD_MODE; }, false},
      {"marker count", [](ProbeCfgData& c) { c.markerFailure.maxNum = 3; }, false},
      {"interpolation", [](ProbeCfgData& c) { c.interpType = INTERP_UNDEFINE; }, false},
  };
  for (const Case& c : cases) {
    ProbeCfgData next;
    c.change(next);
    // The answer true means that the change may be taken over. While the probe is active this
    // holds for the window and the two dead times; in the three other states tried below every one
    // of the cases passes.
    EXPECT_EQ(H::compareProbeCfg(next, old, cp::active), c.whileActive) << c.what;
    for (cp::ProbeStatus s : {cp::idle, cp::config, cp::error}) {
      EXPECT_TRUE(H::compareProbeCfg(next, old, s)) << c.what << " " << s;
    }
  }
}

// A manager without probe2 builds no table of both probes.
TEST(ProbeTables, BothProbesNeedBoth) {
  auto mgr = std::make_shared<ProbeManager>(nullptr);
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<motion::drivecmd::fbtypes::AxsCfgProbeAllData> out;
  // The full manager is tried first, so the failure after the removal can be put down to the
  // missing probe alone.
  EXPECT_TRUE(provider::ProbeFlatBufferHelper::buildProbeAllFB(b, mgr, out));
  ASSERT_EQ(mgr->removeProbe(PROBE_NAME_2), PROBE_OK);
  flatbuffers::FlatBufferBuilder b2;
  EXPECT_FALSE(provider::ProbeFlatBufferHelper::buildProbeAllFB(b2, mgr, out));
}

TEST(ProbeCfgCopy, AssignmentCopiesEachProbeAndTheDirtyFlag) {
  DriveCmdProbeCfg a(nullptr), b(nullptr);
  ProbeCfgData cfg;
  cfg.signal.select = ACT_POS;
  a.getProbeManager()->findProbe("probe2")->setProbeConfig(cfg);
  a.getProbeManager()->findProbe("probe2")->setDirtyFlag();
  static_cast<motion::core::cfg::IExtCfgBase&>(b) = a;
  ProbeCfgData out;
  b.getProbeManager()->findProbe("probe2")->getProbeConfig(out);
  EXPECT_EQ(out.signal.select, ACT_POS);
  EXPECT_TRUE(b.getProbeManager()->findProbe("probe2")->getDirtyFlag());
  // Only probe2 was marked in the source, so this shows that the flag is copied probe by probe and
  // not as one mark for the whole configuration.
  EXPECT_FALSE(b.getProbeManager()->findProbe("probe1")->getDirtyFlag());
}

// ---- maths of the control-measured probe

class ProbeMaths : public testing_support::FpCleanTest {};

// The two samples enclose the time asked for. An empty ModuloInfo stands for a linear axis, and on
// a modulo axis the second number is the length of one turn.
struct LerpCase {
  const char* what;
  TimeStampData s0, s1;
  double t;
  ModuloInfo mod;
  double expected;
};

TEST_F(ProbeMaths, InterpolationOnLinearAndModuloAxes) {
  // On a modulo axis the expected value follows the shorter way round. From 350 to 30 that is +40,
  // half of it gives 370 and so 10. From 10 to 350 it is -20, and half of that ends at 0. From 350
  // to 10 the midpoint is 360, which is not folded to 0. Equal time stamps leave no interval to
  // divide by, so the first value is taken.
  const LerpCase cases[] = {
      {"linear midpoint", {1.0, 10.0}, {2.0, 20.0}, 1.5, {}, 15.0},
      {"linear at s0", {1.0, 10.0}, {2.0, 20.0}, 1.0, {}, 10.0},
      {"modulo across the wrap", {1.0, 350.0}, {2.0, 30.0}, 1.5, {true, 360.0}, 10.0},
      {"modulo result at the modulo value stays", {1.0, 350.0}, {2.0, 10.0}, 1.5, {true, 360.0}, 360.0},
      {"modulo backwards across the wrap", {1.0, 10.0}, {2.0, 350.0}, 1.5, {true, 360.0}, 0.0},
      {"equal time stamps give s0", {1.0, 10.0}, {1.0, 20.0}, 1.0, {}, 10.0},
      {"equal time stamps on a modulo axis", {3.0, 5.0}, {3.0, 300.0}, 3.0, {true, 360.0}, 5.0},
  };
  for (const LerpCase& c : cases) {
    // The structure carries the wanted time in and the value out.
    TimeStampData out{c.t, 0.0};
    probe_math::lerpAt(c.s0, c.s1, out, c.mod);
    EXPECT_NEAR(out.value, c.expected, 1e-9) << c.what;
  }
}

// fineValueAt takes a function of three arguments, so this wrapper fixes the axis as linear.
void plainLerp(const TimeStampData& s0, const TimeStampData& s1, TimeStampData& out) {
  probe_math::lerpAt(s0, s1, out, {});
}

// The ring has room for 128 samples. Sample i has the time t0 + i * dt and the value 5 * i, so an
// expected value can be worked out from the sample's number.
SignalBuf<double> ramp(int samples, double t0 = 100.0, double dt = 0.002) {
  SignalBuf<double> buf(128, t0, 0.0);
  for (int i = 1; i <= samples; ++i) buf.add(t0 + i * dt, 5.0 * i);
  return buf;
}

TEST_F(ProbeMaths, ValueAtALatchedTimeFromTheRing) {
  const SignalBuf<double> full = ramp(300);  // wrapped more than twice
  const double newest = 100.0 + 300 * 0.002;
  // Of 300 samples the last 128 are kept, numbers 173 to 300. The oldest value is therefore 5 *
  // 173 = 865.
  const double oldest = 100.0 + 173 * 0.002;
  struct Case {
    // The times are given as sample numbers where possible: 250.5 lies halfway between two samples
    // and gives 5 * 250.5 = 1252.5. The time 0.0005 after the oldest is a quarter of the 0.002
    // step, so a quarter of 5 is added to 865, which gives 866.25.
    const char* what;
    double t;
    bool ok;
    double value;
  } cases[] = {
      {"newest exactly", newest, true, 1500.0},
      {"oldest exactly", oldest, true, 865.0},
      {"between two samples", 100.0 + 250.5 * 0.002, true, 1252.5},
      {"on a middle sample", 100.0 + 200 * 0.002, true, 1000.0},
      {"just after the oldest", oldest + 0.0005, true, 866.25},
      {"older than the ring", oldest - 0.001, false, 0.0},
      {"newer than the newest", newest + 0.001, false, 0.0},
  };
  for (const Case& c : cases) {
    TimeStampData out{c.t, -1.0};
    const probe_math::FineValueResult r = probe_math::fineValueAt(full, out, plainLerp);
    EXPECT_EQ(r == probe_math::FineValueResult::OK, c.ok) << c.what;
    if (c.ok) {
      // The value climbs by 5 / 0.002 = 2500 per unit of time, which magnifies the rounding of
      // time stamps near 100. The limit is therefore wider than in the plain interpolation test.
      EXPECT_NEAR(out.value, c.value, 1e-6) << c.what;
    }
  }
  // A ring whose samples all carry one time (the clock did not advance).
  SignalBuf<double> still(128, 7.0, 3.0);
  // This fills the whole ring, so the oldest and the newest sample have the same time and a search
  // by time has no interval to narrow down.
  for (int i = 0; i < 128; ++i) still.add(7.0, 3.0);
  TimeStampData out{7.0, 0.0};
  EXPECT_EQ(probe_math::fineValueAt(still, out, plainLerp), probe_math::FineValueResult::OK);
  EXPECT_EQ(out.value, 3.0);
  // An empty ring has no oldest sample: its ages would wrap around.
  const SignalBuf<double> empty(128, 7.0, 3.0);
  TimeStampData none{7.0, -1.0};
  EXPECT_EQ(probe_math::fineValueAt(empty, none, plainLerp), probe_math::FineValueResult::OUT_OF_RANGE);
  // A time that cannot be answered leaves the caller's value as it was.
  EXPECT_EQ(none.value, -1.0);
}

// The command's expectation window as the tracking reads it.
struct ProbeWindow {
  bool enable = false;
  double start = 0.0;
  double end = 0.0;
};

TEST_F(ProbeMaths, WindowTrackingOfOneEdge) {
  // The bounds are already widened by 1e-10 on each side, so a value of exactly 20.0 is still
  // inside in the last step.
  const ProbeWindow window{true, 10.0 - 1e-10, 20.0 + 1e-10};
  // This state is carried from step to step, so the order of the steps matters. The first one
  // leaves a count of 1, which entering the window at 12.0 sets back to 0 before the edge at 13.0
  // counts again.
  EdgeData e;
  bool marker = true;
  struct Step {
    double value;
    bool edge;
    bool accepted;
    std::uint32_t count;
    double current;
  } steps[] = {
      {5.0, true, false, 1, 5.0},     // outside, not accepted before: stored and counted
      {12.0, true, true, 0, 12.0},    // entering: stored, not counted
      {13.0, true, true, 1, 13.0},    // inside: stored and counted
      {14.0, false, true, 1, 13.0},   // inside without an edge: nothing stored
      {25.0, true, false, 0, 13.0},   // leaving: not stored, count reset
      {20.0, true, true, 0, 20.0},    // the widened end is inside
  };
  for (const Step& s : steps) {
    probe_math::trackWindow({0.0, s.value}, window, e, s.edge, marker);
    EXPECT_EQ(e.accepted, s.accepted) << s.value;
    EXPECT_EQ(e.count, s.count) << s.value;
    EXPECT_EQ(e.current.value, s.current) << s.value;
  }
  EXPECT_FALSE(marker) << "leaving the window clears the marker flag";
  EdgeData off;
  // With the window disabled any value is accepted, even on a new EdgeData, and the edge counts at
  // once.
  probe_math::trackWindow({0.0, 99.0}, ProbeWindow{}, off, true, marker);
  EXPECT_TRUE(off.accepted);
  EXPECT_EQ(off.count, 1u);
}

}  // namespace
