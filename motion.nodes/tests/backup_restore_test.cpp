// Saving and loading the motion configuration through the trigger nodes:
// first against a recording manager (answers, threads, serialisation,
// refusals), then with the real manager writing and reading real files
// through the persistence service and the fixture configuration nodes.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <future>

#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/diag_collector.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "motion/core/system/boot_mgr.h"
#include "nodes_fixture.h"

namespace nodes_test {
namespace {

namespace fs = std::filesystem;

// Name of the calling thread, used to tell the save worker from the load worker. Linux limits such
// names to 16 bytes with the zero byte, so the buffer suffices; zeroed first, it reads as empty if
// the call fails.
std::string threadName() {
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// Records every call with its thread; answers what the test sets.
class RecordingMgr : public pn::IBackupRestoreMgr {
 public:
  // What one manager call received, copied by value so that it outlives the request. The overloads
  // that take a parameter are told apart by "(param)" in op and leave path empty, as the variant
  // itself is not recorded.
  struct Call {
    std::string op;
    std::string name;
    ObjectType type;
    std::string prefix;
    std::string path;
    std::string thread;
  };
  // Set by the test, read by the save and load workers: the only order
  // between the two goes through the data layer's sockets.
  std::atomic<MotionResult> result{0x00600000};
  // How many diagnoses a load adds to its collector. The saves and makePersistent receive no
  // collector, so the number has no effect on them.
  std::atomic<int> diagnoses{0};
  // How long a call stays inside the manager. Tests raise it to give a second create, or a stop of
  // the provider, time to arrive while the first call is still running.
  std::atomic<std::chrono::milliseconds> hold{std::chrono::milliseconds(0)};
  // The text is guarded by the mutex, as a worker may read it through getDetailDiag while the test
  // thread sets it.
  void setDetail(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_detail = text;
  }

  // The final flag is not recorded, so no test on this manager can tell what the node passes for
  // it.
  MotionResult load(const std::string& n, ObjectType t, const std::string& p, const std::string& path,
                    IDiagCollector& d, bool) override {
    return call("load", n, t, p, path, &d);
  }
  MotionResult save(const std::string& n, ObjectType t, const std::string& p, const std::string& path) override {
    return call("save", n, t, p, path, nullptr);
  }
  MotionResult loadSys(const std::string& path, IDiagCollector& d) override {
    return call("loadSys", "", ObjectType::Undefined, "", path, &d);
  }
  MotionResult saveSys(const std::string& path) override {
    return call("saveSys", "", ObjectType::Undefined, "", path, nullptr);
  }
  MotionResult loadMotionCfg(const std::string& path, IDiagCollector& d) override {
    return call("loadMotionCfg", "", ObjectType::Undefined, "", path, &d);
  }
  MotionResult saveMotionCfg(const std::string& path) override {
    return call("saveMotionCfg", "", ObjectType::Undefined, "", path, nullptr);
  }
  void setDiagnosisObject(dia::IDia*) override {}
  MotionResult loadMotionCfg(const dl::Variant&, IDiagCollector& d) override {
    return call("loadMotionCfg(param)", "", ObjectType::Undefined, "", "", &d);
  }
  MotionResult saveMotionCfg(const dl::Variant&) override {
    return call("saveMotionCfg(param)", "", ObjectType::Undefined, "", "", nullptr);
  }
  MotionResult load(const dl::Variant&, const std::string& n, ObjectType t, const std::string& p,
                    IDiagCollector& d) override {
    return call("load(param)", n, t, p, "", &d);
  }
  MotionResult save(const dl::Variant&, const std::string& n, ObjectType t, const std::string& p) override {
    return call("save(param)", n, t, p, "", nullptr);
  }
  MotionResult loadSys(const dl::Variant&, IDiagCollector& d) override {
    return call("loadSys(param)", "", ObjectType::Undefined, "", "", &d);
  }
  MotionResult saveSys(const dl::Variant&) override {
    return call("saveSys(param)", "", ObjectType::Undefined, "", "", nullptr);
  }
  // The text set by the test is handed out whatever the last call was; it does not depend on
  // result.
  void getDetailDiag(std::string& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    text = m_detail;
  }
  // Only a name arrives here, without type or address prefix, so both are recorded as undefined
  // and empty.
  MotionResult makePersistent(const dl::Variant&, const std::string& n) override {
    return call("makePersistent", n, ObjectType::Undefined, "", "", nullptr);
  }

  // Returns a copy made under the lock, so a test can poll it or keep a reference to its last
  // element while a worker appends further calls.
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Largest number of calls that were inside the manager at the same moment; 1 after two creates
  // shows that they ran one after the other.
  int maxInside() const { return m_maxInside.load(); }

 private:
  // Common body of the recorded operations. The call is entered in the list before the hold
  // begins, so a test that sees it in calls() knows that the manager is now occupied for the time
  // set in hold.
  MotionResult call(const std::string& op, const std::string& n, ObjectType t, const std::string& p,
                    const std::string& path, IDiagCollector* d) {
    // fetch_add gives the count before this call, hence the added one.
    const int inside = m_inside.fetch_add(1) + 1;
    int seen = m_maxInside.load();
    // Raises the maximum without a lock. If another thread changed it first, the exchange fails
    // and reloads seen, and the loop ends once the stored value is at least inside: with 1 stored
    // and inside at 2, it stores 2.
    while (inside > seen && !m_maxInside.compare_exchange_weak(seen, inside)) {
    }
    {
      // Held only for the append. Kept through the sleep, the lock would block calls() and would
      // itself delay a second caller.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back({op, n, t, p, path, threadName()});
    }
    if (d != nullptr) {
      // Texts count from one, so two diagnoses read "problem 1" and "problem 2"; the n of this
      // loop hides the object name outside it.
      for (int i = 0, n = diagnoses.load(); i < n; ++i) d->addDiagnosis(0x090F0054, 0x0C560222, "motion/cfg", "problem %d", i + 1);
    }
    std::this_thread::sleep_for(hold.load());
    m_inside.fetch_sub(1);
    // Read after the hold, so the answer is the value set at the end of the call, not at its
    // start.
    return result.load();
  }
  std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::string m_detail;
  std::atomic<int> m_inside{0};
  std::atomic<int> m_maxInside{0};
};

// The parts of an answered diagnosis that the tests compare. All fields at zero or empty mean that
// the value was no readable diagnosis.
struct Decoded {
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
  std::string text;
  std::size_t causes = 0;
};

// Turns the value of a refused create into plain data. Anything other than a verified diagnosis
// gives the empty result, so a wrong answer shows up as a failed comparison of codes instead of a
// read through bad offsets.
Decoded decode(const dl::Variant& value) {
  Decoded d;
  if (value.getType() != dl::VariantType::FLATBUFFERS) return d;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  // The null identifier skips the check for a file identifier; the structure of the table is still
  // verified.
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return d;
  const auto* diag = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  d.main = diag->mainDiagnosisCode();
  d.detail = diag->detailedDiagnosisCode();
  // Strings and vectors are optional in a FlatBuffers table and read as null when absent, so both
  // are tested before use.
  d.text = diag->dynamicDescription() != nullptr ? diag->dynamicDescription()->str() : "";
  d.causes = diag->cause() != nullptr ? diag->cause()->size() : 0;
  return d;
}

// A text value: the path that the "-all" addresses take, and a value of the wrong type for the
// addresses that want a parameter.
dl::Variant text(const char* t) {
  dl::Variant v;
  v.setValue(t);
  return v;
}

// Runs the trigger nodes against the recording manager. A create goes through the data layer to a
// node, which starts a worker that calls the fake; the test then looks at both the answer and the
// recorded call.
class TriggerNodeTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on Axis_1
    // and on a started provider.
    ASSERT_EQ(kernel->motionSys.createAxis("Axis_1"), 0x100000u);
    pn::ExtDepMgr::getInstance()->setBackupRestoreMgr(&fake);
    ASSERT_TRUE(startProvider());
  }
  void TearDown() override {
    // Workers go first: one that is still running may be inside fake, which is destroyed with this
    // fixture.
    pn::SaveLoadWorkers::instance().waitAll();
    // The wait and the limit are set through static functions and outlive the fixture, so the
    // values some tests lower are put back here for the next one.
    pn::SaveLoadTestAccess::setWait(std::chrono::milliseconds(2000));
    pn::SaveLoadTestAccess::setLimit(8);
    NodesTest::TearDown();
  }
  RecordingMgr fake;
};

// Sends one create per row and compares the recorded call with the row: which operation, which
// object, which path and on which thread.
TEST_F(TriggerNodeTest, CreatesRunTheManagerOnAWorkerWithWhatTheRequestNames) {
  struct Case {
    const char* address;
    dl::Variant value;
    const char* op;
    const char* name;
    ObjectType type;
    const char* prefix;
    const char* path;
    const char* thread;
    const char* answer;
  };
  dl::Variant none;
  dl::Variant number;
  // A number is no path, yet load-all does not refuse it: the row below expects a load with an
  // empty path, just as for an empty value.
  number.setValue(static_cast<std::uint32_t>(5));
  // The same parameter serves the load rows too, although its phase says SAVE. The address alone
  // selects the operation; the phase is only read by the manager.
  const dl::Variant param = persistenceParam("", "SAVE");
  // The "-all" addresses reach the path forms, the others the parameter forms. motion/cfg/save
  // stands for the system only, while motion/admin/cfg/load stands for the whole configuration.
  // For make-persistent the name is the last part of the address, and it runs on the save worker.
  const Case cases[] = {
      {"motion/cfg/save-all", text("backup/a"), "saveMotionCfg", "", ObjectType::Undefined, "", "backup/a",
       "motion.save", "Saving finished."},
      {"motion/cfg/save-all", none, "saveMotionCfg", "", ObjectType::Undefined, "", "", "motion.save",
       "Saving finished."},
      {"motion/cfg/load-all", number, "loadMotionCfg", "", ObjectType::Undefined, "", "", "motion.load",
       "Loading finished."},
      {"motion/axs/Axis_1/cfg/save", param, "save(param)", "Axis_1", ObjectType::Axis, "motion/axs/Axis_1/cfg", "",
       "motion.save", "Saving finished."},
      {"motion/axs/Axis_1/cfg/load", param, "load(param)", "Axis_1", ObjectType::Axis, "motion/axs/Axis_1/cfg", "",
       "motion.load", "Loading finished."},
      {"motion/cfg/save", param, "saveSys(param)", "", ObjectType::Undefined, "", "", "motion.save",
       "Saving finished."},
      {"motion/admin/cfg/load", param, "loadMotionCfg(param)", "", ObjectType::Undefined, "", "", "motion.load",
       "Loading finished."},
      {"motion/admin/cfg/make-persistent/Kin_2", param, "makePersistent", "Kin_2", ObjectType::Undefined, "", "",
       "motion.save", "Saving finished."},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    const Answer a = create(c.address, c.value);
    ASSERT_EQ(a.result, dl::DL_OK) << c.address;
    ASSERT_EQ(a.value.getType(), dl::VariantType::STRING) << c.address;
    EXPECT_STREQ(a.value.getString(), c.answer) << c.address;
    const auto calls = fake.calls();
    // The fake is not cleared between rows, so its list must grow by exactly one per create; a
    // node that called the manager twice or not at all would fail here.
    ASSERT_EQ(calls.size(), index + 1) << c.address;
    const auto& call = calls.back();
    EXPECT_EQ(call.op, c.op) << c.address;
    EXPECT_EQ(call.name, c.name) << c.address;
    EXPECT_EQ(call.type, c.type) << c.address;
    EXPECT_EQ(call.prefix, c.prefix) << c.address;
    EXPECT_EQ(call.path, c.path) << c.address;
    // A worker's name shows that the call left the thread that received the request.
    EXPECT_EQ(call.thread, c.thread) << c.address;
    ++index;
  }
}

// How a node turns a failed manager call into an answer. The outcome depends on four things: the
// address, the manager's result, how many diagnoses a load collected and the detail text the
// manager holds.
TEST_F(TriggerNodeTest, FailureAnswers) {
  struct Case {
    const char* address;
    bool param;
    MotionResult result;
    int diagnoses;
    const char* detailText;
    dl::DlResult answer;
    std::uint32_t main;
    std::uint32_t detail;
    const char* text;
    std::size_t causes;
  };
  // For load-all, no diagnosis gives the general detail code and no cause, one passes on its own
  // text, and two give a summarising text with both as causes. A save takes its text from the
  // manager's detail instead. The same result 0xF0600013 is answered as DL_SUBMODULE_FAILURE by
  // the "-all" addresses but as DL_ALREADY_EXISTS by the admin ones.
  const Case cases[] = {
      {"motion/cfg/load-all", false, 0xF0600013, 0, "", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C570101, "", 0},
      {"motion/cfg/load-all", false, 0xF0600013, 1, "", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C560222,
       "problem 1", 1},
      {"motion/cfg/load-all", false, 0xF0600013, 2, "", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C560222,
       "BackupRestore error while load motion configuration", 2},
      {"motion/cfg/save-all", false, 0xF0600013, 0, "disk full", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C560223,
       "disk full", 0},
      {"motion/cfg/save-all", false, 0xF0600013, 0, "", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C570101, "", 0},
      {"motion/admin/cfg/load", true, 0xF0600018, 0, "", dl::DL_ALREADY_EXISTS, 0x090F0054, 0x0C560229, "", 0},
      {"motion/admin/cfg/load", true, 0xF0600013, 0, "", dl::DL_ALREADY_EXISTS, 0x080F0E00, 0x0C56022B, "", 0},
      {"motion/admin/cfg/load", true, 0xF0600013, 2, "", dl::DL_ALREADY_EXISTS, 0x080F0E00, 0x0C560224,
       "BackupRestore error while load motion configuration", 2},
      {"motion/admin/cfg/save", true, 0xF0600018, 0, "", dl::DL_SUBMODULE_FAILURE, 0x090F0054, 0x0C570101,
       "app.motion not fully initialized!", 0},
      {"motion/admin/cfg/save", true, 0xF0600013, 0, "disk full", dl::DL_ALREADY_EXISTS, 0x080F0E00, 0x0C560224,
       "disk full", 0},
      {"motion/admin/cfg/make-persistent/Axis_1", true, 0xF0600013, 0, "disk full", dl::DL_ALREADY_EXISTS,
       0x080F0E00, 0x0C560224, "disk full", 0},
  };
  for (const auto& c : cases) {
    // All three settings are written for each row before its create, so nothing carries over from
    // the row before.
    fake.result = c.result;
    fake.diagnoses = c.diagnoses;
    fake.setDetail(c.detailText);
    const Answer a = create(c.address, c.param ? persistenceParam("", "SAVE") : dl::Variant());
    EXPECT_EQ(a.result, c.answer) << c.address << " " << c.diagnoses;
    const Decoded d = decode(a.value);
    EXPECT_EQ(d.main, c.main) << c.address << " " << c.diagnoses;
    EXPECT_EQ(d.detail, c.detail) << c.address << " " << c.diagnoses;
    // rfind from position 0 matches only at the start, so this is a prefix test: the summarising
    // text may be followed by more, and an empty expectation accepts any text.
    EXPECT_EQ(d.text.rfind(c.text, 0), 0u) << c.address << ": " << d.text;
    EXPECT_EQ(d.causes, c.causes) << c.address;
  }
}

// Values of the wrong kind are refused by the node itself, with a type mismatch and a diagnosis,
// before a worker is started.
TEST_F(TriggerNodeTest, BadValuesStartNoWorker) {
  flatbuffers::FlatBufferBuilder fbb;
  // A table whose second field is a number where the parameter has a text.
  fbb.Finish(motion::test::CreateTestKinCfg(fbb, 0, 1.5, 2.5));
  dl::Variant otherTable;
  // The buffer is well formed, just for another table, so it takes a check against the parameter's
  // own fields to turn it away.
  otherTable.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
  dl::Variant broken;
  // The variant is marked as FlatBuffers, so a look at its type alone would let it through; the
  // content has to be verified.
  broken.setFlatbuffers(garbage, sizeof garbage);
  // Each of these addresses wants a persistence parameter. The empty value that
  // motion/cfg/save-all accepts is refused by motion/cfg/save.
  const std::pair<const char*, dl::Variant> cases[] = {
      {"motion/cfg/load", text("a path")},
      {"motion/cfg/save", dl::Variant()},
      {"motion/axs/Axis_1/cfg/save", broken},
      {"motion/admin/cfg/make-persistent/Axis_1", text("x")},
      {"motion/admin/cfg/load", otherTable},
  };
  for (const auto& [address, value] : cases) {
    const Answer a = create(address, value);
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << address;
    EXPECT_EQ(decode(a.value).main, 0x090F0054u) << address;
  }
  // The create has returned, so an empty list and no running worker show that the refusal came
  // before the manager was involved.
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(pn::SaveLoadTestAccess::running(), 0u);

  // A string without its zero byte is read to its size.
  dl::Variant unterminated;
  // Room for exactly four characters and no terminator. Code that searched for the zero byte would
  // read past the buffer.
  unterminated.setType(dl::VariantType::STRING, 4);
  std::memcpy(unterminated.getData(), "abcd", 4);
  // Starts with a different text, so that an output left untouched would be noticed.
  std::string path = "x";
  pn::NodeCfgSaveAndLoad::extractPathFromVariant(&unterminated, path);
  EXPECT_EQ(path, "abcd");
  // A null variant counts as no path and clears what the call before left in the string.
  pn::NodeCfgSaveAndLoad::extractPathFromVariant(nullptr, path);
  EXPECT_EQ(path, "");
}

// The node leaves the phase to the manager: a parameter without one is
// handed on as it came, for the whole configuration as for one object.
TEST_F(TriggerNodeTest, AParameterWithoutPhaseGoesToTheManager) {
  flatbuffers::FlatBufferBuilder fbb;
  // The null last argument leaves the phase out of the table altogether, which is not the same as
  // an empty text.
  fbb.Finish(dl::CreatePersistenceParamDirect(fbb, "", "id", nullptr));
  dl::Variant noPhase;
  noPhase.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const std::pair<const char*, const char*> rows[] = {{"motion/admin/cfg/save", "saveMotionCfg(param)"},
                                                      {"motion/admin/cfg/load", "loadMotionCfg(param)"},
                                                      {"motion/axs/Axis_1/cfg/save", "save(param)"}};
  for (const auto& [address, op] : rows) {
    const Answer a = create(address, noPhase);
    EXPECT_EQ(a.result, dl::DL_OK) << address;
    // Fatal, as back() on an empty list is undefined.
    ASSERT_FALSE(fake.calls().empty()) << address;
    EXPECT_EQ(fake.calls().back().op, op) << address;
  }
  EXPECT_EQ(fake.calls().size(), 3u);
}

TEST_F(TriggerNodeTest, WithoutAManagerEveryCreateIsRefused) {
  // Removed after the provider has started, and the creates below are still refused, so the nodes
  // must look the manager up for a request instead of keeping it from the start.
  pn::ExtDepMgr::getInstance()->setBackupRestoreMgr(nullptr);
  for (const char* address : {"motion/cfg/save-all", "motion/cfg/load", "motion/admin/cfg/make-persistent/A"}) {
    // The parameter itself is valid, so the missing manager is the only ground for refusal.
    const Answer a = create(address, persistenceParam("", "SAVE"));
    EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE) << address;
    EXPECT_EQ(decode(a.value).text, "BackupRestoreMgr not exist ,DLResult: DL_INVALID_HANDLE") << address;
  }
}

TEST_F(TriggerNodeTest, TwoCreatesAreSerialised) {
  // Long enough that the two calls would overlap if nothing kept them apart.
  fake.hold = std::chrono::milliseconds(150);
  // createSync blocks its caller until the answer comes, so the parallel request needs its own
  // client on its own thread. The test owns that client and deletes it only after the future has
  // finished, because the thread uses it until then.
  auto second = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
  std::future<dl::DlResult> load = std::async(std::launch::async, [&] {
    dl::Variant v = persistenceParam("", "LOAD");
    return second->createSync("motion/cfg/load", &v, "");
  });
  // Which of the two gets to the manager first is open, and the checks below hold for either
  // order.
  const Answer save = create("motion/cfg/save", persistenceParam("", "SAVE"));
  EXPECT_EQ(save.result, dl::DL_OK);
  EXPECT_EQ(load.get(), dl::DL_OK);
  EXPECT_EQ(fake.calls().size(), 2u);
  EXPECT_EQ(fake.maxInside(), 1) << "never two manager calls at once";
  delete second;
}

// The provider goes only once every worker has answered: a worker that
// answered into a deleted provider would use freed memory.
TEST_F(TriggerNodeTest, StoppingTheProviderWaitsForARunningWorker) {
  // Keeps the worker inside the manager while the provider is being stopped.
  fake.hold = std::chrono::milliseconds(300);
  auto second = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
  std::future<dl::DlResult> save = std::async(std::launch::async, [&] {
    dl::Variant v = persistenceParam("", "SAVE");
    return second->createSync("motion/cfg/save", &v, "");
  });
  const auto start = std::chrono::steady_clock::now();
  // Stopping before the request has arrived would test nothing, so this waits for a worker to be
  // counted. After five seconds it gives up, and the assertion below fails instead of the test
  // hanging.
  while (pn::SaveLoadTestAccess::running() == 0 && std::chrono::steady_clock::now() - start < 5s) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(pn::SaveLoadTestAccess::running(), 1u);
  // Returns only after the rest of the hold; the zero count that follows is read without any
  // further waiting.
  EXPECT_TRUE(provider->stop());
  EXPECT_EQ(pn::SaveLoadTestAccess::running(), 0u) << "stop waited for the worker";
  EXPECT_EQ(fake.calls().size(), 1u);
  // Waits without looking at the result, as the answer may or may not reach the client once the
  // provider is stopping. The wait itself is needed before the client is deleted.
  save.wait();
  delete second;
}

TEST_F(TriggerNodeTest, AWorkerWithoutTheLockAnswersTimeoutAndCallsNothing) {
  // The second worker waits 20 ms for a lock that the first one keeps for 400 ms, so it gives up
  // well before the lock is free.
  pn::SaveLoadTestAccess::setWait(std::chrono::milliseconds(20));
  fake.hold = std::chrono::milliseconds(400);
  auto second = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
  std::future<dl::DlResult> first = std::async(std::launch::async, [&] {
    dl::Variant v = persistenceParam("", "SAVE");
    return second->createSync("motion/cfg/save", &v, "");
  });
  while (fake.calls().empty()) std::this_thread::sleep_for(1ms);
  // The loop above ended when the first call was recorded, which happens at the start of its hold,
  // so this create arrives while the manager is occupied.
  const Answer late = create("motion/admin/cfg/make-persistent/Axis_1", persistenceParam("", "SAVE"));
  EXPECT_EQ(late.result, dl::DL_TIMEOUT);
  EXPECT_EQ(decode(late.value).main, 0x090F0054u);
  EXPECT_EQ(first.get(), dl::DL_OK);
  // The late worker has answered without entering the manager, so the one recorded call is that of
  // the first save.
  EXPECT_EQ(fake.calls().size(), 1u);
  delete second;
}

TEST_F(TriggerNodeTest, CreatesBeyondTheBoundAreRefusedAtOnce) {
  // With a limit of one, the first save uses up the only place.
  pn::SaveLoadTestAccess::setLimit(1);
  fake.hold = std::chrono::milliseconds(300);
  auto second = dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend");
  std::future<dl::DlResult> first = std::async(std::launch::async, [&] {
    dl::Variant v;
    return second->createSync("motion/cfg/save-all", &v, "");
  });
  while (fake.calls().empty()) std::this_thread::sleep_for(1ms);
  // This address accepts an empty value, so the refusal can only come from the limit. It differs
  // from the timeout case in that no worker is started and no lock is waited for.
  const Answer refused = create("motion/cfg/load-all", dl::Variant());
  EXPECT_EQ(refused.result, dl::DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(first.get(), dl::DL_OK);
  EXPECT_EQ(fake.calls().size(), 1u);
  delete second;
}

// The trigger nodes describe themselves as programs that can be created but not read, and name the
// types of their input and output.
TEST_F(TriggerNodeTest, Metadata) {
  const Answer axis = metadata("motion/axs/Axis_1/cfg/save");
  ASSERT_EQ(axis.result, dl::DL_OK);
  const auto* meta = flatbuffers::GetRoot<dl::Metadata>(axis.value.getData());
  EXPECT_EQ(meta->nodeClass(), dl::NodeClass_Program);
  EXPECT_TRUE(meta->operations()->create());
  EXPECT_FALSE(meta->operations()->read());
  std::map<std::string, std::string> refs;
  // Collected by type, so the checks on the axis node do not depend on the order of the
  // references.
  for (const auto* r : *meta->references()) refs[r->type()->str()] = r->targetAddress()->str();
  EXPECT_EQ(refs["createType"], "types/datalayer/persistence_param");
  EXPECT_EQ(refs["createOutType"], "types/datalayer/string");
  // Asked with count, because the subscript operator would insert the missing entry.
  EXPECT_EQ(refs.count("hasSave"), 0u);
  EXPECT_EQ(meta->description()->str(), "save data of single axis object");
  // Failure codes have the highest bit set and are negative when read as signed; the test wants
  // some failure for an unknown axis, not a particular one.
  EXPECT_TRUE(static_cast<int32_t>(metadata("motion/axs/Nobody/cfg/save").result) < 0);
  const Answer all = metadata("motion/cfg/save-all");
  ASSERT_EQ(all.result, dl::DL_OK);
  const auto* allMeta = flatbuffers::GetRoot<dl::Metadata>(all.value.getData());
  // Here the reference is taken by position, so the order in which the node lists its references
  // matters for this check.
  EXPECT_EQ(allMeta->references()->Get(1)->targetAddress()->str(), "types/datalayer/string");
}

// ------------------------------------------------------- the real manager

std::string fileText(const std::string& path) {
  // A missing file gives the same empty text as an empty one; where the difference counts, the
  // tests ask exists().
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the real manager on files below root. Two axes with different limits, 2.5 and 3.5, show
// which file was loaded into which object. The provider is started by the tests and not here, so
// that they can put files or hooks in place first.
class BackupRestoreTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createAxis("A2"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    kernel->axis("A1")->cfg().setLimVelPos(2.5);
    kernel->axis("A2")->cfg().setLimVelPos(3.5);
    startBackupRestore();
  }
  void TearDown() override {
    // A worker may still be using the manager and the kernel that the base class takes down.
    pn::SaveLoadWorkers::instance().waitAll();
    NodesTest::TearDown();
  }
  bool exists(const std::string& relative) const { return fs::exists(root + "/" + relative); }
  // The axis must exist, as kernel->axis() gives null for an unknown name; tests that delete and
  // reload one check for it first.
  double velPos(const char* axis) { return kernel->axis(axis)->cfg().getLimVelPos(); }
};

// Saves, changes the running objects in three ways and loads again, which has to create, delete
// and overwrite objects.
TEST_F(BackupRestoreTest, WholeSaveAndLoadThroughTheTriggerNodes) {
  // This file belongs to no motion object. It is put there before the save to show that replacing
  // the folder carries it over byte for byte.
  fs::create_directories(root + "/motion");
  { std::ofstream(root + "/motion/experimental_features.json") << "{\"features\": [\"x\"]}\n"; }
  ASSERT_TRUE(startProvider());
  const Answer saved = create("motion/cfg/save-all", dl::Variant());
  ASSERT_EQ(saved.result, dl::DL_OK) << decode(saved.value).text;
  for (const char* file : {"motion/Axis/A1.json", "motion/Axis/A2.json", "motion/Kinematics/K1.json",
                           "motion/system.json", "motion/components_infos.json"}) {
    EXPECT_TRUE(exists(file)) << file;
  }
  EXPECT_EQ(fileText(root + "/motion/experimental_features.json"), "{\"features\": [\"x\"]}\n");
  // A successful save leaves the configuration marked as unchanged.
  EXPECT_FALSE(kernel->axis("A1")->cfg().getDirtyFlag());

  // A2 goes, A3 comes, A1 changes: the load restores what was saved.
  ASSERT_EQ(kernel->motionSys.deleteAxis("A2"), 0x100000u);
  ASSERT_EQ(kernel->motionSys.createAxis("A3"), 0x100000u);
  // Differs from the saved 2.5, so the check after the load can tell a restored value from one
  // that was left alone.
  kernel->axis("A1")->cfg().setLimVelPos(9.0);
  const Answer loaded = create("motion/cfg/load-all", dl::Variant());
  ASSERT_EQ(loaded.result, dl::DL_OK) << decode(loaded.value).text;
  // Fatal, because velPos("A2") below would follow a null pointer.
  ASSERT_NE(kernel->axis("A2"), nullptr) << "a missing axis is created";
  EXPECT_EQ(kernel->axis("A3"), nullptr) << "an axis without a file is deleted";
  EXPECT_DOUBLE_EQ(velPos("A1"), 2.5);
  EXPECT_DOUBLE_EQ(velPos("A2"), 3.5);
  EXPECT_NE(kernel->kin("K1"), nullptr);
}

// A save is all or nothing: when one object cannot be read, the folder of the last good save stays
// in place with all its files.
TEST_F(BackupRestoreTest, AFailedSaveKeepsTheSavedConfiguration) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  const std::string before = fileText(root + "/motion/Axis/A1.json");
  // Makes the running value differ from the file, so a new A1.json that slipped through would not
  // equal the text kept in before.
  kernel->axis("A1")->cfg().setLimVelPos(7.0);
  // Lets the reads of the axes fail from here on, so the save breaks off while it is collecting
  // the objects.
  state.failAxisReads.store(true);
  EXPECT_EQ(backup->saveMotionCfg(""), cfg::BR_PERSISTENCE_FAILED);
  std::string detail;
  backup->getDetailDiag(detail);
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(fileText(root + "/motion/Axis/A1.json"), before);
  EXPECT_TRUE(exists("motion/Kinematics/K1.json"));
  EXPECT_TRUE(exists("motion/system.json"));
  // Looks for working folders left beside the real one, such as motion.replaced. The folder motion
  // has no dot after its name and does not match.
  for (const auto& entry : fs::directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find("motion."), std::string::npos) << entry.path();
  }
  // Saved again: an object that no longer exists loses its file.
  state.failAxisReads.store(false);
  // A2 is gone from the kernel but its file is still on disk; the next good save writes a fresh
  // set and the file disappears with the old one.
  ASSERT_EQ(kernel->motionSys.deleteAxis("A2"), 0x100000u);
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  EXPECT_FALSE(exists("motion/Axis/A2.json"));
}

// An extension's part of the system configuration whose save writes its
// own file into the configuration folder, as the cam tables do.
class FilePart : public cfg::IExtCfgBase {
 public:
  // The part holds no data: it never counts as changed and assignment copies nothing. What matters
  // in the test is the save callback registered along with it.
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  cfg::IExtCfgBase& operator=(const cfg::IExtCfgBase&) override { return *this; }
};

TEST_F(BackupRestoreTest, FilesTheExtensionsWriteDuringTheSaveStay) {
  ASSERT_TRUE(startProvider());
  cfg::IExtCfgMgr* extensions = kernel->system.getExtCfgMgr();
  // Numbers the runs of the save callback, so the file's text tells which save wrote it. The
  // callback refers to this counter and to the path below, so both are declared before the guard
  // and outlive the registration.
  std::atomic<int> saves{0};
  const std::string saved = root + "/motion/System/Ext/part.json";
  // The creator comes with three callbacks that only report success or true, apart from the last,
  // which runs during a save and writes the part's own file.
  const std::uint64_t handle = extensions->registerCfgCreator(
      [](ISystem*) { return std::make_unique<FilePart>(); },
      [](ISystem*, cfg::IExtCfgBase*, dia::IDia*) { return true; },
      [](cfg::IExtCfgBase*, ISystem&, dia::IDia&, const dl::Variant&) { return cfg::BackupRestoreResult{0x600000u}; },
      [&](cfg::IExtCfgBase*, ISystem&, dia::IDia&, const dl::Variant&) {
        // The folder may not be there yet at this point of a save, so the callback creates it
        // instead of relying on an earlier run.
        fs::create_directories(fs::path(saved).parent_path());
        std::ofstream(saved) << "save " << ++saves;
        return cfg::BackupRestoreResult{0x600000u};
      });
  // Takes the creator out again when the test ends, also when a failed assertion returns early;
  // otherwise the kernel would keep callbacks that refer to variables of this test.
  struct Unregister {
    cfg::IExtCfgMgr* mgr;
    std::uint64_t handle;
    ~Unregister() { mgr->unregisterCfgCreator(handle); }
  } unregister{extensions, handle};
  // The boot built the configuration before the part's creator came: built
  // again from none, it has the part.
  std::unique_ptr<cfg::IExtCfg> none;
  kernel->system.getCfg()->setExtCfg(none);
  kernel->system.createExtSysCfg();
  ASSERT_EQ(kernel->motionSys.createKinematic("K2"), 0x100000u);

  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  EXPECT_EQ(fileText(saved), "save 1");
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  // The second save has replaced the folder, and the file the extension wrote during that save is
  // in the new one.
  EXPECT_EQ(fileText(saved), "save 2");
  EXPECT_TRUE(exists("motion/Kinematics/K2.json"));

  // A failed save brings back the folder of the last good one whole.
  state.failAxisReads.store(true);
  EXPECT_EQ(backup->saveMotionCfg(""), cfg::BR_PERSISTENCE_FAILED);
  // The failed save did run the callback, as the later count shows, but what it wrote is gone with
  // the rest of its work.
  EXPECT_EQ(fileText(saved), "save 2");
  EXPECT_TRUE(exists("motion/Kinematics/K2.json"));
  for (const auto& entry : fs::directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find("motion."), std::string::npos) << entry.path();
  }
  state.failAxisReads.store(false);

  // The kinematics gone, its file goes with the next save; the
  // extension's stays.
  ASSERT_EQ(kernel->motionSys.deleteKinematic("K2"), 0x100000u);
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  EXPECT_FALSE(exists("motion/Kinematics/K2.json"));
  // Four runs in all: two good saves, the failed one that took number 3, and this one.
  EXPECT_EQ(fileText(saved), "save 4");
}

// A save cut off after it moved the old folder aside: the next save starts
// from the old folder, not from what the cut-off one left.
TEST_F(BackupRestoreTest, ASaveThatWasCutOffLosesNothing) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  // A file no save would write, so finding it again proves that the old folder itself came back
  // and not a newly written one.
  fs::create_directories(root + "/motion/Kinematics/K1");
  { std::ofstream(root + "/motion/Kinematics/K1/kept.json") << "kept"; }
  // Rebuilds by hand what an interrupted save leaves: the complete old folder moved aside, and a
  // new one with a half-written axis and the .saving marker.
  fs::rename(root + "/motion", root + "/motion.replaced");
  fs::create_directories(root + "/motion/Axis");
  { std::ofstream(root + "/motion/Axis/A1.json") << "half"; }
  { std::ofstream(root + "/motion/.saving"); }
  // This save fails: the old folder is back as it was.
  state.failAxisReads.store(true);
  // The marker says that motion is incomplete, so motion.replaced is taken as the true state
  // before this save begins. Had the half-written folder been taken, the rollback would restore
  // "half".
  EXPECT_EQ(backup->saveMotionCfg(""), cfg::BR_PERSISTENCE_FAILED);
  EXPECT_EQ(fileText(root + "/motion/Kinematics/K1/kept.json"), "kept");
  EXPECT_NE(fileText(root + "/motion/Axis/A1.json"), "half");
  EXPECT_FALSE(exists("motion.replaced"));
  EXPECT_FALSE(exists("motion/.saving"));

  // An old folder that a complete save could not delete is only a
  // leftover: the complete folder stays.
  state.failAxisReads.store(false);
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  // The same two folders, but without the .saving marker: motion is complete now, and
  // motion.replaced is merely waiting to be deleted.
  fs::create_directories(root + "/motion.replaced/Axis");
  { std::ofstream(root + "/motion.replaced/Axis/A9.json") << "old"; }
  // A9.json must not come back through this save; if the old folder were restored here, the
  // complete configuration would be lost.
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  EXPECT_FALSE(exists("motion/Axis/A9.json"));
  EXPECT_TRUE(exists("motion/Axis/A1.json"));
  EXPECT_FALSE(exists("motion.replaced"));
  EXPECT_FALSE(exists("motion/.saving"));
}

TEST_F(BackupRestoreTest, TheRootAndMissingFoldersAreLeftAlone) {
  ASSERT_TRUE(startProvider());
  fs::create_directories(root + "/othermodule");
  { std::ofstream(root + "/othermodule/keep.json") << "{}"; }
  // Three spellings of the root itself. A save replaces its target folder as a whole, which for
  // the root would take the folders of other modules with it.
  for (const char* folder : {".", "./", "motion/.."}) {
    EXPECT_EQ(backup->saveMotionCfg(folder), cfg::BR_INVALID_ARGUMENT) << folder;
  }
  EXPECT_TRUE(exists("othermodule/keep.json"));

  // An existing folder without objects is an empty configuration.
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  // Created but left empty: no file stands for A1 or K1, so the load deletes both and reports that
  // there were no objects.
  fs::create_directories(root + "/empty");
  EXPECT_EQ(backup->loadMotionCfg("empty/", *diag), cfg::BR_OK_NO_OBJECTS);
  EXPECT_EQ(kernel->axis("A1"), nullptr);
  EXPECT_EQ(kernel->kin("K1"), nullptr);
}

// A folder that is not there loads as an empty configuration too: every
// object goes and the system configuration returns to its defaults.
TEST_F(BackupRestoreTest, AMissingFolderLoadsAsAnEmptyConfiguration) {
  ASSERT_TRUE(startProvider());
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  EXPECT_EQ(backup->loadMotionCfg("mistyped/", *diag), cfg::BR_OK_NO_OBJECTS);
  EXPECT_EQ(kernel->axis("A1"), nullptr);
  EXPECT_EQ(kernel->kin("K1"), nullptr);
  // The result is a success with a remark of its own, so no diagnosis goes with it.
  EXPECT_TRUE(diag->getAllDiag().empty());
  EXPECT_FALSE(exists("mistyped")) << "a load writes no folder";
  // The same through the load trigger: an empty configuration is loaded.
  ASSERT_EQ(kernel->motionSys.createAxis("A3"), 0x100000u);
  dl::Variant path;
  // The node answers the client with the ordinary success text; that nothing was found is visible
  // only in the manager's result.
  path.setValue(std::string("mistyped/"));
  const Answer a = create("motion/cfg/load-all", path);
  ASSERT_EQ(a.result, dl::DL_OK);
  ASSERT_EQ(a.value.getType(), dl::VariantType::STRING);
  EXPECT_STREQ(a.value.getString(), "Loading finished.");
  EXPECT_EQ(kernel->axis("A3"), nullptr);
}

TEST_F(BackupRestoreTest, UserFilesThatCannotBeLoaded) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  { std::ofstream(root + "/motion/Axis/A1.json", std::ios::trunc) << "{ this is not json"; }
  { std::ofstream(root + "/motion/Axis/Bad-Name.json") << "{}"; }
  // Differs from the saved 3.5, to show that A2 is still loaded after the failure of A1.
  kernel->axis("A2")->cfg().setLimVelPos(8.0);
  // One bad file makes the answer a failure but does not end the load: the other files are still
  // read.
  const Answer a = create("motion/cfg/load-all", dl::Variant());
  EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE);
  const Decoded d = decode(a.value);
  // The kernel refuses to create an object of that name; the file that
  // does not parse is the one cause reported.
  EXPECT_EQ(d.causes, 1u) << "the bad file";
  EXPECT_DOUBLE_EQ(velPos("A2"), 3.5) << "the next file is loaded";
  EXPECT_EQ(kernel->axis("Bad-Name"), nullptr);
}

TEST_F(BackupRestoreTest, QueryPhaseInARunningState) {
  ASSERT_TRUE(startProvider());
  // Brings files and running objects to the same state, so that the first query finds nothing to
  // change.
  ASSERT_EQ(create("motion/cfg/save-all", dl::Variant()).result, dl::DL_OK);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), 0x100000u);
  // The state changes on another thread, so it is polled for 3000 rounds of at least 1 ms. The
  // conversion to std::string compares the text and not the pointers.
  for (int i = 0; i < 3000 && std::string(kernel->motionSys.getMotionState()) != "Running"; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_STREQ(kernel->motionSys.getMotionState(), "Running");
  // QUERY asks whether a load would be possible and changes nothing; with the files equal to the
  // running objects the answer is yes, even in Running.
  const Answer same = create("motion/admin/cfg/load", persistenceParam("", "QUERY"));
  EXPECT_EQ(same.result, dl::DL_OK) << decode(same.value).text;

  // A kinematics file with a joint-transformation set may not be loaded now.
  {
    // The fixture's configuration nodes may read this map on other threads.
    std::lock_guard<std::mutex> lock(state.mutex);
    state.jntTrafoSets["K1"] = 1;
  }
  const std::string file = root + "/motion/Kinematics/K1.json";
  // Writes only the file of K1, so it now holds the set while the rest of the saved configuration
  // stays as it was.
  ASSERT_EQ(backup->save(persistenceParam(file, "SAVE"), "K1", ObjectType::Kinematics, "motion/kin/K1/cfg"),
            cfg::BR_OK);
  const Answer changed = create("motion/admin/cfg/load", persistenceParam("", "QUERY"));
  EXPECT_EQ(changed.result, dl::DL_ALREADY_EXISTS);
  const Decoded d = decode(changed.value);
  EXPECT_EQ(d.causes, 2u);
  EXPECT_EQ(d.detail, 0x0C560224u);

  // Objects that would come or go refuse the load too.
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  // Without its file, A2 would have to be deleted by the load, which the running state does not
  // permit.
  fs::remove(root + "/motion/Axis/A2.json");
  // The phase is given in lower case here and is understood all the same.
  EXPECT_EQ(backup->loadMotionCfg(persistenceParam("", "query"), *diag), cfg::BR_RUNNING_STATE);
  ASSERT_FALSE(diag->getAllDiag().empty());
  EXPECT_EQ(diag->getAllDiag().back().text,
            "Cannot create/delete motion object for loading configuration in Running State.");
}

TEST_F(BackupRestoreTest, PhasesAndParameters) {
  ASSERT_TRUE(startProvider());
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  // A phase other than SAVE is accepted for the whole configuration and has no effect on the
  // files.
  EXPECT_EQ(backup->saveMotionCfg(persistenceParam("", "prepare")), cfg::BR_OK);
  EXPECT_FALSE(exists("motion/system.json")) << "no phase but SAVE saves";
  // The system forms are stricter: a phase they do not handle is an invalid argument and not an
  // empty success.
  EXPECT_EQ(backup->saveSys(persistenceParam("", "PREPARE")), cfg::BR_INVALID_ARGUMENT);
  EXPECT_EQ(backup->loadSys(persistenceParam("", "query"), *diag), cfg::BR_INVALID_ARGUMENT);
  EXPECT_EQ(backup->loadMotionCfg(persistenceParam("", "prepare"), *diag), cfg::BR_OK);
  const dl::Variant broken = text("no table");
  EXPECT_EQ(backup->saveMotionCfg(broken), cfg::BR_INVALID_ARGUMENT);
  EXPECT_EQ(backup->saveSys(broken), cfg::BR_INVALID_ARGUMENT) << "the parameter forms verify their parameter";
  EXPECT_EQ(backup->load(broken, "A1", ObjectType::Axis, "motion/axs/A1/cfg", *diag), cfg::BR_INVALID_ARGUMENT);
  // Mixed case passes too, so phases are compared without regard to case.
  EXPECT_EQ(backup->saveSys(persistenceParam("", "Save")), cfg::BR_OK);
  EXPECT_TRUE(exists("motion/system.json"));
  // A missing system file resets the system configuration.
  kernel->system.getCfg()->setUIData("changed");
  // Without the file the load does not fail; it reports that there were no objects and gives up
  // the changed value.
  fs::remove(root + "/motion/system.json");
  EXPECT_EQ(backup->loadSys(persistenceParam("", "LOAD"), *diag), cfg::BR_OK_NO_OBJECTS);
  EXPECT_EQ(kernel->system.getCfg()->getUIData(), "");
  // Checks only that the loads above have released their gate; whether this save succeeds is not
  // the question.
  EXPECT_NE(backup->saveMotionCfg(persistenceParam("", "SAVE")), cfg::BR_NOT_NOW) << "no load active";
}

// Until the kernel's boot-time restore has run, the saves a persistence
// parameter asks for would write a configuration that was never loaded.
TEST_F(BackupRestoreTest, ParameterSavesWaitForTheBootTimeRestore) {
  ASSERT_TRUE(startProvider());
  // resetConfigRestored is called on the concrete class, hence the cast from what the system hands
  // out; it is checked, since a different boot manager would give null.
  auto* boot = dynamic_cast<motion::core::cfg::BootMgr*>(kernel->system.getBootMgr());
  ASSERT_NE(boot, nullptr);
  // Returns the boot manager to the time before its restore, which the fixture's start has already
  // passed.
  boot->resetConfigRestored();
  ASSERT_FALSE(boot->getMotionInitFinished());
  // The four saves with a parameter are all held back, and the two checks on files after them show
  // that the refusal came before anything was written.
  EXPECT_EQ(backup->saveMotionCfg(persistenceParam("", "SAVE")), cfg::BR_NOT_NOW);
  EXPECT_EQ(backup->saveSys(persistenceParam("", "SAVE")), cfg::BR_NOT_NOW);
  EXPECT_EQ(backup->save(persistenceParam("", "SAVE"), "A1", ObjectType::Axis, "motion/axs/A1/cfg"), cfg::BR_NOT_NOW);
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "SAVE"), "A1"), cfg::BR_NOT_NOW);
  EXPECT_FALSE(exists("motion/system.json"));
  EXPECT_FALSE(exists("motion/Axis/A1.json"));
  EXPECT_EQ(backup->saveMotionCfg(persistenceParam("", "PREPARE")), cfg::BR_OK) << "other phases save nothing";
  EXPECT_EQ(backup->saveSys("motion/system.json"), cfg::BR_OK) << "the path forms have no such gate";
  EXPECT_TRUE(exists("motion/system.json"));
}

TEST_F(BackupRestoreTest, PathsThatLeaveTheConfigurationAreRefusedWithTheirReason) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  TempDir other;
  // Below a second temporary folder, so it shares no parent with the configuration apart from the
  // system's own.
  const std::string outside = other.path() + "/cfg";
  fs::create_directories(outside + "/motion");
  struct Case {
    const char* address;
    dl::Variant value;
  };
  // Saves leave such paths to the persistence (see below).
  const std::vector<Case> cases = {
      {"motion/cfg/load-all", text("../escape")},
      {"motion/cfg/load-all", text(outside.c_str())},
      {"motion/cfg/load", persistenceParam(outside, "LOAD")},
      {"motion/admin/cfg/load", persistenceParam(outside, "LOAD")},
      {"motion/admin/cfg/load", persistenceParam(dir.path() + "/../..", "LOAD")},
      // Another configuration: the path forms work in the active one only.
      {"motion/cfg/load-all", text((dir.path() + "/solutions/other/").c_str())},
  };
  // The other configuration really exists, so its refusal cannot be put down to a missing folder,
  // which would load as an empty configuration and delete the objects.
  fs::create_directories(dir.path() + "/solutions/other/Axis");
  for (const Case& c : cases) {
    const Answer a = create(c.address, c.value);
    // Nothing was saved or loaded; the answer is that of any failed save or
    // load of the node, with the reason.
    const bool pathForm = std::string(c.address).find("-all") != std::string::npos;
    EXPECT_EQ(a.result, pathForm ? dl::DL_SUBMODULE_FAILURE : dl::DL_ALREADY_EXISTS) << c.address;
    // Searched for anywhere in the text, as the answer may put other words around the reason.
    EXPECT_NE(decode(a.value).text.find("leaves the configuration folder"), std::string::npos)
        << c.address << ": " << decode(a.value).text;
  }
  // No refused load reset or deleted anything.
  EXPECT_NE(kernel->axis("A1"), nullptr);
  EXPECT_NE(kernel->kin("K1"), nullptr);
}

// A save to a path outside the active configuration is refused by the
// persistence with its code, and nothing outside changes; a whole save that
// names another configuration leaves that configuration as it was.
TEST_F(BackupRestoreTest, ThePersistenceRefusesSavesOutsideTheActiveConfiguration) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  TempDir other;
  const std::string outside = other.path() + "/cfg";
  fs::create_directories(outside + "/motion");
  const std::string another = dir.path() + "/solutions/other";
  fs::create_directories(another + "/motion/Axis");
  { std::ofstream(another + "/motion/Axis/X9.json") << "{}"; }
  // The saves run here, in the order of the list, while the array is being filled; the loop below
  // only compares their results. The detail read afterwards therefore belongs to the last row, the
  // save of A1.
  const struct {
    const char* what;
    MotionResult result;
  } cases[] = {
      {"whole, relative", backup->saveMotionCfg("../escape")},
      {"whole, absolute", backup->saveMotionCfg(outside)},
      {"whole, outside", backup->saveMotionCfg(persistenceParam(outside, "SAVE"))},
      {"whole, another configuration", backup->saveMotionCfg(persistenceParam(another, "SAVE"))},
      {"system", backup->saveSys(outside + "/system.json")},
      {"system, parameter", backup->saveSys(persistenceParam(outside, "SAVE"))},
      {"object", backup->save("A1", ObjectType::Axis, "motion/axs/A1/cfg", outside + "/A1.json")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, cfg::BR_PERSISTENCE_FAILED) << c.what;
  }
  std::string detail;
  backup->getDetailDiag(detail);
  // This wording belongs to the manager's own refusal of loads. Its absence shows that the refusal
  // came from the persistence.
  EXPECT_EQ(detail.find("leaves the configuration folder"), std::string::npos) << detail;
  EXPECT_TRUE(fs::is_empty(outside + "/motion"));
  EXPECT_FALSE(fs::exists(outside + "/system.json"));
  EXPECT_FALSE(exists("system.json"));
  EXPECT_FALSE(fs::exists(outside + "/A1.json"));
  // Where "../escape" would have ended up: one level above root, beside the active configuration.
  EXPECT_FALSE(fs::exists(dir.path() + "/solutions/escape"));
  EXPECT_TRUE(fs::exists(another + "/motion/Axis/X9.json"));
  // The other configuration must not even have been prepared for a save, which would show in a
  // folder moved aside.
  EXPECT_FALSE(fs::exists(another + "/motion.replaced"));
  EXPECT_FALSE(fs::exists(another + "/motion/Axis/A1.json"));
  // Inside the active configuration a path is taken, also one with "..".
  EXPECT_EQ(backup->saveMotionCfg(root + "kept/"), cfg::BR_OK);
  EXPECT_TRUE(exists("kept/Axis/A1.json"));
  // The path is judged by where it leads: kept/../again/ resolves to again/ below root, so the
  // ".." in it does no harm.
  EXPECT_EQ(backup->saveMotionCfg("kept/../again/"), cfg::BR_OK);
  EXPECT_TRUE(exists("again/Axis/A1.json"));
}

// The experimental-features file is written back through a temporary file:
// a write cut short (here by the file size limit) leaves the file as it
// was, where writing over it in place would leave it cut off.
TEST_F(BackupRestoreTest, AnExperimentalFeaturesWriteCutShortLeavesTheFileWhole) {
  ASSERT_TRUE(startProvider());
  fs::create_directories(root + "/motion");
  // A little over 8 KB, well above the 1024 bytes that a file may have under the limit, so writing
  // it back is certain to be cut short.
  const std::string features = "{\"features\": [\"" + std::string(8192, 'x') + "\"]}\n";
  { std::ofstream(root + "/motion/experimental_features.json") << features; }
  // Lowers the process's file size limit for one scope and restores it on leaving, so that the
  // checks and the following tests write without it.
  struct Limit {
    rlimit old{};
    void (*handler)(int) = nullptr;
    Limit() {
      getrlimit(RLIMIT_FSIZE, &old);
      // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
      // the write fail with an error that the code under test has to handle.
      handler = signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      // Only the soft limit is lowered. The hard limit stays, as an unprivileged process could not
      // raise it again.
      small.rlim_cur = 1024;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() {
      // The limit goes first and the handler second; the other way round, a write in between could
      // still end the process.
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, handler);
    }
  };
  {
    Limit limit;
    // The folder lies beside the file, which is written back in place.
    backup->saveMotionCfg("elsewhere/");
  }
  // Read after the limit is lifted. The result of the save is not looked at, as only this file
  // matters here.
  EXPECT_EQ(fileText(root + "/motion/experimental_features.json"), features);
}

TEST_F(BackupRestoreTest, ASaveDuringALoadIsRefused) {
  // Written by the load worker; the answer reaches the test through the
  // data layer's sockets, an order the race detector does not see.
  std::atomic<MotionResult> during{0};
  // Runs on the load worker in the middle of the load, when it writes an axis, and tries a save
  // from there. It refers to during, which must stay alive until the load has answered.
  state.onAxisWrite = [&] { during = backup->saveMotionCfg(persistenceParam("", "SAVE")); };
  ASSERT_TRUE(startProvider());
  // Gives the load below files to read; without them no axis would be written and the hook would
  // not run.
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  const Answer a = create("motion/admin/cfg/load", persistenceParam("", "LOAD"));
  EXPECT_EQ(a.result, dl::DL_OK) << decode(a.value).text;
  // The nested save is turned away at once. Had it waited for the load to finish, the load would
  // have been waiting for its own hook.
  EXPECT_EQ(during.load(), cfg::BR_NOT_NOW);
  EXPECT_NE(backup->saveMotionCfg(persistenceParam("", "SAVE")), cfg::BR_NOT_NOW) << "no load active";
}

TEST_F(BackupRestoreTest, MakePersistent) {
  ASSERT_TRUE(startProvider());
  // Saves one object by name alone; the manager finds its type and thus its folder by itself.
  const Answer a = create("motion/admin/cfg/make-persistent/A1", persistenceParam("", "SAVE"));
  ASSERT_EQ(a.result, dl::DL_OK) << decode(a.value).text;
  EXPECT_TRUE(exists("motion/Axis/A1.json"));
  ASSERT_EQ(kernel->motionSys.deleteAxis("A1"), 0x100000u);
  // A folder named like the object may stand beside its file, and both have to go when the object
  // no longer exists.
  fs::create_directories(root + "/motion/Axis/A1");
  // For a deleted object, making the present state persistent means removing what is stored, so
  // this succeeds although there is no A1.
  const Answer gone = create("motion/admin/cfg/make-persistent/A1", persistenceParam("", "SAVE"));
  ASSERT_EQ(gone.result, dl::DL_OK);
  EXPECT_FALSE(exists("motion/Axis/A1.json"));
  EXPECT_FALSE(exists("motion/Axis/A1"));
  // From an object folder such as motion/Axis, the name "../../victim" would lead here. As this
  // call deletes what belongs to a missing object, names that are paths are refused.
  fs::create_directories(root + "/victim");
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "SAVE"), ".."), cfg::BR_INVALID_ARGUMENT);
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "SAVE"), "../../victim"), cfg::BR_INVALID_ARGUMENT);
  EXPECT_TRUE(exists("victim"));
  // A refused phase still prepares the system's diagnosis before it is refused.
  dia::IDia* dia = kernel->system.getDiagnosis();
  // Set to another address first, so the change to motion/cfg after the refused call is visible.
  dia->setURI("motion/axs/A2/cfg");
  EXPECT_EQ(backup->makePersistent(persistenceParam("", "PREPARE"), "A2"), cfg::BR_INVALID_ARGUMENT);
  EXPECT_EQ(dia->getObjUri(), "motion/cfg");
}

TEST_F(BackupRestoreTest, SingleObjectLoads) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  // A kinematics file for an object that is an axis.
  fs::copy_file(root + "/motion/Kinematics/K1.json", root + "/motion/Kinematics/A1.json");
  // The file is a proper one for kinematics, but A1 exists as an axis, and the type of the running
  // object decides.
  EXPECT_EQ(backup->load(persistenceParam("", "LOAD"), "A1", ObjectType::Kinematics, "motion/kin/A1/cfg", *diag),
            cfg::BR_WRONG_TYPE);
  EXPECT_NE(kernel->system.getDiagnosis()->getDescription().find("Requested load from Kinematics data to Axis object"),
            std::string::npos)
      << kernel->system.getDiagnosis()->getDescription();
  ASSERT_EQ(kernel->motionSys.deleteAxis("A2"), 0x100000u);
  // A2 has a file but no object, and this form loads only into objects that exist.
  EXPECT_EQ(backup->load(persistenceParam("", "LOAD"), "A2", ObjectType::Axis, "motion/axs/A2/cfg", *diag),
            cfg::BR_NO_OBJECT)
      << "the parameter form creates nothing";
  // The path form with its last argument true does create the axis. The empty path stands for the
  // object's usual file, so the saved 3.5 comes back.
  EXPECT_EQ(backup->load("A2", ObjectType::Axis, "motion/axs/A2/cfg", "", *diag, true), cfg::BR_OK);
  EXPECT_DOUBLE_EQ(velPos("A2"), 3.5);
}

// A single object's file outside the active configuration is the
// persistence's to refuse when it is read: the load answers that refusal
// with the persistence's text, and the object keeps its configuration.
TEST_F(BackupRestoreTest, ObjectLoadsOutsideTheConfigurationAnswerThePersistenceRefusal) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  TempDir other;
  const std::string outside = other.path() + "/A1.json";
  // A good copy of the axis file, so the load cannot fail because the file is missing or broken.
  fs::copy_file(root + "/motion/Axis/A1.json", outside);
  // The copy still holds 2.5; if 8.0 remains after a load, the file outside was not applied.
  kernel->axis("A1")->cfg().setLimVelPos(8.0);
  // Kept as functions and not as results, so that each load runs in the loop with a fresh
  // collector and the entry count of one belongs to it alone.
  const struct {
    const char* what;
    std::function<MotionResult(IDiagCollector&)> load;
  } cases[] = {
      {"parameter, absolute",
       [&](IDiagCollector& d) {
         return backup->load(persistenceParam(outside, "LOAD"), "A1", ObjectType::Axis, "motion/axs/A1/cfg", d);
       }},
      {"parameter, relative",
       [&](IDiagCollector& d) {
         return backup->load(persistenceParam("../escape/A1.json", "LOAD"), "A1", ObjectType::Axis,
                             "motion/axs/A1/cfg", d);
       }},
      {"path, absolute",
       [&](IDiagCollector& d) { return backup->load("A1", ObjectType::Axis, "motion/axs/A1/cfg", outside, d, true); }},
  };
  for (const auto& c : cases) {
    std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
    EXPECT_EQ(c.load(*diag), cfg::BR_PERSISTENCE_FAILED) << c.what;
    ASSERT_EQ(diag->getAllDiag().size(), 1u) << c.what;
    const auto& entry = diag->getAllDiag().front();
    EXPECT_EQ(entry.mainCode, 0x090F0054u) << c.what;
    EXPECT_EQ(entry.detailedCode, 0x0C560222u) << c.what;
    EXPECT_EQ(entry.text.find("leaves the configuration folder"), std::string::npos) << c.what << ": " << entry.text;
    std::string detail;
    backup->getDetailDiag(detail);
    // The detail text is replaced by each refusal, so it must agree with the one entry this load
    // has just collected.
    EXPECT_EQ(detail, entry.text) << c.what;
    EXPECT_DOUBLE_EQ(velPos("A1"), 8.0) << c.what;
  }
}


// An entry of the configuration that is there but cannot be browsed or
// read is no empty configuration: the load deletes and resets nothing.
TEST_F(BackupRestoreTest, AConfigurationEntryThatCannotBeReadDeletesAndResetsNothing) {
  ASSERT_TRUE(startProvider());
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  const std::string motion = root + "/motion";
  // One damaged entry of the saved folder: asFolder says what takes its place, a folder for a file
  // or a file for a folder.
  struct Case {
    const char* what;
    const char* entry;  // replaced by one of the other kind
    bool asFolder;
  };
  const Case cases[] = {
      {"an Axis entry that is a file", "Axis", false},
      {"a Kinematics entry that is a file", "Kinematics", false},
      {"a system file that is a folder", "system.json", true},
  };
  for (const auto& c : cases) {
    const std::string saved = root + "/saved";
    fs::remove_all(saved);
    // Keeps the good state beside the folder, since the steps below destroy part of it and the
    // next case needs it whole.
    fs::copy(motion, saved, fs::copy_options::recursive);
    fs::remove_all(motion + "/" + c.entry);
    if (c.asFolder) {
      fs::create_directories(motion + "/" + c.entry);
    } else {
      std::ofstream(motion + "/" + c.entry) << "{}";
    }
    // The running values differ from the saved ones, so a reset, a reload and an untouched
    // configuration can be told apart.
    kernel->system.getCfg()->setUIData("kept");
    kernel->axis("A1")->cfg().setLimVelPos(7.0);
    std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
    const MotionResult r = backup->loadMotionCfg("", *diag);
    // Only the highest bit is tested, which marks a failure: 0xF0600013 has it, 0x00600000 does
    // not. The exact code may differ between the cases.
    EXPECT_EQ(r & 0x80000000u, 0x80000000u) << c.what << ": 0x" << std::hex << r;
    EXPECT_NE(kernel->axis("A1"), nullptr) << c.what;
    EXPECT_NE(kernel->axis("A2"), nullptr) << c.what;
    EXPECT_NE(kernel->kin("K1"), nullptr) << c.what;
    // The two kinds of damage stop the load at different points. With a bad system file the axis
    // files can still be read, so only the system's value is checked; with an object folder that
    // cannot be browsed, even A1 keeps its 7.0.
    if (c.asFolder) {
      EXPECT_EQ(kernel->system.getCfg()->getUIData(), "kept") << c.what << ": not reset to its defaults";
    } else {
      EXPECT_DOUBLE_EQ(velPos("A1"), 7.0) << c.what << ": nothing is loaded once the folder cannot be browsed";
    }
    fs::remove_all(motion);
    // Needs motion to be gone first, as a folder cannot be renamed onto one that still has
    // entries.
    fs::rename(saved, motion);
  }
}

}  // namespace
}  // namespace nodes_test
