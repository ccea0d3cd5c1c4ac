// The callable factories: hand-out counts, refused arguments, descriptions,
// states and the configuration value.

#include <gtest/gtest.h>

#include "callable_fixture.h"
#include "sched_tables_generated.h"

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using motion::core::MotionCallableFactory;
using motion::core::MotionPrepCallableFactory;
namespace cs = common::scheduler;
namespace fbs = common::scheduler::fbs;

namespace {

// An empty list passed here still gives a Variant that holds a string array, which the factory
// treats differently from Variant() with no value at all; BadArgumentsGiveAnEmptyPointer relies on
// the two giving different traces.
Variant strings(const std::vector<std::string>& texts) {
  Variant v;
  v.setValue(texts);
  return v;
}

// A null vector, which is what FlatBuffers returns for an absent field, comes back as an empty
// list. Absent and empty therefore look the same here, and a check for absence has to compare the
// field with nullptr itself.
std::vector<std::string> texts(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* v) {
  std::vector<std::string> out;
  if (v != nullptr)
    for (const auto* s : *v) out.push_back(s->str());
  return out;
}

// The hand-out counts are static members, so they are shared by the tests of one process.
// CountsOutliveTheFactory ends with a callable still out while BadArgumentsGiveAnEmptyPointer
// expects 0, so the tests need the counts back at 0 before each one starts.
class FactoryTest : public movtest::CallableFixture<::testing::Test> {};

TEST_F(FactoryTest, EachCallableIsHandedOutOnceAtATime) {
  MotionCallableFactory factory;
  const auto first = factory.createCallable(strings({"determine-state"}));
  ASSERT_NE(first, nullptr);
  // The count, not the argument, causes this refusal: the same argument worked two lines earlier.
  // The caller gets a null pointer and an error trace, no exception.
  EXPECT_EQ(factory.createCallable(strings({"determine-state"})), nullptr);
  EXPECT_TRUE(m_trace.contains("motion determine-state callable already created", movtest::ERR));
  // The limit of one holds per callable, so value-generation is available while determine-state is
  // out. Only the first string selects the callable; the second is ignored.
  const auto vg = factory.createCallable(strings({"value-generation", "extra"}));
  ASSERT_NE(vg, nullptr);
  EXPECT_NE(vg, first);
  EXPECT_EQ(factory.destroyCallable(first), cs::SCHED_S_OK);
  EXPECT_EQ(MotionCallableFactory::s_determineStateCallableCount.load(), 0u);
  // The factory hands out the same object again instead of building a new one. As first still
  // holds a reference, its address cannot have been reused, so equal pointers really mean the same
  // object.
  EXPECT_EQ(factory.createCallable(strings({"determine-state"})), first);
  // Giving back what was not handed out leaves the count at 0.
  EXPECT_EQ(factory.destroyCallable(vg), cs::SCHED_S_OK);
  EXPECT_EQ(factory.destroyCallable(vg), cs::SCHED_S_OK);
  // Two returns after one hand-out must not take the unsigned count below 0, where it would wrap
  // to a huge value and look like a callable in use.
  EXPECT_EQ(MotionCallableFactory::s_valueGenerationCallableCount.load(), 0u);

  MotionPrepCallableFactory prep;
  // The preparation factory has a single callable and needs no name to choose it, so an empty
  // Variant is enough.
  const auto p = prep.createCallable(Variant());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(prep.createCallable(strings({"x"})), nullptr);
  // The trace shows that the second request failed on the count and not on its unfamiliar argument
  // "x".
  EXPECT_TRUE(m_trace.contains("Tried to create more than 1 motion high priority preparation callables!"));
  EXPECT_EQ(prep.destroyCallable(p), cs::SCHED_S_OK);
  EXPECT_EQ(prep.createCallable(Variant()), p);
}

TEST_F(FactoryTest, CountsOutliveTheFactory) {
  {
    MotionCallableFactory factory;
    // The returned pointer is dropped at once and the factory dies at the end of the block, yet
    // neither lowers the count. Only destroyCallable gives a callable back.
    ASSERT_NE(factory.createCallable(strings({"determine-state"})), nullptr);
  }
  MotionCallableFactory second;
  EXPECT_EQ(second.createCallable(strings({"determine-state"})), nullptr);
}

TEST_F(FactoryTest, BadArgumentsGiveAnEmptyPointer) {
  MotionCallableFactory factory;
  Variant scalar;
  scalar.setValue(uint32_t{1});
  Variant text;
  // A valid name in the wrong shape: a single string is refused because the factory wants an array
  // of strings.
  text.setValue(std::string("determine-state"));
  Variant nulls;
  // The valid name stands second on purpose. The null first entry has to be refused as it is,
  // without a search for a later usable one.
  const char* const table[] = {nullptr, "determine-state"};
  nulls.setStrings(table, 2);
  struct Case {
    Variant arguments;
    const char* trace;
  };
  // The first three cases fail on the type, the fourth on the empty array and the rest on the
  // first entry. Names are compared exactly, so a trailing space or a capital letter is enough to
  // miss.
  const Case cases[] = {
      {scalar, "create callable with wrong parameter type!"},
      {text, "create callable with wrong parameter type!"},
      {Variant(), "create callable with wrong parameter type!"},
      {strings({}), "create callable with empty string!"},
      {strings({"value-generation "}), "invalid argument."},
      {strings({"Determine-state"}), "invalid argument."},
      {strings({""}), "invalid argument."},
      {nulls, "invalid argument."},
  };
  for (const Case& c : cases) {
    // Several cases expect the same text, so a trace left from the case before would let a silent
    // refusal pass.
    m_trace.clear();
    EXPECT_EQ(factory.createCallable(c.arguments), nullptr) << c.trace;
    EXPECT_TRUE(m_trace.contains(c.trace)) << c.trace;
  }
  // A refused request must not use up the one hand-out, or a later valid request would fail.
  EXPECT_EQ(MotionCallableFactory::s_determineStateCallableCount.load(), 0u);
  EXPECT_EQ(MotionCallableFactory::s_valueGenerationCallableCount.load(), 0u);
}

TEST_F(FactoryTest, ForeignPointersAreRefused) {
  MotionCallableFactory factory;
  MotionPrepCallableFactory prep;
  // A real callable of the preparation type, but not one that either factory handed out. Being a
  // valid object is not enough to be taken back.
  const auto foreign = std::make_shared<motion::core::MotionPrepCallable>();
  EXPECT_EQ(factory.destroyCallable(foreign), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_EQ(factory.destroyCallable(nullptr), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(m_trace.contains("Tried to destroy a not specified motion execution callable!", movtest::ERR));
  EXPECT_EQ(prep.destroyCallable(nullptr), cs::SCHED_E_INVALID_ARGUMENTS);
  EXPECT_TRUE(m_trace.contains("Tried to destroy a not specified motion high priority preparation callable!"));
}

TEST_F(FactoryTest, StatesArgumentsAndDescriptions) {
  MotionCallableFactory factory;
  MotionPrepCallableFactory prep;
  EXPECT_EQ(factory.getCallableState("determine-state"), cs::SCHED_STATE_SERVICE);
  EXPECT_EQ(factory.getCallableState("value-generation"), cs::SCHED_STATE_SERVICE);
  // The execution factory knows just its own two names and answers EXIT for this one, although it
  // is the name of the preparation callable.
  EXPECT_EQ(factory.getCallableState("motion-high-prio-prep"), cs::SCHED_STATE_EXIT);
  // The preparation factory answers SERVICE even for a name that belongs to no callable.
  EXPECT_EQ(prep.getCallableState("whatever"), cs::SCHED_STATE_SERVICE);
  std::vector<std::string> arguments{"kept"};
  EXPECT_EQ(factory.getCallableArguments(arguments), cs::SCHED_S_OK);
  // Arguments are appended, so an entry already in the list stays in front. That is why the list
  // is cleared before the next factory is asked.
  EXPECT_EQ(arguments, (std::vector<std::string>{"kept", "determine-state", "value-generation"}));
  arguments.clear();
  prep.getCallableArguments(arguments);
  EXPECT_EQ(arguments, std::vector<std::string>{""});
  std::vector<std::string> description{"old"};
  factory.getFactoryDescription(description);
  // Unlike the arguments, the description replaces what was there: appending to "old" would give 6
  // entries, not 5.
  ASSERT_EQ(description.size(), 5u);
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // rest of the line open.
  EXPECT_EQ(description[0].rfind("@author ", 0), 0u);
  EXPECT_EQ(description[2], "@component Motion execution");
  prep.getFactoryDescription(description);
  EXPECT_EQ(description[2], "@component Motion preparation");
  EXPECT_EQ(description[4], "@note This is an automatically generated callable. Please do not modify. May be created only once.");
}

TEST_F(FactoryTest, ConfigurationValuePlacesTheCallables) {
  MotionCallableFactory factory;
  Variant v;
  factory.getCallableConfigurations(v);
  ASSERT_EQ(v.getType(), VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(v.getData()), v.getSize());
  // GetRoot and the accessors follow offsets without checking them, so the buffer has to pass the
  // verifier first, and a failure has to end the test. The null argument means that no file
  // identifier is expected.
  ASSERT_TRUE(verifier.VerifyBuffer<fbs::CallableConfigurations>(nullptr));
  const auto* root = flatbuffers::GetRoot<fbs::CallableConfigurations>(v.getData());
  ASSERT_EQ(root->callables()->size(), 2u);
  const auto* ds = root->callables()->Get(0);
  const auto* vg = root->callables()->Get(1);
  EXPECT_EQ(ds->name()->str(), "determine-state");
  EXPECT_EQ(texts(ds->arguments()), std::vector<std::string>{"determine-state"});
  // Whole vectors are compared, so the order of the sync points counts as well as their names.
  EXPECT_EQ(texts(ds->syncPoints()->after()),
            (std::vector<std::string>{"motion-entry", "motion-determine-state-entry", "axisprofile-adaption-exit",
                                      "fieldbuses-exit"}));
  EXPECT_EQ(texts(ds->syncPoints()->before()), std::vector<std::string>{"motion-determine-state-exit"});
  EXPECT_EQ(vg->name()->str(), "value-generation");
  // The last name here also stands in the before list of determine-state. This shared sync point
  // is what puts value-generation behind it.
  EXPECT_EQ(texts(vg->syncPoints()->after()),
            (std::vector<std::string>{"motion-value-generation-entry", "axisprofile-adaption-exit",
                                      "motion-determine-state-exit"}));
  EXPECT_EQ(texts(vg->syncPoints()->before()),
            (std::vector<std::string>{"motion-exit", "motion-value-generation-exit"}));
  // Field 3 is present even at 0; both refer to one task table.
  const auto* dsTable = reinterpret_cast<const flatbuffers::Table*>(ds);
  // FlatBuffers normally leaves out a scalar equal to its default, and kind() returns 0 in both
  // cases. Only CheckField can tell a stored 0 from a missing one.
  EXPECT_TRUE(dsTable->CheckField(fbs::CallableConfiguration::VT_KIND));
  EXPECT_EQ(ds->kind(), 0);
  // Pointers are compared, not contents: both entries have to point at the same table within the
  // buffer.
  EXPECT_EQ(ds->task(), vg->task());
  EXPECT_EQ(ds->task()->name()->str(), "OrdixAutomation");
  EXPECT_EQ(ds->task()->priority()->str(), "high");
  EXPECT_EQ(ds->task()->trigger()->str(), "cyclic/ms/2");

  MotionPrepCallableFactory prep;
  Variant p;
  prep.getCallableConfigurations(p);
  flatbuffers::Verifier pv(static_cast<const uint8_t*>(p.getData()), p.getSize());
  ASSERT_TRUE(pv.VerifyBuffer<fbs::CallableConfigurations>(nullptr));
  const auto* prepRoot = flatbuffers::GetRoot<fbs::CallableConfigurations>(p.getData());
  ASSERT_EQ(prepRoot->callables()->size(), 1u);
  const auto* entry = prepRoot->callables()->Get(0);
  EXPECT_EQ(entry->name()->str(), "motion-high-prio-prep");
  // The field is absent, not empty. Going through texts() would hide that difference.
  EXPECT_EQ(entry->arguments(), nullptr);
  EXPECT_EQ(entry->kind(), 2);
  EXPECT_EQ(texts(entry->syncPoints()->after()), std::vector<std::string>{"motion-high-prio-prep-entry"});
  EXPECT_EQ(texts(entry->syncPoints()->before()), std::vector<std::string>{"motion-high-prio-prep-exit"});
  EXPECT_EQ(entry->task()->name()->str(), "motionHighPrep");
  EXPECT_EQ(entry->task()->priority()->str(), "high+4");
}

}  // namespace
