// Attachment, object commands and states, entries of other extensions,
// failed instances and concurrency on a running kernel, through the
// script manager stand-in.

#include <atomic>
#include "../../mov.kernel/tests/motion_data_access.h"
#include <thread>

#include "script_kernel_fixture.h"

namespace scripttest {
namespace {

using motion::core::ErrLevel;

// The names come back as a set, so comparisons with it ignore the order of attachment. The call's
// own outcome is not looked at, so a lookup that fills nothing reads as an instance with nothing
// attached.
std::set<std::string> attachedTo(ScriptManager& mgr, const std::string& instance) {
  std::set<std::string> objects;
  mgr.getAttachedObjects(instance, objects);
  return objects;
}

TEST_F(ScriptKernelTest, AttachFollowsTheOneInstanceRule) {
  struct Step {
    const char* what;
    const char* instance;
    std::uint32_t id;
    std::vector<std::string> objects;
    std::uint32_t result;
    std::uint32_t detailed;  // of the error table; 0 for success
    const char* text;        // part of the description
  };
  // The rows run in order against one kernel, and each builds on what the earlier ones left. AX2
  // shows it: A takes it in the first row, B is refused it in the fourth, A gives it up in the
  // eighth and B gets it in the last. Moving or dropping a row changes what the later ones must
  // expect.
  const Step steps[] = {
      {"attach to A", "A", 0x22001, {"AX1", "AX2"}, 0, 0, ""},
      {"again to A", "A", 0x22001, {"AX1"}, 0, 0, ""},
      {"empty list", "A", 0x22001, {}, 0, 0, ""},
      {"conflict names the first holder", "B", 0x22001, {"AX3", "AX2"}, 0xF0000002, 0x0C270606,
       "Object 'AX2' is already attached to instance 'A'"},
      {"no motion object", "B", 0x22001, {"AX3", "nope"}, 0xF0000002, 0x0C270609, " (nope)"},
      {"unknown instance", "C", 0x22001, {"AX3"}, 0xF0000002, 0x0C270607, "(instance 'C')"},
      {"detach never attached", "B", 0x22002, {"AX3"}, 0, 0, ""},
      {"detach from A", "A", 0x22002, {"AX2"}, 0, 0, ""},
      {"now free for B", "B", 0x22001, {"AX2"}, 0, 0, ""},
  };
  for (const Step& s : steps) {
    const Answer a = send(s.instance, s.id, names(s.objects));
    EXPECT_EQ(a.result, s.result) << s.what;
    // A successful attach or detach carries no value, so its response stays UNKNOWN. The loop must
    // go on here, since readError has no table to return for such an answer and the ASSERT below
    // would end the test.
    if (s.detailed == 0) {
      EXPECT_EQ(a.response.getType(), VariantType::UNKNOWN) << s.what;
      continue;
    }
    const auto error = readError(a.response);
    ASSERT_TRUE(error.has_value()) << s.what;
    EXPECT_EQ(error->detailed, s.detailed) << s.what;
    // Only a part of the description is compared. In the conflict row AX3 comes first in the list
    // but is free, so the text has to name AX2, the first object that another instance holds.
    EXPECT_NE(error->description.find(s.text), std::string::npos) << s.what << ": " << error->description;
  }
  EXPECT_EQ(attachedTo(*mgr, "A"), (std::set<std::string>{"AX1"}));
  EXPECT_EQ(attachedTo(*mgr, "B"), (std::set<std::string>{"AX2"}));
  // A conflict attaches none of the list.
  EXPECT_EQ(send("B", 0x22001, names({"AX3", "AX1"})).result, 0xF0000002u);
  // AX3 is free and stands before AX1, which A holds. Had the request kept what it attached up to
  // the conflict, AX3 would now belong to B.
  EXPECT_EQ(attachedTo(*mgr, "B").count("AX3"), 0u);
  // A command for an object attached to the other instance is refused.
  const Answer other = send("B", 0x20208, cmdBase("AX1"));
  ASSERT_TRUE(readError(other.response).has_value());
  EXPECT_EQ(readError(other.response)->detailed, 0x0C270607u);
}

// An attach the script manager refuses half-way takes back only what this
// request attached: what the instance held before stays attached.
TEST_F(ScriptKernelTest, ARefusedAttachKeepsWhatTheInstanceHeldBefore) {
  // AX1 is held before the request and is listed in it again, so undoing the whole list of the
  // request, and not just its new objects, would wrongly release it.
  attach("A", {"AX1"});
  // Both are static because the replacement below must convert to a plain function pointer: a
  // lambda that captures cannot, while one without captures may still name static variables.
  static const ScriptMgrIfT* real = nullptr;
  static ScriptMgrIfT refusing{};
  real = mgr->table();
  // The whole table is copied first, so every entry except attachObject keeps working as in the
  // real one.
  refusing = *real;
  refusing.attachObject = [](void* h, const std::string& instance, const std::string& object) {
    // With the list AX1, AX2, AX3 the first two reach the real manager and the third gets
    // 0xF0000002, which leaves AX2 as the one new attachment to take back.
    return object == "AX3" ? script::manager::ScriptManagerResult{0xF0000002} : real->attachObject(h, instance, object);
  };
  cmp->setScriptMgrIf(&refusing);
  const Answer a = send("A", 0x22001, names({"AX1", "AX2", "AX3"}));
  // The real table goes back before the checks, because a failing ASSERT leaves the test at once
  // and would otherwise leave the component on the refusing one.
  cmp->setScriptMgrIf(real);
  EXPECT_EQ(a.result, 0xF0000002u);
  ASSERT_TRUE(readError(a.response).has_value());
  EXPECT_EQ(readError(a.response)->detailed, 0x0C270607u);
  EXPECT_EQ(attachedTo(*mgr, "A"), (std::set<std::string>{"AX1"}));
}

// Two instances race for the same objects from several threads: at every
// moment an object belongs to at most one of them.
TEST_F(ScriptKernelTest, AttachRacesNeverGiveAnObjectTwoOwners) {
  // The threads only set this flag and count their wins; the expectations are checked after both
  // have been joined.
  std::atomic<bool> bad{false};
  std::atomic<int> wins[2] = {0, 0};
  auto racer = [&](const std::string& instance, int index) {
    for (int i = 0; i < 60; ++i) {
      const Answer a = send(instance, 0x22001, names({"AX1", "AX2"}));
      // A refused attach is a normal outcome here: the other instance holds the objects at that
      // moment, and the round simply ends without a detach.
      if (a.result == 0) {
        ++wins[index];
        const std::string other = instance == "A" ? "B" : "A";
        // Between a successful attach and the detach below, only this thread could release the two
        // objects of its instance. The two reads are therefore comparable although they are
        // separate calls: a name found in both sets really had two owners.
        const auto mine = attachedTo(*mgr, instance);
        const auto theirs = attachedTo(*mgr, other);
        for (const auto& name : mine) {
          if (theirs.count(name) != 0) bad = true;
        }
        // Only the winner of a round releases, and it does so before its next attempt. This gives
        // the other instance its chance and is why both sets must be empty at the end.
        send(instance, 0x22002, names({"AX1", "AX2"}));
      }
    }
  };
  // One thread per instance: a second thread of the same instance could
  // release the objects between the two reads of the check above, and the
  // other instance take them, which a check made of two reads would count.
  std::vector<std::thread> threads;
  threads.emplace_back(racer, "A", 0);
  threads.emplace_back(racer, "B", 1);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad.load());
  // Guards against a run that proves nothing: if every attach had been refused, the overlap check
  // would never have been reached and the flag would still be false.
  EXPECT_GT(wins[0].load() + wins[1].load(), 0);
  EXPECT_TRUE(attachedTo(*mgr, "A").empty());
  EXPECT_TRUE(attachedTo(*mgr, "B").empty());
}

TEST_F(ScriptKernelTest, AFailedInstanceStopsOnlyItsObjectsWithADiagnosisEach) {
  // Two instances hold objects, so the test can tell stopping A's objects from stopping
  // everything: AX3 belongs to B and must not reach LIGHT.
  attach("A", {"AX1", "AX2"});
  attach("B", {"AX3"});
  EXPECT_EQ(mgr->errorHandlerId(), 0x2DE00u);
  EXPECT_EQ(mgr->failInstance("A"), 0u);
  for (const char* name : {"AX1", "AX2"}) {
    EXPECT_EQ(object(name)->getErrLevel()->load(), ErrLevel::LIGHT) << name;
    EXPECT_EQ(object(name)->getDiagnosis()->getMainDiagCode(), 0x090F2051u) << name;
    EXPECT_EQ(object(name)->getDiagnosis()->getDetailedDiagCode(), 0x0C270608u) << name;
  }
  EXPECT_NE(object("AX3")->getErrLevel()->load(), ErrLevel::LIGHT);
  // An instance with nothing attached changes nothing.
  EXPECT_EQ(mgr->failInstance("C"), 0u);
}

TEST_F(ScriptKernelTest, ObjectCommandsAndStatesAnswerTheKernelsValues) {
  // The base is built while the arguments are evaluated, so it is complete before the outer table
  // is started. FlatBuffers does not allow one table to be built inside another unfinished one.
  auto setOverride = [](const char* obj, double value) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateMisc_SetOverride(b, base(b, obj), value));
    return finish(b);
  };
  // Overrides need no attachment.
  const Answer set = send("B", 0x20A02, setOverride("AX1", 0.5));
  ASSERT_EQ(set.result, 0u);
  EXPECT_EQ(set.response.getType(), VariantType::UINT64);
  const Answer get = send("B", 0x21202, text("AX1"));
  ASSERT_EQ(get.result, 0u);
  EXPECT_DOUBLE_EQ(get.response.getFloat64(), 0.5);
  // A value of 2.0 is refused and not clamped: the read that follows must still give the 0.5 set
  // before.
  const Answer refused = send("B", 0x20A02, setOverride("AX1", 2.0));
  EXPECT_EQ(refused.result, 0xF0000002u);
  ASSERT_TRUE(readError(refused.response).has_value());
  EXPECT_DOUBLE_EQ(send("B", 0x21202, text("AX1")).response.getFloat64(), 0.5);

  const Answer type = send("A", 0x22003, text("AX2"));
  ASSERT_EQ(type.result, 0u);
  EXPECT_STREQ(type.response.getString(), "Axis");
  const Answer idle = send("A", 0x21206, text("AX2"));
  ASSERT_EQ(idle.result, 0u);
  EXPECT_EQ(idle.response.getType(), VariantType::BOOL8);

  // Error level texts select the kernel's value exactly; another case is
  // the fallback the kernel refuses.
  struct Level {
    const char* text;
    bool accepted;
  };
  attach("A", {"AX3"});
  for (const Level& l : {Level{"LIGHT", true}, Level{"light", false}, Level{"", false}}) {
    flatbuffers::FlatBufferBuilder b;
    const auto bs = base(b, "AX3");
    // The string, like the base, has to be in the buffer before the table that refers to it is
    // started.
    const auto level = b.CreateString(l.text);
    b.Finish(fb::CreateMisc_SetErrLevel(b, bs, level));
    const Answer a = send("A", 0x20A01, finish(b));
    // Only success or refusal is compared, so the row for the empty text does not depend on which
    // code the kernel refuses with.
    EXPECT_EQ(a.result == 0, l.accepted) << l.text;
  }

  // Without its base, its level or its object name a request names nothing
  // the kernel takes: refused with an error table.
  struct Missing {
    const char* what;
    std::uint32_t id;
    Variant request;
    std::uint32_t detailed = 0;  // 0: the kernel's refusal, whatever its code
  };
  // Each request gets a builder of its own. The callable returns the offset of its root table,
  // which is finished here; an offset of 0 passed for a field leaves that field out of the table.
  auto build = [](auto make) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(make(b));
    return finish(b);
  };
  const Missing missing[] = {
      {"override without base", 0x20A02, build([](auto& b) { return fb::CreateMisc_SetOverride(b, 0, 0.5); })},
      {"acceleration override without base", 0x20A03,
       build([](auto& b) { return fb::CreateMisc_SetOverride(b, 0, 0.5); })},
      {"forced override without base", 0x20A05,
       build([](auto& b) { return fb::CreateMisc_ForceOverride100(b, 0, true); })},
      {"error level without base", 0x20A01,
       build([](auto& b) { return fb::CreateMisc_SetErrLevel(b, 0, b.CreateString("LIGHT")); })},
      {"error level without level", 0x20A01,
       build([](auto& b) { return fb::CreateMisc_SetErrLevel(b, base(b, "AX3"), 0); }), 0x0C270604u},
      {"command state without object", 0x21201, build([](auto& b) { return fb::CreateState_CmdState(b, 0, 1); })},
  };
  for (const Missing& m : missing) {
    const Answer a = send("A", m.id, m.request);
    EXPECT_EQ(a.result, 0xF0000002u) << m.what;
    ASSERT_TRUE(readError(a.response).has_value()) << m.what;
    // Only the row without a level fixes the detailed code, 0x0C270604. For the other rows it is
    // enough that an error table comes back.
    if (m.detailed != 0) {
      EXPECT_EQ(readError(a.response)->detailed, m.detailed) << m.what;
    }
  }
}

// Entries of other extensions are empty until the extension fills them; a
// request then fails without a call, and goes through once filled.
std::atomic<int> g_extCalls{0};
// Counts the calls that are inside fakePipeline right now. It goes up before the sleep and down
// after the result is written, so the stop test can wait for a running call and later see that
// none is left.
std::atomic<int> g_inFlight{0};
std::atomic<int> g_delayMs{0};
// The result encodes what arrived: 1000 for an axis name, plus the mode, plus the last value. Mode
// -1 with the values 1.0 and 2.0 gives 1000 + 4294967295 + 2 = 4294968297. With n at 0 the value
// pointer is not read.
std::uint32_t fakePipeline(void*, const char* axis, const char*, std::uint32_t mode, const char*, const double* v,
                           std::uint32_t n, double* result) {
  ++g_extCalls;
  ++g_inFlight;
  std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs.load()));
  *result = (axis != nullptr ? 1000.0 : 0.0) + mode + (n > 0 ? v[n - 1] : 0.0);
  --g_inFlight;
  return 0x100000;
}
// Answers 1 for selector 1 and 0 for others, so the two flags of the profile state differ, and a
// mix-up of waiting and done would show.
std::uint32_t fakeFlexState(void*, const char*, int selector, std::int32_t* out) {
  ++g_extCalls;
  *out = selector == 1 ? 1 : 0;
  return 0x100000;
}
std::uint32_t fakeFlexName(void*, const char*, int length, char* buffer) {
  ++g_extCalls;
  // The name has 37 characters, and snprintf cuts it to length - 1 and ends it with a zero. The 31
  // characters expected later correspond to a buffer of 32.
  std::snprintf(buffer, static_cast<std::size_t>(length), "%s", "a-profile-name-longer-than-thirty-one");
  return 0x100000;
}
std::uint32_t fakeFlexSegment(void*, const char*, std::uint32_t* out) {
  ++g_extCalls;
  *out = 3;
  return 0x100000;
}
MovResult fakeWaitPrepare(void*, const MovCmdSourceInfo*, const char*, std::uint64_t* id) {
  ++g_extCalls;
  *id = 77;
  return 0x100000;
}

// Starts at -2, which none of the probe requests is expected to send, so an index that was never
// written cannot pass for one that was.
std::atomic<std::int32_t> g_probeIndex{-2};
MovResult fakeProbeEx(void*, const MovCmdSourceInfo*, const char*, std::int32_t index, std::uint64_t* id) {
  ++g_extCalls;
  g_probeIndex = index;
  *id = 55;
  return 0x100000;
}
Variant probeEx(std::int8_t index) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::Createcmd_AxsProbeEx(b, base(b, "AX1"), index));
  return finish(b);
}

// Without values the vector is left out of the table altogether, which is a different request from
// one with an empty vector.
Variant pipelineRequest(std::vector<double> values, bool withValues = true) {
  flatbuffers::FlatBufferBuilder b;
  const auto axis = b.CreateString("AX1");
  const auto pipe = b.CreateString("pipe");
  const auto vec = withValues ? b.CreateVector(values) : 0;
  b.Finish(fb::CreateState_AxsRunCalculationPipelineData(b, axis, pipe, -1, 0, vec));
  return finish(b);
}

TEST_F(ScriptKernelTest, EntriesOfOtherExtensionsAreCalledOnlyWhenFilled) {
  attach("A", {"AX1"});
  // The counters are globals shared by the tests of this process, so each test that relies on them
  // sets them first.
  g_extCalls = 0;
  g_delayMs = 0;
  struct Req {
    std::uint32_t id;
    Variant value;
  };
  const Req requests[] = {{0x21108, pipelineRequest({1.0, 2.0})},
                          {0x21109, text("AX1")},
                          {0x20A04, cmdBase("AX1")},
                          {0x20213, probeEx(0)},
                          {0x20214, probeEx(1)}};
  for (const Req& r : requests) {
    const Answer a = send("A", r.id, r.value);
    EXPECT_EQ(a.result, 0xF0000002u) << std::hex << r.id;
    EXPECT_TRUE(readError(a.response).has_value()) << std::hex << r.id;
  }
  EXPECT_EQ(g_extCalls.load(), 0);

  MotionDataIfT* data = motion::core::test_access::motionDataIf(motionData);
  MotionCmdIf2T* cmd = motionCmd.getMotionCmdIf2();
  // The slots take untyped pointers, so the compiler cannot check that a fake has the signature
  // its slot is called with. Slot number and function must be kept in step by hand, here and in
  // the writes below.
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 9), reinterpret_cast<void*>(&fakePipeline));
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 16), reinterpret_cast<void*>(&fakeFlexName));
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 17), reinterpret_cast<void*>(&fakeFlexSegment));
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 18), reinterpret_cast<void*>(&fakeFlexState));
  MovWriteSlot(MovCmdIfSlotWord(nullptr, cmd, MOV_CMD_IF2_GENERAL, 5), reinterpret_cast<void*>(&fakeWaitPrepare));

  MovWriteSlot(MovCmdIfSlotWord(nullptr, cmd, MOV_CMD_IF2_AXS, 31), reinterpret_cast<void*>(&fakeProbeEx));
  // Each pair holds the index in the request and the one the entry must receive. 0 and 1 pass
  // unchanged, while 2 and -1 both arrive as -1 and the request still succeeds.
  for (const auto& [index, sent] : {std::pair<std::int8_t, std::int32_t>{0, 0}, {1, 1}, {2, -1}, {-1, -1}}) {
    const Answer probe = send("A", 0x20213, probeEx(index));
    EXPECT_EQ(probe.result, 0u) << int(index);
    EXPECT_EQ(probe.response.getUint64(), 55u);
    EXPECT_EQ(g_probeIndex.load(), sent) << int(index);
  }
  MovWriteSlot(MovCmdIfSlotWord(nullptr, cmd, MOV_CMD_IF2_AXS, 31), nullptr);

  const Answer pipeline = send("A", 0x21108, pipelineRequest({1.0, 2.0}));
  ASSERT_EQ(pipeline.result, 0u);
  EXPECT_DOUBLE_EQ(pipeline.response.getFloat64(), 1000.0 + static_cast<std::uint32_t>(-1) + 2.0);
  const Answer noValues = send("A", 0x21108, pipelineRequest({}, false));
  ASSERT_EQ(noValues.result, 0u);
  const Answer flex = send("A", 0x21109, text("AX1"));
  ASSERT_EQ(flex.result, 0u);
  const auto* state = readTable<fb::State_AxsFlexProfileState>(flex.response);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->profileName()->str(), "a-profile-name-longer-than-thir");
  EXPECT_EQ(state->segment(), 3u);
  EXPECT_TRUE(state->waiting());
  EXPECT_FALSE(state->done());
  const Answer wait = send("A", 0x20A04, cmdBase("AX1"));
  ASSERT_EQ(wait.result, 0u);
  EXPECT_EQ(wait.response.getUint64(), 77u);

  // A request that fails its verifier is answered as not decodable.
  Variant junk;
  // The first four bytes are the root offset in little-endian order: 0x40 is 64, far beyond the
  // eight bytes of the buffer, so verification fails before a field is read.
  const std::uint8_t bytes[] = {0x40, 0, 0, 0, 1, 2, 3, 4};
  junk.setFlatbuffers(bytes, sizeof(bytes));
  const Answer bad = send("A", 0x21108, junk);
  ASSERT_TRUE(readError(bad.response).has_value());
  EXPECT_EQ(readError(bad.response)->detailed, 0x0C270601u);

  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 9), nullptr);
  MovWriteSlot(MovCmdIfSlotWord(nullptr, cmd, MOV_CMD_IF2_GENERAL, 5), nullptr);
  // The count is taken after the two slots were emptied, so an unchanged count shows that both
  // requests were refused without reaching a fake.
  const int calls = g_extCalls.load();
  EXPECT_EQ(send("A", 0x21108, pipelineRequest({1.0})).result, 0xF0000002u);
  EXPECT_EQ(send("A", 0x20A04, cmdBase("AX1")).result, 0xF0000002u);
  EXPECT_EQ(g_extCalls.load(), calls);
}

// Many requests from several stand-in threads at once; then a stop while
// slow requests run returns only after they ended, and no callback runs
// afterwards.
TEST_F(ScriptKernelTest, ConcurrentRequestsAndStopWhileRequestsRun) {
  attach("A", {"AX1"});
  MotionDataIfT* data = motion::core::test_access::motionDataIf(motionData);
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 9), reinterpret_cast<void*>(&fakePipeline));
  g_delayMs = 0;
  std::vector<std::future<Answer>> futures;
  for (int i = 0; i < 200; ++i) {
    // Of 200 requests each case gets 50. Three of them succeed, even B's read of AX2, which nobody
    // has attached, and the command for A's AX1 sent as B is refused: 150 against 50.
    switch (i % 4) {
      case 0: futures.push_back(mgr->send("A", 0x21102, text("AX1"))); break;
      case 1: futures.push_back(mgr->send("B", 0x21101, text("AX2"))); break;
      case 2: futures.push_back(mgr->send("A", 0x21108, pipelineRequest({1.0}))); break;
      default: futures.push_back(mgr->send("B", 0x20201, cmdBase("AX1"))); break;  // refused: not B's
    }
  }
  int ok = 0, refused = 0;
  for (auto& f : futures) {
    const Answer a = f.get();
    (a.result == 0 ? ok : refused) += 1;
    if (a.result != 0) {
      EXPECT_TRUE(readError(a.response).has_value());
    }
  }
  EXPECT_EQ(ok, 150);
  EXPECT_EQ(refused, 50);

  // Thirty milliseconds a call keep requests running while stop is called. The loop below waits
  // until at least one has entered the fake, as otherwise stop might find nothing to wait for.
  g_delayMs = 30;
  g_extCalls = 0;
  std::vector<std::future<Answer>> slow;
  for (int i = 0; i < 4; ++i) slow.push_back(mgr->send("A", 0x21108, pipelineRequest({1.0})));
  while (g_inFlight.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(cmp->stop(), 0);
  EXPECT_EQ(g_inFlight.load(), 0);
  const int callsAtStop = g_extCalls.load();
  // Every future must still be fulfilled after the stop, or get would block. The results are not
  // compared, since a request may have been served or turned away, depending on how far it had
  // come.
  for (auto& f : slow) f.get();
  EXPECT_EQ(g_extCalls.load(), callsAtStop);
  EXPECT_TRUE(mgr->registeredFamilies().empty());
  EXPECT_EQ(send("A", 0x21101, text("AX1")).result, platform::scriptmgr::SCRIPTMGR_NO_CALLBACK);
  g_delayMs = 0;
  MovWriteSlot(MovDataIfSlotWord(data, MOV_DATA_IF_AXS, 9), nullptr);
}

}  // namespace
}  // namespace scripttest
