/*
 * These tests drive the single Trace instance that the codecs write to, and check which records
 * reach an attached unit. Attaching registers a unit under an entity name; encoder and decoder
 * calls then leave entry and error records in it until a detach. The instance is shared by the
 * tests, so the first five, which attach units themselves, finish detached. Later tests use
 * recordsOf to look at the records of one codec call alone, with the preparation kept outside it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/genericfb/fb_decoder.h"
#include "comm/datalayer/genericfb/fb_encoder.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;

namespace {

// One refused read: an entry record and an error record when attached.
DlResult failingRead(const Variant& schema) {
  FbEncoder encoder(schema);
  encoder.initEncoder();
  // No structure has been started, so the encoder's struct stack is empty and the field is refused
  // with DL_INVALID_VALUE. The result is the same with or without an attached unit.
  return encoder.encodeField("v", uint32_t{1});
}

}  // namespace

TEST(GenericfbTrace, DetachedTraceWritesNothing) {
  Trace* trace = Trace::instance();
  EXPECT_EQ(trace, Trace::instance());
  // Holds only if no test run before this one left a unit attached.
  EXPECT_FALSE(trace->isAttached());
  RecordingUnit unit;
  // A null unit is accepted by both calls and leaves the trace detached.
  trace->attachTrace(nullptr, "ignored");
  trace->detachTrace(nullptr);
  EXPECT_FALSE(trace->isAttached());
  EXPECT_EQ(failingRead(treeSchema()), DL_INVALID_VALUE);
  EXPECT_TRUE(unit.records().empty());

  unit.refuse = true;
  trace->attachTrace(&unit, "refused");
  // The attempt reaches the unit and is counted, but because the registration fails the trace does
  // not take the unit over.
  EXPECT_EQ(unit.registrations, 1);
  EXPECT_EQ(unit.lastUnitName, "comm.datalayer.util.flatbuffers");
  EXPECT_FALSE(trace->isAttached());
  EXPECT_TRUE(unit.records().empty()) << "no unit: the failure is written nowhere";
}

TEST(GenericfbTrace, RecordsCarryUnitEntitySourceAndMainCodes) {
  const Variant schema = treeSchema();
  RecordingUnit unit;
  Trace* trace = Trace::instance();
  trace->attachTrace(&unit, "plc-nodes");
  ASSERT_TRUE(trace->isAttached());
  EXPECT_EQ(unit.lastUnitName, "comm.datalayer.util.flatbuffers");
  auto records = unit.records();
  // A successful attach writes one record of its own through the new unit, so the unit is cleared
  // before the codec's records are examined.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, Trace::MAIN_CODE_MESSAGE);
  // The format is stored with its placeholder unexpanded; the finished message is in the text
  // member, which is why the two are checked separately.
  EXPECT_EQ(records[0].format, "registerUnit succeeded %p");
  EXPECT_EQ(records[0].file, "fb_trace");
  unit.clear();

  EXPECT_EQ(failingRead(schema), DL_INVALID_VALUE);
  records = unit.records();
  // Only the first and last records are pinned: the entry of initEncoder and the final refusal.
  // The number of entries between them may grow without breaking the test.
  ASSERT_GE(records.size(), 3u);
  const TraceRecord& error = records.back();
  EXPECT_EQ(error.code, 0x0D0F0400u);
  EXPECT_EQ(error.text, "Struct stack is empty");
  EXPECT_EQ(error.file, "fb_encoder");
  EXPECT_EQ(error.function, "getSubTypeTables");
  EXPECT_GT(error.line, 0);
  for (const auto& record : records) {
    EXPECT_EQ(record.entity, "plc-nodes");
    EXPECT_EQ(record.origin, "") << "the unit text stays empty";
  }
  const TraceRecord& entry = records.front();
  EXPECT_EQ(entry.code, 0x0D0A0400u);
  // An entry record has no message; the function name alone tells what was entered.
  EXPECT_EQ(entry.format, "");
  EXPECT_EQ(entry.function, "initEncoder");

  // The service clears the handle: detached, nothing more is written.
  unit.clear();
  trace->detachTrace(&unit);
  EXPECT_EQ(unit.unregistrations, 1);
  EXPECT_FALSE(trace->isAttached());
  EXPECT_TRUE(unit.records().empty());
  EXPECT_EQ(failingRead(schema), DL_INVALID_VALUE);
  EXPECT_TRUE(unit.records().empty());
}

TEST(GenericfbTrace, SecondAttachReplacesTheFirstUnitWithoutUnregisteringIt) {
  RecordingUnit first;
  RecordingUnit second;
  Trace* trace = Trace::instance();
  trace->attachTrace(&first, "one");
  trace->attachTrace(&second, "two");
  EXPECT_EQ(first.unregistrations, 0);
  // Both units are emptied so that whatever registration wrote is not mistaken for a record of the
  // failing read.
  first.clear();
  second.clear();
  failingRead(treeSchema());
  EXPECT_TRUE(first.records().empty());
  ASSERT_FALSE(second.records().empty());
  EXPECT_EQ(second.records().back().entity, "two");

  // A refused registration keeps the unit held so far, which records it.
  RecordingUnit refusing;
  refusing.refuse = true;
  second.clear();
  trace->attachTrace(&refusing, "three");
  EXPECT_EQ(second.unregistrations, 0);
  ASSERT_EQ(second.records().size(), 1u);
  EXPECT_EQ(second.records()[0].format, "registerUnit failed with error code 0x%08x");
  // The entity changes only with a successful registration: the failure of "three" is still
  // recorded under "two".
  EXPECT_EQ(second.records()[0].entity, "two");
  EXPECT_TRUE(refusing.records().empty());

  // A service that keeps the handle: the unit stays and hears of it.
  second.clearOnUnregister = false;
  second.clear();
  trace->detachTrace(&second);
  ASSERT_EQ(second.records().size(), 1u);
  EXPECT_EQ(second.records()[0].text, "unregisterUnit succeeded");
  // With the handle kept, the trace still refers to this local unit. The second detach, now
  // clearing the handle, has to happen before the unit goes out of scope.
  second.clearOnUnregister = true;
  trace->detachTrace(&second);
  EXPECT_FALSE(trace->isAttached());
}

// Codec calls on several threads while the unit is attached and detached:
// each record sees one whole unit (ThreadSanitizer checks the rest).
TEST(GenericfbTrace, AttachAndDetachWhileCodecsRunOnOtherThreads) {
  const Variant schema = treeSchema();
  RecordingUnit unit;
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    // The workers capture the locals by reference, so they must be joined before the schema, the
    // unit or the stop flag is destroyed.
    workers.emplace_back([&]() {
      while (!stop.load()) {
        EXPECT_EQ(failingRead(schema), DL_INVALID_VALUE);
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    // Round 0 attaches as "even", round 1 as "odd", and so on. A record carrying anything else
    // would show a unit and an entity that do not belong together.
    Trace::instance()->attachTrace(&unit, round % 2 == 0 ? "even" : "odd");
    Trace::instance()->detachTrace(&unit);
  }
  // Stopping and joining come before the records are read, so no worker is still running during
  // the final check.
  stop.store(true);
  for (auto& worker : workers) {
    worker.join();
  }
  for (const auto& record : unit.records()) {
    EXPECT_TRUE(record.entity == "even" || record.entity == "odd") << record.entity;
  }
}

namespace {

// A registration service that, while it registers or unregisters the unit,
// attaches or detaches another one through the trace.
class ReentrantUnit : public RecordingUnit {
 public:
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char* unitName,
                       common::log::trace::EnablingStateCallback callback) override {
    // The exchange empties the member before the nested call, so the nested attach happens once.
    // It completes before this unit registers, which makes this unit the one attached last.
    if (inner != nullptr) Trace::instance()->attachTrace(std::exchange(inner, nullptr), "inner");
    return RecordingUnit::registerUnit(log, unitName, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    if (innerOnDetach != nullptr) Trace::instance()->detachTrace(std::exchange(innerOnDetach, nullptr));
    return RecordingUnit::unregisterUnit(log);
  }
  RecordingUnit* inner = nullptr;
  RecordingUnit* innerOnDetach = nullptr;
};

// Runs the call on its own thread; false when it has not returned in time.
bool returns(const std::function<void()>& call) {
  // The worker shares ownership of the promise and holds its own copy of the call, so it can still
  // finish after this function has timed out and returned.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread worker([done, call] {
    call();
    done->set_value();
  });
  const bool ended = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (ended) {
    worker.join();
  } else {
    worker.detach();  // the hang under test: leave it, fail below
  }
  return ended;
}

}  // namespace

// Attach and detach hold nothing while the service registers: a service
// that calls back into the trace gets its answer.
TEST(GenericfbTrace, AServiceMayAttachAndDetachFromWithinItsRegistration) {
  // Static because a worker that hangs is detached and may go on using both units after the test
  // body has ended.
  static RecordingUnit inner;
  static ReentrantUnit outer;
  outer.inner = &inner;
  ASSERT_TRUE(returns([] { Trace::instance()->attachTrace(&outer, "outer"); })) << "attach waits on itself";
  EXPECT_EQ(inner.registrations, 1);
  ASSERT_TRUE(Trace::instance()->isAttached());
  inner.clear();
  outer.clear();
  failingRead(treeSchema());
  EXPECT_TRUE(inner.records().empty());
  ASSERT_FALSE(outer.records().empty()) << "the outer registration came last";
  EXPECT_EQ(outer.records().back().entity, "outer");

  outer.innerOnDetach = &inner;
  ASSERT_TRUE(returns([] { Trace::instance()->detachTrace(&outer); })) << "detach waits on itself";
  // The nested detach unregisters the unit it is given, although the trace holds the outer one at
  // that moment.
  EXPECT_EQ(inner.unregistrations, 1);
  EXPECT_FALSE(Trace::instance()->isAttached());
}

// Leaving a table writes the entry of the leave operation and of the common
// check-and-pop it calls.
TEST(GenericfbTrace, StructureEndWritesTheEntryOfTheCommonLeave) {
  const Variant schema = treeSchema();
  FlatbufferJson converter;
  Variant data;
  ASSERT_EQ(converter.parseJson(R"({"v": 1})", schema, &data, nullptr), DL_OK);
  FbDecoder decoder(schema, data);
  ASSERT_EQ(decoder.initDecoder(), DL_OK);
  reflection::ObjectT* root = nullptr;
  const flatbuffers::Table* table = nullptr;
  ASSERT_EQ(decoder.decodeFieldStructureStart("", 0, &root, &table), DL_OK);
  // Opening the decoder and the table happens before recording, so the two records come from the
  // leave alone.
  const auto records = recordsOf([&] { EXPECT_EQ(decoder.decodeFieldStructureEnd(root), DL_OK); });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].function, "decodeFieldStructureEnd");
  EXPECT_EQ(records[1].function, "decodeFieldStructUnionEnd");
  EXPECT_EQ(records[1].code, 0x0D0A0400u);
}

// Writing a table writes the entries of the element writers it calls.
TEST(GenericfbTrace, ClosingATableWritesTheEntriesOfItsElementWriters) {
  OpenEncoder open(treeSchema());
  ASSERT_EQ(open.encoder.encodeField("v", uint32_t{3}), DL_OK);
  const auto records = recordsOf([&] { EXPECT_EQ(open.encoder.encodeFieldStructureEnd(open.root), DL_OK); });
  // One scalar is set, which gives three entries: the close, the element and its scalar writer.
  // The last two appear here because the value is written to the builder at the close, not in
  // encodeField.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].function, "encodeFieldStructureEnd");
  EXPECT_EQ(records[1].function, "builderAddElement");
  EXPECT_EQ(records[2].function, "builderAddScalarElement");
}

// Closing a union value is closing its table: both entries are written.
TEST(GenericfbTrace, UnionEndWritesTheEntryOfTheStructureEnd) {
  OpenEncoder open(treeSchema());
  reflection::ObjectT* member = nullptr;
  ASSERT_EQ(open.encoder.encodeFieldUnionStart("pick", uint8_t{1}, &member), DL_OK);
  ASSERT_NE(member, nullptr);
  const auto records = recordsOf([&] { EXPECT_EQ(open.encoder.encodeFieldUnionEnd(member), DL_OK); });
  // Closing the member's table may write further entries, so only the first two are fixed.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].function, "encodeFieldUnionEnd");
  EXPECT_EQ(records[0].code, 0x0D0A0400u);
  EXPECT_EQ(records[1].function, "encodeFieldStructureEnd");
  EXPECT_EQ(records[1].code, 0x0D0A0400u);
}

// An error record names the operation that refused, also where the refusal
// is made in the operation's guarded body or in a helper of it.
TEST(GenericfbTrace, ErrorRecordsNameTheRefusingOperation) {
  // The function is the one expected in the error record, which can be a helper of the one called:
  // setting "v" twice through encodeField is reported by insertField.
  struct Row {
    const char* what;
    std::function<void(OpenEncoder&)> prepare;
    std::function<DlResult(OpenEncoder&)> call;
    const char* function;
    const char* text;
  };
  // Shared by the rows through capture by reference. The row that ends a vector with a field in
  // its run needs the value its own prepare step has just stored here.
  reflection::ObjectT* def = nullptr;
  auto nothing = [](OpenEncoder&) {};
  auto inVector = [&](OpenEncoder& o) { o.encoder.encodeFieldStructureVectorStart("kids", &def); };
  const std::vector<Row> rows = {
      {"start of a scalar", nothing, [&](OpenEncoder& o) { return o.encoder.encodeFieldStructureStart("v", &def); },
       "encodeFieldStructureStart", "Field v is not of type structure"},
      {"element outside a vector", nothing,
       [&](OpenEncoder& o) { return o.encoder.encodeFieldStructureStart("", &def); }, "encodeFieldStructureStart",
       "Field has no name"},
      {"end with another object", nothing, [](OpenEncoder& o) { return o.encoder.encodeFieldStructureEnd(nullptr); },
       "encodeFieldStructureEnd", "Invalid structDef"},
      {"vector start of a scalar", nothing,
       [&](OpenEncoder& o) { return o.encoder.encodeFieldStructureVectorStart("v", &def); },
       "encodeFieldStructureVectorStart", "Field v is not of type structure vector"},
      {"vector end of a table level", nothing,
       [](OpenEncoder& o) { return o.encoder.encodeFieldStructureVectorEnd(o.root); },
       "encodeFieldStructureVectorEnd", "Invalid vector"},
      {"vector end with a field in its run",
       [&](OpenEncoder& o) {
         inVector(o);
         // Set straight after the vector start, with no element started, so the field lands in the
         // vector's own run and the end is refused.
         o.encoder.encodeField("v", uint32_t{1});
       },
       [&](OpenEncoder& o) { return o.encoder.encodeFieldStructureVectorEnd(def); }, "encodeFieldStructureVectorEnd",
       "Invalid vector"},
      {"scalar twice", [](OpenEncoder& o) { o.encoder.encodeField("v", uint32_t{1}); },
       [](OpenEncoder& o) { return o.encoder.encodeField("v", uint32_t{2}); }, "insertField",
       "Field set more than once: v"},
  };
  for (const Row& row : rows) {
    // A fresh encoder for each row, since a refused call or a prepare step can leave structures
    // open.
    OpenEncoder open(treeSchema());
    row.prepare(open);
    const auto records = recordsOf([&] { EXPECT_EQ(row.call(open), DL_INVALID_VALUE) << row.what; });
    std::vector<TraceRecord> errors;
    for (const auto& record : records)
      if (record.code == Trace::MAIN_CODE_ERROR) errors.push_back(record);
    // Entry records are filtered out first. Exactly one error must remain, so a refusal passed up
    // from a helper is not recorded again by its callers.
    ASSERT_EQ(errors.size(), 1u) << row.what;
    EXPECT_EQ(errors[0].function, row.function) << row.what;
    EXPECT_EQ(errors[0].text, row.text) << row.what;
    EXPECT_EQ(errors[0].file, "fb_encoder") << row.what;
  }
}
