// The real-time data record of one object against a memory double: value
// selection by catalogue and data-provider names, the map and revision,
// copy held while disabled, rename, the bounded access-failure traces.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/i_obj.h"
#include "recording_dia.h"
#include "rt_memory_doubles.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cfg::rt;
namespace dl = comm::datalayer;

namespace {

using rtdouble::FactoryDouble;
using rtdouble::MemoryDouble;

// Smallest object a record can be bound to. Both down-casts answer null, so a value that needs the
// axis or kinematics interface has no source here. The tests that copy therefore select the error
// level, the tick, or values of the data providers.
class Axis : public IObj {
 public:
  // The name is held by the recording diagnosis alone; there is no other name member that a test
  // would have to keep in step.
  explicit Axis(const std::string& name) : m_dia(name, ObjectType::Axis) {}
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel level, bool) override { m_err = level; return true; }
  std::uint64_t getExecTick() const override { return tick; }
  kernel_test::RecordingDia m_dia;
  // LIGHT is the level that the tests expect to find as the number 1 in the copied bytes.
  std::atomic<ErrLevel> m_err{ErrLevel::LIGHT};
  // Eight different bytes: a copy that is cut to four bytes, shifted or byte-swapped cannot
  // compare equal to it by chance.
  std::uint64_t tick = 0x0102030405060708ull;
};

// One map entry as owned strings and numbers. It stays valid when the flatbuffer it was read from
// is replaced by the next map.
struct Variable {
  std::string name;
  uint32_t bitoffset;
  uint32_t bitsize;
  std::string type;
};

// Decodes a published map into plain entries, in the order the map lists them, and returns the
// revision through the reference. The order is kept because several tests check the sorting
// itself.
std::vector<Variable> variablesOf(const dl::Variant& map, uint32_t& revision) {
  std::vector<Variable> out;
  const auto* data = static_cast<const uint8_t*>(map.getData());
  flatbuffers::Verifier verifier(data, map.getSize());
  // Non-fatal on purpose: the fatal ASSERT macros need a function that returns void. After a
  // failed verification the test is marked as failed, and the decoding still goes on.
  EXPECT_TRUE(verifier.VerifyBuffer<dl::MemoryMap>(nullptr));
  const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(data);
  revision = root->revision();
  // An absent vector and an empty one both give an empty list here. A test that must tell them
  // apart has to look at the root itself, as the last test does.
  if (root->variables() != nullptr) {
    for (const auto* v : *root->variables()) {
      out.push_back({v->name()->str(), v->bitoffset(), v->bitsize(), v->type() != nullptr ? v->type()->str() : ""});
    }
  }
  return out;
}

// Binds one record to the axis named X and gives it two provider values, one under X and one under
// the foreign axis Y. Tests steer the memory through the factory's switches and the provider
// through counter, failRead and deliverOnFailure.
class RTDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tracing is enabled and redirected before the first init, so whatever the set-up itself
    // traces also lands in the recorder.
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&trace);
    ASSERT_TRUE(mgr.init(&factory, &objects, &providers));
    ASSERT_TRUE(record.init(&axis, &mgr));
    // Registered after the record's init, so a selection finds it only because names are looked up
    // when they are selected. Its address starts with the record's own object, which is why tests
    // can use the short form "state/ext/count".
    ASSERT_FALSE(isMotionFailure(providers.registerProviderFct(
        "motion/axs/X/state/ext/count", data_mgr::ProviderFctUint64([this](std::uint64_t& v) {
          // The value is left untouched in one combination alone: failRead true and
          // deliverOnFailure false. With failRead false the counter is delivered whatever the
          // other switch says.
          if (!failRead || deliverOnFailure) v = counter;
          return failRead ? 0xF0000001u : data_mgr::DPM_OK;
        }))));
    // Belongs to axis Y, not to the record's object X. It can be selected by its full address, but
    // it must not show up among X's allowed names.
    ASSERT_FALSE(isMotionFailure(providers.registerProviderFct(
        "motion/axs/Y/state/other", data_mgr::ProviderFctDouble([](double& v) {
          v = 2.5;
          return data_mgr::DPM_OK;
        }),
        Unit{}, false)));
  }
  template <typename T>
  T at(std::uint32_t offset) const {
    // Copied bytewise because the record is packed: the 64-bit values at offsets 4 and 12 are not
    // on an 8-byte boundary, so a cast pointer would be misaligned. The caller must keep offset
    // plus sizeof(T) within the memory, and a memory must have been created.
    T value{};
    std::memcpy(&value, factory.memory->bytes.data() + offset, sizeof(T));
    return value;
  }

  // Puts the buffered trace back while the recorder still exists. The recorder is a member and
  // dies with the fixture, after which the global pointer would refer to a destroyed object.
  void TearDown() override { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }

  // Members are destroyed in reverse order, so the record goes first, then the manager it was
  // given, then the providers and the factory. Moving the record above the manager would turn that
  // round.
  movtest::TraceRecorder trace;
  FactoryDouble factory;
  data_mgr::DataProviderMgr providers;
  // Declared before the object manager, which is constructed with its address.
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager objects{&stm};
  RTDataMgr mgr;
  Axis axis{"X"};
  RTData<IObj> record;
  std::uint64_t counter = 41;
  bool failRead = false;
  bool deliverOnFailure = true;
};

TEST_F(RTDataTest, SelectsByCatalogueAndProviderNamesAndPacksWithoutGaps) {
  EXPECT_TRUE(record.copy()) << "disabled before the first selection: nothing to write";
  // Mixes the sources: catalogue names, a provider value in short form, and a foreign axis' value
  // by its full address. The error level is asked for twice, to show that a duplicate gets a place
  // of its own.
  ASSERT_TRUE(record.setRTData({"state/err-level", "state/ext/count", "motion/axs/Y/state/other",
                                "state/diag/exec-tick", "state/err-level"}));
  EXPECT_EQ(factory.lastAddress, "motion/axs/X/realtime-data/input");
  EXPECT_EQ(factory.lastType, dl::MemoryType::Input);
  // The fields start at 0, 4, 12, 20 and 28, which makes 32 bytes. With natural alignment the
  // first 64-bit value would start at 8 instead of 4.
  ASSERT_EQ(factory.memory->bytes.size(), 4u + 8 + 8 + 8 + 4);
  EXPECT_TRUE(record.getDirtyFlag());
  EXPECT_EQ(record.getActiveRTData(), (std::vector<std::string>{"state/err-level", "state/ext/count",
                                                                "motion/axs/Y/state/other", "state/diag/exec-tick",
                                                                "state/err-level"}));
  uint32_t revision = 0;
  const auto vars = variablesOf(factory.memory->map, revision);
  // The revision follows from the selected names alone, so it can be computed again here without
  // looking at the memory.
  EXPECT_EQ(revision, memoryMapRevision(record.getActiveRTData()));
  ASSERT_EQ(vars.size(), 5u);
  // Sorted by name; the two of the same name in the order they were added.
  EXPECT_EQ(vars[0].name, "motion/axs/Y/state/other");
  // Third in the selection, behind 4 + 8 bytes: 12 * 8 = 96 bits. Sorting moves the entry in the
  // map, not the value in the memory.
  EXPECT_EQ(vars[0].bitoffset, 96u);
  EXPECT_EQ(vars[0].type, "types/datalayer/float64");
  EXPECT_EQ(vars[1].name, "state/diag/exec-tick");
  EXPECT_EQ(vars[2].name, "state/err-level");
  EXPECT_EQ(vars[2].bitoffset, 0u);
  EXPECT_EQ(vars[3].name, "state/err-level");
  // The second error level, in the last field: 28 * 8 = 224 bits.
  EXPECT_EQ(vars[3].bitoffset, 224u);
  EXPECT_EQ(vars[4].name, "state/ext/count");
  EXPECT_EQ(vars[4].type, "types/datalayer/uint64");

  ASSERT_TRUE(record.copy());
  // The access is begun with the revision written into the map, the number by which a reader
  // matches data and layout.
  EXPECT_EQ(factory.memory->lastRevision, revision);
  EXPECT_EQ(at<uint32_t>(0), 1u);
  EXPECT_EQ(at<uint64_t>(4), 41u);
  EXPECT_EQ(at<double>(12), 2.5);
  EXPECT_EQ(at<uint64_t>(20), axis.tick);
  EXPECT_EQ(at<uint32_t>(28), 1u);
  // Each access that was begun has also been ended; an unbalanced one would keep the memory held.
  EXPECT_EQ(factory.memory->begins, factory.memory->ends);
}

// The provider value is written as the read delivers it, whatever the
// read answers; a read that delivers nothing writes zero.
TEST_F(RTDataTest, AReadIsWrittenAsDeliveredWhateverItsResult) {
  ASSERT_TRUE(record.setRTData({"state/ext/count"}));
  struct Case {
    const char* what;
    bool fail;
    bool deliver;
    std::uint64_t counter;
    std::uint64_t written;
  };
  // The order matters. 99 is written just before the read that delivers nothing, so a value left
  // over from the previous cycle would show as 99 and the undelivered counter as 7; the expected
  // result is 0. In the last row the provider delivers although deliver is false, since the read
  // does not fail.
  const Case cases[] = {
      {"a failed read that delivers", true, true, 41, 41},
      {"a good read", false, true, 42, 42},
      {"a failed read that delivers another value", true, true, 99, 99},
      {"a failed read that delivers nothing", true, false, 7, 0},
      {"a good read again", false, false, 43, 43},
  };
  for (const Case& c : cases) {
    failRead = c.fail;
    deliverOnFailure = c.deliver;
    counter = c.counter;
    // A failed provider read does not make the copy fail; the result concerns the access to the
    // memory.
    ASSERT_TRUE(record.copy()) << c.what;
    EXPECT_EQ(at<uint64_t>(0), c.written) << c.what;
  }
}

TEST_F(RTDataTest, UnknownNamesChangeNothing) {
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  // Kept for comparison: the same memory must still be in place after the refused selection.
  const auto memory = factory.memory;
  const int creates = factory.creates;
  // One unknown name refuses the whole list, including the valid name in front of it. The names
  // are checked before anything is replaced, so the old selection needs no restoring.
  EXPECT_FALSE(record.setRTData({"state/err-level", "state/no/such/value"}));
  EXPECT_EQ(record.getActiveRTData(), std::vector<std::string>{"state/err-level"});
  EXPECT_EQ(factory.creates, creates) << "refused before any memory is created";
  EXPECT_EQ(factory.memory, memory);
  EXPECT_TRUE(record.copy());
  // One begin for the one copy of this test, counted on the memory that was created before the
  // refusal.
  EXPECT_EQ(memory->begins, 1) << "the earlier selection is still published";
}

// An empty list is a valid selection, unlike a refused one: a memory of size 0 is created and its
// map carries the revision of an empty list.
TEST_F(RTDataTest, EmptySelectionMakesAnEmptyMemoryAndCopyStartsNoAccess) {
  ASSERT_TRUE(record.setRTData({}));
  ASSERT_NE(factory.memory, nullptr);
  EXPECT_EQ(factory.memory->bytes.size(), 0u);
  uint32_t revision = 1;
  EXPECT_TRUE(variablesOf(factory.memory->map, revision).empty());
  EXPECT_EQ(revision, memoryMapRevision({}));
  // With no bytes to write the copy succeeds without begin and end.
  EXPECT_TRUE(record.copy());
  EXPECT_EQ(factory.memory->begins, 0);
}

TEST_F(RTDataTest, ACreationRefusedByTheDataLayerPublishesNothing) {
  factory.refuse = true;
  EXPECT_FALSE(record.setRTData({"state/err-level"}));
  EXPECT_TRUE(record.getActiveRTData().empty());
  // After the refusal the record is as before its first selection, and a copy with nothing
  // selected counts as success. The cyclic status record differs: its copy without a memory
  // answers false when an axis has reported.
  EXPECT_TRUE(record.copy());
}

TEST_F(RTDataTest, AccessFailuresAreCountedToFiveUntilTheNextClear) {
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  factory.memory->failBegin = true;
  // Eight failing copies against a limit of five: the last three still answer false but are no
  // longer traced, so a lasting failure does not flood the trace from the cycle.
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(record.copy());
  }
  const std::string text = "Failed to begin access of RT memory of object X.";
  EXPECT_EQ(trace.count(text), 5u);
  EXPECT_TRUE(trace.contains("Count: 5 of max. 5"));
  EXPECT_EQ(factory.memory->ends, 8) << "ended after a failed begin too";
  ASSERT_TRUE(record.clearRTData());
  EXPECT_EQ(factory.deletes, 1);
  // The count starts again after the clear.
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  // The switch sits on the memory, and the selection after the clear has created a new one, so it
  // has to be set again.
  factory.memory->failBegin = true;
  EXPECT_FALSE(record.copy());
  // Five from before the clear plus one new. The counter of the cyclic status record behaves
  // differently and is not reset by its clear.
  EXPECT_EQ(trace.count(text), 6u);
  EXPECT_TRUE(trace.contains("Count: 1 of max. 5"));
  // Lines with other texts may come from elsewhere, so the file tag is checked just for the access
  // failures.
  for (const auto& line : trace.lines()) {
    if (line.text.find(text) != std::string::npos) {
      EXPECT_EQ(line.file, "rt_data");
    }
  }
}

TEST_F(RTDataTest, RenameKeepsThePublishedMemoryUntilTheNextSelection) {
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  // Only the record is told the new name; the axis double still carries X in its diagnosis. The
  // address with Z below therefore comes from the name kept in the record.
  ASSERT_TRUE(record.renameObject("Z"));
  // Still the address of the last creation: the rename itself creates no memory, and the copy goes
  // on into the existing one.
  EXPECT_EQ(factory.lastAddress, "motion/axs/X/realtime-data/input");
  EXPECT_TRUE(record.copy());
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  EXPECT_EQ(factory.lastAddress, "motion/axs/Z/realtime-data/input");
}

TEST_F(RTDataTest, AllowedNamesAreTheCatalogueThenTheProviderValues) {
  const auto names = record.getAllowedRTData();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "state/values/ipo/pos");
  // Listed without the "motion/axs/X/" in front, the same short form that a selection accepts.
  EXPECT_EQ(names.back(), "state/ext/count");
  // "state/other" is what Y's address would become if the object part were cut without comparing
  // the object's name.
  EXPECT_EQ(std::count(names.begin(), names.end(), "state/other"), 0) << "another axis' value is not listed";
}

TEST_F(RTDataTest, CopyRacesSelectionChangesWithoutTornState) {
  ASSERT_TRUE(record.setRTData({"state/err-level"}));
  std::atomic<bool> stop{false};
  // Stands in for the cycle and copies without pause. Its result is not checked; a torn state
  // would show as a crash or in a sanitizer run. Between here and the join only non-fatal checks
  // may be used, because leaving the test with a joinable thread terminates the process.
  std::thread rt([&] {
    while (!stop.load()) {
      record.copy();
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The layouts differ in size, 8 + 4 = 12 bytes against 4. A copy that paired the old field
    // list with the new memory would write past its end in every second change.
    EXPECT_TRUE(record.setRTData(i % 2 == 0 ? std::vector<std::string>{"state/ext/count", "state/err-level"}
                                            : std::vector<std::string>{"state/err-level"}));
  }
  // Must come before the join, as the thread ends on nothing but this flag.
  stop.store(true);
  rt.join();
}

// A data-layer thread lists the allowed names while the object is renamed
// from another: the listing reads the name the rename replaces, so without
// the record's own lock it reads a freed text.
TEST_F(RTDataTest, ListingTheAllowedNamesRacesARenameWithoutReadingAFreedName) {
  // Both names are longer than the small-string storage of the common standard libraries, so their
  // text lies on the heap and a rename can free it. Short names such as "X" would stay inside the
  // string object and hide the error.
  const std::string a(40, 'a');
  const std::string b(48, 'b');
  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    // Alternates two lengths, so that each rename really replaces the text.
    for (int i = 0; !stop.load(); ++i) record.renameObject((i % 2 == 0 ? a : b).c_str());
  });
  for (int i = 0; i < 300; ++i) {
    const auto names = record.getAllowedRTData();
    // The catalogue part of the list does not depend on the name, so the list may not be empty at
    // any moment of the renaming.
    EXPECT_FALSE(names.empty());
  }
  stop.store(true);
  renamer.join();
  EXPECT_TRUE(record.renameObject("X"));
}

TEST_F(RTDataTest, InitWithoutAManagerFailsButKeepsTheFactoryAndProvider) {
  // Lives outside the inner block because its counters are read after the manager has been
  // destroyed.
  rtdouble::FactoryDouble own;
  {
    RTDataMgr other;
    // Failure does not mean that nothing happened: the factory is stored and the provider is made
    // and started before the missing object manager makes the init fail.
    EXPECT_FALSE(other.init(&own, nullptr, &providers));
    EXPECT_EQ(other.getDlFactory(), &own);
    EXPECT_EQ(own.providerConnection, "inproc:///tmp/datalayer/backend");
    ASSERT_NE(other.getDlRTProvider(), nullptr);
    EXPECT_EQ(own.providers.started, 1);
    EXPECT_EQ(other.getObjMgr(), nullptr);
    auto* provider = other.getDlRTProvider();
    // Each init stores what it is given, also on failure: the object manager is now set, while the
    // data provider manager stays null.
    EXPECT_FALSE(other.init(&own, &objects, nullptr));
    EXPECT_EQ(other.getObjMgr(), &objects);
    EXPECT_EQ(other.getDataProviderMgr(), nullptr);
    EXPECT_TRUE(other.init(&own, &objects, &providers));
    EXPECT_EQ(other.getDlRTProvider(), provider);  // reused, not made again
    EXPECT_EQ(own.providers.made, 1);
    EXPECT_EQ(own.providers.started, 1);
    // Deletes the provider and clears the pointer, which is why the next init has to make a second
    // one.
    other.stop();
    EXPECT_EQ(own.providers.deleted, 1);
    EXPECT_EQ(other.getDlRTProvider(), nullptr);
    ASSERT_TRUE(other.init(&own, &objects, &providers));  // a new provider after stop
    EXPECT_EQ(own.providers.made, 2);
  }
  EXPECT_EQ(own.providers.deleted, 2);  // the destructor stops

  // The other way to fail: both managers are given but the factory hands out no provider. The
  // factory is kept and the catalogue stays empty.
  rtdouble::FactoryDouble refusing;
  refusing.refuseProvider = true;
  RTDataMgr none;
  EXPECT_FALSE(none.init(&refusing, &objects, &providers));
  EXPECT_EQ(none.getDlFactory(), &refusing);
  EXPECT_EQ(none.getDlRTProvider(), nullptr);
  EXPECT_TRUE(none.getAllowedRTData(ObjectType::Axis).empty());
}

// A refused init leaves the record bound to the object it had.
TEST_F(RTDataTest, AnInitWithoutObjectKeepsTheBoundObject) {
  EXPECT_FALSE(record.init(static_cast<IObj*>(nullptr), &mgr));
  // The tick is read from the bound object itself, so finding the axis' value again shows that the
  // null did not replace the binding.
  ASSERT_TRUE(record.setRTData({"state/diag/exec-tick"}));
  ASSERT_TRUE(record.copy());
  EXPECT_EQ(at<uint64_t>(0), axis.tick);
}

// The catalogue exists while the manager holds a provider: init builds it
// anew each time, stop empties it.
TEST_F(RTDataTest, TheCatalogueIsBuiltByInitAndEmptiedByStop) {
  RTDataMgr other;
  EXPECT_TRUE(other.getAllowedRTData(ObjectType::Axis).empty());
  other.stop();  // never initialised: nothing happens
  // There is no stop between the passes. An init that appended to the catalogue instead of
  // building it anew would give 80 axis entries in the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(other.init(&factory, &objects, &providers));
    const struct {
      ObjectType type;
      std::size_t size;
      const char* first;
      const char* last;
    } lists[] = {{ObjectType::Axis, 40, "state/values/ipo/pos", "state/diag/cmds-in-prep-buffer"},
                 {ObjectType::Kinematics, 32, "state/values/ipo/pos", "state/diag/cmds-in-prep-buffer"},
                 {ObjectType::Undefined, 4, "state/diag-info/diag-main", "state/diag/exec-time/max"}};
    for (const auto& list : lists) {
      const auto& entries = other.getAllowedRTData(list.type);
      ASSERT_EQ(entries.size(), list.size) << static_cast<int>(list.type) << " pass " << pass;
      EXPECT_EQ(entries.front().name, list.first);
      EXPECT_EQ(entries.back().name, list.last);
    }
    const auto& kin = other.getAllowedRTData(ObjectType::Kinematics);
    // The kinematics position is an array of 16 values: 16 * 8 = 128 bytes. The same name is a
    // single value of 8 bytes in the axis list.
    EXPECT_EQ(kin[0].prototype->getSize(), 128u);
    EXPECT_EQ(kin[0].prototype->getDlType(), "types/datalayer/array-of-float64");
    const auto* fields = other.getAxisCyclicStatusRTData();
    ASSERT_EQ(fields->size(), 21u);
    // The names begin with a slash because the axis name is put in front: "X2" and "/ActualPos"
    // give the map entry "X2/ActualPos".
    EXPECT_EQ(fields->front().name, "/ActualPos");
    EXPECT_EQ(fields->back().name, "/TorqueCtrlNegVelLim");
    std::uint32_t bytes = 0;
    for (const auto& field : *fields) {
      bytes += field.container->getSize();
    }
    // The sizes must add up to the distance between two axis records in the cyclic status memory.
    // Adding or resizing a field moves the records of all axes after the first.
    EXPECT_EQ(bytes, 46u);
    EXPECT_EQ((*fields)[4].container->getDlType(), "types/datalayer/uint16");
  }
  other.stop();
  EXPECT_EQ(other.getDlRTProvider(), nullptr);
  EXPECT_TRUE(other.getAllowedRTData(ObjectType::Axis).empty());
  // The list is still there after the stop, just empty, so the pointer can be dereferenced.
  EXPECT_TRUE(other.getAxisCyclicStatusRTData()->empty());
}

// Every published name of the three catalogues, in order, with its type and
// size.
TEST_F(RTDataTest, TheCataloguesListTheirValuesInOrder) {
  // Hides the fixture's manager of the same name, so that this test can stop its own without
  // touching the one the record uses.
  RTDataMgr mgr;
  ASSERT_TRUE(mgr.init(&factory, &objects, &providers));
  // The type is given without the leading "types/datalayer/", which the comparison below puts in
  // front.
  struct Row {
    const char* name;
    const char* type;
    std::uint32_t size;
  };
  // The values that belong to no object. They are asked for with the kind Undefined, which is thus
  // a valid key and not an error.
  const std::vector<Row> global = {{"state/diag-info/diag-main", "uint32", 4},
                                   {"state/diag-info/diag-detail", "uint32", 4},
                                   {"state/opstate", "uint32", 4},
                                   {"state/diag/exec-time/max", "uint64", 8}};
  // The order is part of the check: the list of allowed names is handed out in catalogue order. A
  // new value has to be entered here at its place, and the count of 40 in the test above goes with
  // it.
  const std::vector<Row> axis = {{"state/values/ipo/pos", "float64", 8},
                                 {"state/values/ipo/vel", "float64", 8},
                                 {"state/values/ipo/acc", "float64", 8},
                                 {"state/values/ipo/jrk", "float64", 8},
                                 {"state/values/ipo-add/dist-from-start", "float64", 8},
                                 {"state/values/ipo-add/dist-to-target", "float64", 8},
                                 {"state/values/ipo-add/time-from-start", "float64", 8},
                                 {"state/values/ipo-add/time-to-target", "float64", 8},
                                 {"state/values/actual/pos", "float64", 8},
                                 {"state/values/actual/vel", "float64", 8},
                                 {"state/values/actual/acc", "float64", 8},
                                 {"state/values/actual/trq", "float64", 8},
                                 {"state/values/extrapolated-actual/pos", "float64", 8},
                                 {"state/values/extrapolated-actual/vel", "float64", 8},
                                 {"state/values/extrapolated-actual/acc", "float64", 8},
                                 {"state/values/actual/dist-left", "float64", 8},
                                 {"state/values/act-cmd/pos", "float64", 8},
                                 {"state/values/act-cmd/vel", "float64", 8},
                                 {"state/values/act-cmd/trq", "float64", 8},
                                 {"state/values/act-cmd/cmd-id", "uint64", 8},
                                 {"state/values/act-cmd/src/line", "uint64", 8},
                                 {"state/values/override", "float64", 8},
                                 {"state/values/acc-override", "float64", 8},
                                 {"state/functions/coupling/sync-slaves", "uint64", 8},
                                 {"state/functions/coupling/sync-state", "uint32", 4},
                                 {"state/diag/prep-tick", "uint64", 8},
                                 {"state/diag/exec-tick", "uint64", 8},
                                 {"state/diag/inbuffer-cmd-id", "uint64", 8},
                                 {"state/diag/prep-start-cmd-id", "uint64", 8},
                                 {"state/diag/prep-cmd-id", "uint64", 8},
                                 {"state/diag/exec-cmd-id", "uint64", 8},
                                 {"state/diag/exec-time/max", "uint64", 8},
                                 {"state/diag/invalid-at-telegrams", "uint32", 4},
                                 {"state/diag-info/diag-main", "uint32", 4},
                                 {"state/diag-info/diag-detail", "uint32", 4},
                                 {"state/err-level", "uint32", 4},
                                 {"state/interrupt", "bool8", 1},
                                 {"state/opstate/plcopen", "uint32", 4},
                                 {"state/cmd-type", "uint32", 4},
                                 {"state/diag/cmds-in-prep-buffer", "uint64", 8}};
  // Not a subset of the axis list: the positions are arrays, the actual values have a jerk but no
  // torque, and a target coordinate system is added. The count of 32 in the test above belongs to
  // this list.
  const std::vector<Row> kin = {{"state/values/ipo/pos", "array-of-float64", 128},
                                {"state/values/ipo/vel", "float64", 8},
                                {"state/values/ipo/acc", "float64", 8},
                                {"state/values/ipo/jrk", "float64", 8},
                                {"state/values/ipo-add/dist-from-start", "float64", 8},
                                {"state/values/ipo-add/dist-to-target", "float64", 8},
                                {"state/values/ipo-add/time-from-start", "float64", 8},
                                {"state/values/ipo-add/time-to-target", "float64", 8},
                                {"state/values/actual/pos", "array-of-float64", 128},
                                {"state/values/actual/vel", "float64", 8},
                                {"state/values/actual/acc", "float64", 8},
                                {"state/values/actual/jrk", "float64", 8},
                                {"state/values/act-cmd/pos", "array-of-float64", 128},
                                {"state/values/act-cmd/target-coord-system", "uint32", 4},
                                {"state/values/act-cmd/cmd-id", "uint64", 8},
                                {"state/values/act-cmd/src/line", "uint64", 8},
                                {"state/values/override", "float64", 8},
                                {"state/values/acc-override", "float64", 8},
                                {"state/diag/prep-tick", "uint64", 8},
                                {"state/diag/exec-tick", "uint64", 8},
                                {"state/diag/inbuffer-cmd-id", "uint64", 8},
                                {"state/diag/prep-start-cmd-id", "uint64", 8},
                                {"state/diag/prep-cmd-id", "uint64", 8},
                                {"state/diag/exec-cmd-id", "uint64", 8},
                                {"state/diag/exec-time/max", "uint64", 8},
                                {"state/diag-info/diag-main", "uint32", 4},
                                {"state/diag-info/diag-detail", "uint32", 4},
                                {"state/err-level", "uint32", 4},
                                {"state/interrupt", "bool8", 1},
                                {"state/opstate/plcopen", "uint32", 4},
                                {"state/cmd-type", "uint32", 4},
                                {"state/diag/cmds-in-prep-buffer", "uint64", 8}};
  const struct {
    ObjectType type;
    const std::vector<Row>* rows;
  } lists[] = {{ObjectType::Undefined, &global}, {ObjectType::Axis, &axis}, {ObjectType::Kinematics, &kin}};
  for (const auto& list : lists) {
    const auto& entries = mgr.getAllowedRTData(list.type);
    // Fatal, because the loop below uses the index of the one list for the other.
    ASSERT_EQ(entries.size(), list.rows->size()) << static_cast<int>(list.type);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Row& row = (*list.rows)[i];
      EXPECT_EQ(entries[i].name, row.name) << static_cast<int>(list.type) << " #" << i + 1;
      // Stops here rather than reading type and size through a null pointer.
      ASSERT_NE(entries[i].prototype, nullptr) << row.name;
      EXPECT_EQ(entries[i].prototype->getDlType(), std::string("types/datalayer/") + row.type) << row.name;
      EXPECT_EQ(entries[i].prototype->getSize(), row.size) << row.name;
    }
  }
  // An unknown kind answers the one empty list.
  const auto& none = mgr.getAllowedRTData(static_cast<ObjectType>(7));
  EXPECT_TRUE(none.empty());
  // Two different unknown kinds give the same object, not just equal ones. The reference handed
  // out therefore refers to a lasting list and not to a temporary.
  EXPECT_EQ(&none, &mgr.getAllowedRTData(static_cast<ObjectType>(9)));
  mgr.stop();
}

TEST(RTDataMgrNames, CutsTheObjectPartOfAStateNodeAddress) {
  const struct {
    const char* in;
    bool global;
    bool ok;
    const char* out;
  } cases[] = {{"motion/kin/*/state/err-level", false, true, "state/err-level"},
               {"motion/axs/*/state/values/ipo/pos", false, true, "state/values/ipo/pos"},
               {"state/err-level", false, false, "state/err-level"},
               {"motion/state/opstate", true, true, "state/opstate"},
               {"state/opstate", true, false, "state/opstate"}};
  for (const auto& c : cases) {
    // A fresh string for each case, since the functions shorten their argument in place.
    std::string name = c.in;
    EXPECT_EQ(c.global ? RTDataMgr::removeNRTSubStrGlobal(name) : RTDataMgr::removeNRTSubStr(name), c.ok) << c.in;
    EXPECT_EQ(name, c.out) << c.in;
  }
}

// The order by name is needed by the readers: the generated LookupByKey is a binary search and
// misses entries in an unsorted vector.
TEST(MemoryMapHelperTest, SortsByNameStablyAndClearsBetweenPasses) {
  MemoryMapHelper helper;
  helper.addVariable("b", 0, 8, "types/datalayer/uint8");
  helper.addVariable("a", 8, 8, "types/datalayer/uint8");
  helper.addVariable("ab", 16, 8, "types/datalayer/uint8");
  uint32_t revision = 0;
  // The entries are copied out of the map at once, so the helper may build its next map while they
  // are in use.
  auto vars = variablesOf(*helper.createMemoryMap(7), revision);
  EXPECT_EQ(revision, 7u);
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].name, "a");
  EXPECT_EQ(vars[1].name, "ab");
  EXPECT_EQ(vars[2].name, "b");
  // First added and last listed, still with the offset 0 it was given.
  EXPECT_EQ(vars[2].bitoffset, 0u);
  // Without the clear the three earlier variables would be listed again next to the new one.
  helper.clearMemMapData();
  helper.addVariable("c", 0, 32, "types/datalayer/uint32");
  vars = variablesOf(*helper.createMemoryMap(8), revision);
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].name, "c");
  // The names are run together without a separator, "abc" in both cases. Equal revisions therefore
  // do not prove equal selections.
  EXPECT_EQ(memoryMapRevision({"ab", "c"}), memoryMapRevision({"a", "bc"}));
  // A variable without a name is written under the empty name, first.
  helper.addVariable(nullptr, 32, 8, "types/datalayer/uint8");
  vars = variablesOf(*helper.createMemoryMap(9), revision);
  // No clear before this pass, so "c" is still there; the empty name sorts in front of it.
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].name, "");
  EXPECT_EQ(vars[0].bitoffset, 32u);
}

// The map lists the names byte by byte, a shorter name before its longer
// continuation, equal names in the order of adding; an empty pass still
// carries the vector and the revision.
TEST(MemoryMapHelperTest, OrderOfNamesAndEmptyMaps) {
  // Names with their bit offsets, in the order of adding and in the order expected in the map. The
  // offsets identify the entries where names are equal: "x" added with 24, 0, 16 must be listed as
  // 24, 0, 16, not sorted by offset.
  struct Row {
    std::vector<std::pair<const char*, uint32_t>> added;  // name, bit offset
    std::vector<std::pair<const char*, uint32_t>> listed;
  };
  const Row rows[] = {
      {{}, {}},
      {{{"b", 0}, {"a", 8}, {"ab", 16}}, {{"a", 8}, {"ab", 16}, {"b", 0}}},
      {{{"x", 24}, {"x", 0}, {"w", 8}, {"x", 16}}, {{"w", 8}, {"x", 24}, {"x", 0}, {"x", 16}}},
      // Bytes compare unsigned: a byte above 0x7F sorts after 'z'.
      {{{"\xC3\xA4", 0}, {"z", 8}, {"Z", 16}}, {{"Z", 16}, {"z", 8}, {"\xC3\xA4", 0}}},
  };
  MemoryMapHelper helper;
  // Raised before each map, so the four rows get 41 to 44 and a map left over from the previous
  // row would be noticed by its revision.
  uint32_t rev = 40;
  for (const auto& row : rows) {
    helper.clearMemMapData();
    for (const auto& [name, offset] : row.added) helper.addVariable(name, offset, 8, "types/datalayer/uint8");
    const dl::Variant* map = helper.createMemoryMap(++rev);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getType(), dl::VariantType::FLATBUFFERS);
    const auto* root = flatbuffers::GetRoot<dl::MemoryMap>(static_cast<const uint8_t*>(map->getData()));
    // Looked up in the root because variablesOf answers an empty list for a missing vector too.
    EXPECT_NE(root->variables(), nullptr) << "the vector is written even when empty";
    uint32_t revision = 0;
    const auto vars = variablesOf(*map, revision);
    EXPECT_EQ(revision, rev);
    // Fatal, so that the index below stays inside both lists.
    ASSERT_EQ(vars.size(), row.listed.size());
    for (std::size_t i = 0; i < vars.size(); ++i) {
      EXPECT_EQ(vars[i].name, row.listed[i].first) << rev << " " << i;
      EXPECT_EQ(vars[i].bitoffset, row.listed[i].second) << rev << " " << i;
      EXPECT_EQ(vars[i].bitsize, 8u);
      EXPECT_EQ(vars[i].type, "types/datalayer/uint8");
    }
  }
}

}  // namespace
