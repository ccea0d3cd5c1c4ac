// Commands, state and recorded values through the node handlers, with the
// engine recording under the scheduler stand-in.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <chrono>
#include <thread>

#include "controller_fixture.h"
#include "diagnosis_generated.h"
#include "provider/nodes/scopes/node_scopes.h"
#include "support/node_tree_support.h"

namespace {

using namespace comm::osci;
using namespace osci_test;
namespace dl = comm::datalayer;

// Collects what one handler call answers: the last result, the last value that was not null, and
// how often the callback ran. The count lets a test tell an answer of 0 from no answer at all, and
// catch a handler that answers twice.
struct Answer {
  dl::DlResult result{0};
  Variant value;
  int calls = 0;
};

// Drives the handlers by direct calls instead of over a data layer connection. The tests pass the
// address pattern, which selects the handler, separately from the concrete address the handler has
// to parse.
class NodeRecordingTest : public ControllerTest {
 protected:
  // A handler of the pattern's class on the running manager, as the
  // provider would call it.
  INodeBase* node(const std::string& pattern) {
    // The lookup inserts a null entry for a new pattern, filled on the next line. Later calls with
    // the same pattern get the same handler, so one handler serves many addresses in a test. The
    // map owns it; callers get a plain pointer valid as long as the fixture.
    auto& made = m_nodes[pattern];
    if (!made) made = osci_test::makeNode(pattern, AppMgrProbe::providerMgr(*app));
    if (!made) ADD_FAILURE() << pattern;
    return made.get();
  }
  std::map<std::string, std::unique_ptr<INodeBase>> m_nodes;
  // The callback holds a reference to the answer, so that object must outlive the call. A null
  // variant leaves the earlier value in place and only updates result and count.
  static ResponseCallback into(Answer& answer) {
    return [&answer](dl::DlResult r, const Variant* v) {
      ++answer.calls;
      answer.result = r;
      if (v != nullptr) answer.value = *v;
    };
  }
  // The answer is a local that the callback writes to, so the handler has to call back before
  // onRead returns; the check for exactly one call covers this.
  Answer read(const std::string& pattern, const std::string& address) {
    Answer a;
    node(pattern)->onRead(address, nullptr, into(a));
    EXPECT_EQ(a.calls, 1) << address;
    return a;
  }
  Answer command(const std::string& what) {
    Answer a;
    Variant any;
    // The commands used here need no particular payload, so each one gets the same arbitrary
    // integer.
    any.setValue(int32_t{7});
    node("oscilloscope/instances/*/cmd/" + what)->onCreate("oscilloscope/instances/scope1/cmd/" + what, &any, into(a));
    EXPECT_EQ(a.calls, 1) << what;
    return a;
  }
  // Yields 0 when the answer carries no flatbuffer, so a comparison with an expected nonzero code
  // then fails without reading foreign data as a diagnosis.
  static uint32_t detail(const Answer& a) {
    if (a.value.getType() != dl::VariantType::FLATBUFFERS) return 0;
    return flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData())->detailedDiagnosisCode();
  }
  // The pointer refers to memory held by the answer's variant, so keep the answer in a named
  // variable while using it. GetRoot does not verify the type: T must match what the node
  // delivers, and the result should be checked first.
  template <typename T>
  static const T* root(const Answer& a) {
    return flatbuffers::GetRoot<T>(a.value.getData());
  }
};

TEST_F(NodeRecordingTest, CommandsStateAndRecording) {
  // A constant source makes every recorded value predictable: the loop over the slices below
  // expects 5 at each position.
  signal = [](uint64_t) { return 5; };
  auto instance = create("scope1");
  // The unit is the client's text: the channel keeps it, and records what
  // its source gives, unscaled.
  auto scopeConfig =
      std::make_unique<fbtypes::osciConfigFb>(config(SINGLE_SHOT, 2000 * MS, 2 * MS, TRIG_NONE, "0", 50));
  scopeConfig->channels[0].unit = "mm";
  ASSERT_EQ(instance->setInstCfgProp(*scopeConfig), OSCI_OK);
  auto channelCfg = read("oscilloscope/instances/*/cfg/channels/*", "oscilloscope/instances/scope1/cfg/channels/sig");
  ASSERT_EQ(channelCfg.result, dl::DL_OK);
  EXPECT_EQ(root<fbtypes::ChannelCfg>(channelCfg)->unit()->str(), "mm");
  EXPECT_EQ(command("start").result, dl::DL_OK);
  advance(300);
  AppMgrProbe::runPass(*app);
  auto op = read("oscilloscope/instances/*/state/opstate", "oscilloscope/instances/scope1/state/opstate");
  EXPECT_EQ(op.value.getInt32(), OSCI_STATE_WAIT_TRIGGER);

  // Changes and removal are refused while the instance records.
  Answer refused;
  Variant buffer;
  {
    flatbuffers::FlatBufferBuilder b(1024);
    // Without forced defaults the builder leaves out scalars equal to their schema default, and
    // this default-constructed buffer would lose such fields.
    b.ForceDefaults(true);
    b.Finish(NodeScopesBuffer::generateFlatbufferData(b, fbtypes::osciBufferFb{}));
    buffer.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  node("oscilloscope/instances/*/cfg/buffer")->onWrite("oscilloscope/instances/scope1/cfg/buffer", &buffer,
                                                      into(refused));
  // Only the sign is checked here: failure codes have the top bit set, as in 0x8001000A, which is
  // negative as int32_t. The exact reason is pinned by the detail code on the next line.
  EXPECT_TRUE(static_cast<int32_t>(refused.result) < 0);
  EXPECT_EQ(detail(refused), 0x0C310003u);
  Answer removal;
  node("oscilloscope/instances/*")->onRemove("oscilloscope/instances/scope1", into(removal));
  EXPECT_EQ(removal.result, dl::DL_FAILED);
  // A second start is refused by the state machine.
  auto again = command("start");
  EXPECT_EQ(again.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(detail(again), 0x0C310480u);

  EXPECT_EQ(command("trigger").result, dl::DL_OK);
  advance(1000);
  AppMgrProbe::runPass(*app);
  EXPECT_EQ(command("stop").result, dl::DL_OK);
  AppMgrProbe::runPass(*app);

  auto state = read("oscilloscope/instances/*/state", "oscilloscope/instances/scope1/state");
  ASSERT_EQ(state.result, dl::DL_OK);
  EXPECT_EQ(root<fbtypes::OscilloscopeState>(state)->opState(), OSCI_STATE_COMPLETE);
  ASSERT_NE(root<fbtypes::OscilloscopeState>(state)->diagnosis(), nullptr);
  auto diagnosis = read("oscilloscope/instances/*/state/diag-info", "oscilloscope/instances/scope1/state/diag-info");
  EXPECT_EQ(diagnosis.result, dl::DL_OK);
  auto counter = read("oscilloscope/instances/*/recordcounter", "oscilloscope/instances/scope1/recordcounter");
  EXPECT_EQ(counter.value.getUint32(), instance->getRecordCounter());

  auto time = read("oscilloscope/instances/*/rec-values/trigger-time",
                   "oscilloscope/instances/scope1/rec-values/trigger-time");
  EXPECT_EQ(root<fbtypes::Time>(time)->ticks(), instance->getTriggerTime());
  auto values = read("oscilloscope/instances/*/rec-values", "oscilloscope/instances/scope1/rec-values");
  ASSERT_EQ(values.result, dl::DL_OK);
  EXPECT_EQ(root<fbtypes::OscilloscopeRec>(values)->triggerTime()->ticks(), instance->getTriggerTime());
  ASSERT_EQ(root<fbtypes::OscilloscopeRec>(values)->channels()->size(), 1u);

  // The instance's own copy of the channel is the reference for all the node answers that follow.
  // It is fetched after the state has been seen as COMPLETE.
  fbtypes::osciRecChannelFb expected;
  ASSERT_EQ(instance->getOsciRecChannelFb("sig", expected), OSCI_OK);
  // Must stop the test when empty, since slices[0] is used further down.
  ASSERT_FALSE(expected.slices.empty());
  auto channel = read("oscilloscope/instances/*/rec-values/signals/*", "oscilloscope/instances/scope1/rec-values/signals/sig");
  ASSERT_EQ(channel.result, dl::DL_OK);
  const auto* rec = root<fbtypes::RecChannel>(channel);
  EXPECT_EQ(rec->name()->str(), expected.name);
  // Sizes are asserted, not just expected, before indexing, because Get(s) and Get(i) run up to
  // the reference's sizes.
  ASSERT_EQ(rec->slices()->size(), expected.slices.size());
  size_t count = 0;
  for (size_t s = 0; s < expected.slices.size(); ++s) {
    const auto* slice = rec->slices()->Get(s);
    ASSERT_EQ(slice->values()->size(), expected.slices[s].values.size());
    for (size_t i = 0; i < expected.slices[s].values.size(); ++i, ++count) {
      EXPECT_EQ(slice->values()->Get(i)->time()->ticks(), expected.slices[s].values[i].timestamp.value);
      ASSERT_NE(slice->values()->Get(i)->valueInt32(), nullptr);
      EXPECT_EQ(slice->values()->Get(i)->valueInt32()->value(), 5);
    }
  }
  // Slices without values would let the loops pass without comparing anything; the count rules
  // that out.
  EXPECT_GT(count, 0u);

  // Slices are named by their first timestamps.
  Answer names;
  // Browsing takes the address of the parent, here the signal, but goes to the handler of the
  // slice level, which answers with the slice names as a string table.
  node("oscilloscope/instances/*/rec-values/signals/*/*")
      ->onBrowse("oscilloscope/instances/scope1/rec-values/signals/sig", into(names));
  ASSERT_EQ(names.result, dl::DL_OK);
  ASSERT_EQ(names.value.getCount(), expected.slices.size());
  const std::string first = names.value.getStringTable()[0];
  EXPECT_EQ(first, std::to_string(expected.slices[0].values.front().timestamp.value));
  auto slice = read("oscilloscope/instances/*/rec-values/signals/*/*",
                    "oscilloscope/instances/scope1/rec-values/signals/sig/" + first);
  ASSERT_EQ(slice.result, dl::DL_OK);
  EXPECT_EQ(root<fbtypes::RecSlice>(slice)->values()->size(), expected.slices[0].values.size());
  // No slice starts at timestamp 12, so the lookup fails, and the diagnosis text names instance,
  // signal and slice.
  auto noSlice = read("oscilloscope/instances/*/rec-values/signals/*/*",
                      "oscilloscope/instances/scope1/rec-values/signals/sig/12");
  EXPECT_EQ(noSlice.result, dl::DL_FAILED);
  EXPECT_EQ(flatbuffers::GetRoot<dl::Diagnosis>(noSlice.value.getData())->dynamicDescription()->str(),
            "scope1/signal/sig/12: get slice failed! ,DLResult: DL_FAILED");
  // The signal ends at its first slash, the slice is the last segment.
  auto deeper = read("oscilloscope/instances/*/rec-values/signals/*/*",
                     "oscilloscope/instances/scope1/rec-values/signals/sig/x/" + first);
  ASSERT_EQ(deeper.result, dl::DL_OK);
  EXPECT_EQ(root<fbtypes::RecSlice>(deeper)->values()->size(), expected.slices[0].values.size());

  auto all = read("oscilloscope/instances/*/rec-values/allsignals", "oscilloscope/instances/scope1/rec-values/allsignals");
  ASSERT_EQ(all.result, dl::DL_OK);
  ASSERT_EQ(root<fbtypes::RecAllSignals>(all)->signals()->size(), 1u);
  EXPECT_EQ(root<fbtypes::RecAllSignals>(all)->signals()->Get(0)->slices()->size(), expected.slices.size());

  // Completed: the instance can be removed.
  Answer removed;
  node("oscilloscope/instances/*")->onRemove("oscilloscope/instances/scope1", into(removed));
  EXPECT_EQ(removed.result, dl::DL_OK);
  EXPECT_EQ(removed.calls, 1);
}

// The provider thread reads the recording while the tick and the manager's
// passes record the next one.
TEST_F(NodeRecordingTest, ReadsWhileRecording) {
  // The value follows the time in whole milliseconds, so t = 5 * MS gives 5 and the recorded data
  // keeps changing while it is read.
  signal = [](uint64_t t) { return static_cast<int32_t>(t / MS); };
  auto instance = create("scope1");
  ASSERT_EQ(instance->setInstCfgProp(*std::make_unique<fbtypes::osciConfigFb>(config(REPEAT, 100 * MS, 2 * MS))),
            OSCI_OK);
  ASSERT_EQ(command("start").result, dl::DL_OK);
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  // The lambda captures locals by reference, so the thread must be joined before they go out of
  // scope. Between here and the join there is no ASSERT, whose early return would destroy a
  // joinable thread and terminate the program. The handler map has no lock, so the main thread
  // stays away from node(), read() and command() meanwhile.
  std::thread reader([&] {
    while (!done.load()) {
      for (const auto& [pattern, address] :
           {std::pair<std::string, std::string>{"oscilloscope/instances/*/rec-values/signals/*",
                                                "oscilloscope/instances/scope1/rec-values/signals/sig"},
            {"oscilloscope/instances/*/rec-values/allsignals", "oscilloscope/instances/scope1/rec-values/allsignals"},
            {"oscilloscope/instances/*/rec-values", "oscilloscope/instances/scope1/rec-values"},
            {"oscilloscope/instances/*/state", "oscilloscope/instances/scope1/state"}}) {
        Answer a;
        node(pattern)->onRead(address, nullptr, into(a));
        if (a.calls == 1) answered.fetch_add(1);
      }
    }
  });
  // On a loaded machine the reader may not have run yet: the recording
  // starts once it answers, so its reads overlap the passes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answered.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  for (int round = 0; round < 5; ++round) {
    advance(60);
    AppMgrProbe::runPass(*app);
    instance->cmdTrigger();
    advance(120);
    AppMgrProbe::runPass(*app);
  }
  // Has to come before the join, as the reader loops until it sees the flag.
  done.store(true);
  reader.join();
  EXPECT_GT(answered.load(), 0);
  // The flag is tested only between sweeps, so the last sweep is always finished. Ten sweeps give
  // 40; a single read answered twice or not at all would leave 39.
  EXPECT_EQ(answered.load() % 4, 0);
}

// No instance is created here, so every address names an unknown one.
TEST_F(NodeRecordingTest, CommandErrorsAndUnknownInstances) {
  struct Case {
    std::string pattern;
    std::string address;
    uint32_t result;
    uint32_t detail;
  };
  // Both forms of a missing instance share the detail code but differ in the result: a name that
  // is not found gives 0x8001000A, an empty name 0x80010001.
  const Case cases[] = {
      {"oscilloscope/instances/*/cmd/stop", "oscilloscope/instances/ghost/cmd/stop", 0x8001000A, 0x0C310413},
      {"oscilloscope/instances/*/cmd/start", "oscilloscope/instances//cmd/start", 0x80010001, 0x0C310413},
      {"oscilloscope/instances/*/state", "oscilloscope/instances/ghost/state", 0x8001000A, 0x0C310413},
      {"oscilloscope/instances/*/rec-values/signals/*", "oscilloscope/instances/ghost/rec-values/signals/x", 0x8001000A,
       0x0C310413},
      {"oscilloscope/instances/*/cfg/buffer", "oscilloscope/instances/ghost/cfg/buffer", 0x8001000A, 0x0C310413},
  };
  for (const auto& c : cases) {
    Answer a;
    node(c.pattern)->onCreate(c.address, nullptr, into(a));
    if (c.pattern.find("/cmd/") == std::string::npos) {
      // Only command nodes are judged by their create answer. For the others it is dropped, and
      // the reset brings the call count back to 0 so that it covers the read alone.
      a = {};
      node(c.pattern)->onRead(c.address, nullptr, into(a));
    }
    EXPECT_EQ(a.calls, 1) << c.address;
    EXPECT_EQ(static_cast<uint32_t>(a.result), c.result) << c.address;
    EXPECT_EQ(detail(a), c.detail) << c.address;
  }
  // Not implemented answers.
  Answer a;
  // Although scope1 does not exist either, the answer is not the one for an unknown instance:
  // writing to this node is refused whatever the address names.
  node("oscilloscope/instances/*/state")->onWrite("oscilloscope/instances/scope1/state", nullptr, into(a));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(detail(a), 0x0C310000u);
}

}  // namespace
