// The value mapping: configuration entries and their refusals, the checks
// across profiles (one use per variable, mandatory values on the own
// device), and the resolution against a memory map.

#include <gtest/gtest.h>

#include "comm/axisprofile/canopen_profile.h"
#include "profile_fixture.h"
#include "trace_capture.h"

namespace axprof_test {
namespace {

using namespace comm::axisprofile;
using comm::axisprofile::canopen::CanopenProfile;

// The captures are declared before the two profiles, so they already exist while the profiles are
// built and are destroyed after them. Neither profile has a mapping at the start of a test, nor a
// state machine status.
class MappingTest : public ::testing::Test {
 protected:
  AxisProfileMappingHandler& mapping(CanopenProfile& p) { return *p.getMappingHandler(); }
  TraceCapture traces;
  DiagnosisScope diagnoses;
  CanopenProfile a{"A", NETWORK_ETHERCAT};
  CanopenProfile b{"B", NETWORK_ETHERCAT};
};

// Single entries are refused by the null check or by the value ID and leave nothing stored. The
// list further down behaves differently: what was taken before the refusal stays, so a caller must
// not read an error as "nothing changed".
TEST_F(MappingTest, BadEntriesAreRefusedWithTheirCodes) {
  EXPECT_EQ(mapping(a).configureInputValue(IN_STATUSWORD, nullptr), APR_NULL_POINTER);
  EXPECT_EQ(mapping(a).configureInputValue(IN_UNKNOWN, "x"), APR_INVALID_ARGUMENT);
  EXPECT_EQ(mapping(a).configureOutputValue(OUT_CONTROLWORD, nullptr), APR_NULL_POINTER);
  EXPECT_EQ(mapping(a).configureOutputValue(OUT_UNKNOWN, "x"), APR_INVALID_ARGUMENT);
  EXPECT_EQ(mapping(a).configureInputCfgInfo(IN_POSITION, MappingCfgInfo{GROUP_UNKNOWN, false}), APR_INVALID_ARGUMENT);
  EXPECT_TRUE(mapping(a).getConfiguredInputs().empty());
  EXPECT_TRUE(mapping(a).getConfiguredOutputs().empty());

  // A list stops at its first bad entry, keeping the URI of that entry.
  const std::vector<InputMappingEntry> list = {{IN_STATUSWORD, "A/sw", GROUP_BASE, true},
                                               {IN_POSITION, "A/pos", GROUP_UNKNOWN, false},
                                               {IN_VELOCITY, "A/vel", GROUP_VELOCITY, false}};
  // The statusword entry is taken whole. For the position entry the URI is stored before the
  // unknown group is refused, and velocity is never reached. That makes two configured entries,
  // the second holding "A/pos".
  EXPECT_EQ(mapping(a).configureInputValues(list), APR_INVALID_ARGUMENT);
  const auto configured = mapping(a).getConfiguredInputs();
  ASSERT_EQ(configured.size(), 2u);
  EXPECT_EQ(configured[1].uri, "A/pos");
  // A value without a configured URI answers with a null pointer, not with an empty string.
  EXPECT_EQ(mapping(a).getConfiguredInputURI(IN_VELOCITY), nullptr);
  EXPECT_TRUE(configured[0].required);
}

TEST_F(MappingTest, AvailableListsFollowTheCategory) {
  const auto drive = mapping(a).getAvailableInputs();
  EXPECT_EQ(drive.size(), 26u);
  // The lists follow the category the profile has at the time of the call, so the same handler
  // goes from 26 drive inputs to 2 encoder inputs. The list fetched before is a copy and keeps its
  // size.
  a.setProfileCategory(CATEGORY_ENCODER);
  const auto encoder = mapping(a).getAvailableInputs();
  ASSERT_EQ(encoder.size(), 2u);
  EXPECT_TRUE(encoder[0].required);
  EXPECT_FALSE(encoder[1].required);
  EXPECT_TRUE(mapping(a).getAvailableOutputs().empty());
  a.setProfileCategory(static_cast<AxisProfileCategory>(7));
  // Messages from the category switch itself are dropped here, so the count of 2 below stands for
  // one message from the input query and one from the output query.
  traces.clear();
  EXPECT_TRUE(mapping(a).getAvailableInputs().empty());
  EXPECT_TRUE(mapping(a).getAvailableOutputs().empty());
  // The category helper reports the category it has no table for.
  EXPECT_EQ(traces.count("Profile category not right,It should be CATEGORY_ENCODER or CATEGORY_DRIVE!"), 2u);
  std::vector<InputMappingValueID> ids = {static_cast<InputMappingValueID>(42)};
  // The vector starts with a marker ID. On refusal it must still hold that marker, which shows
  // that the helper does not clear its output before it has accepted the category.
  EXPECT_EQ(CategoryMappingHelper::getMandatoryInputMappingItems(CATEGORY_NONE, ids), APR_INVALID_ARGUMENT);
  EXPECT_EQ(ids, std::vector<InputMappingValueID>{static_cast<InputMappingValueID>(42)});
}

// The check recognises a variable by its URI text, in one set that is handed from call to call. No
// statusword is configured here and the distinct case still passes: these checks judge the entries
// that are present.
TEST_F(MappingTest, OneVariableServesOneValueAcrossAllProfiles) {
  struct Case {
    const char* name;
    bool secondIsOutput;
    const char* uriA;
    const char* uriB;
    AxisProfileResult expected;
  };
  const Case cases[] = {
      {"distinct", false, "A/pos", "B/pos", APR_OK},
      {"same input in two profiles", false, "X/pos", "X/pos", APR_ITEM_MISSING},
      {"input of one, output of another", true, "X/pos", "X/pos", APR_ITEM_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanopenProfile p1("A", NETWORK_ETHERCAT), p2("B", NETWORK_ETHERCAT);
    mapping(p1).configureInputValue(IN_POSITION, c.uriA);
    if (c.secondIsOutput) {
      mapping(p2).configureOutputValue(OUT_POSITION, c.uriB);
    } else {
      mapping(p2).configureInputValue(IN_POSITION, c.uriB);
    }
    // Counter and URI set live outside the profile loop. With a new set per profile the second
    // "X/pos" would look unused and both failing cases would pass.
    uint64_t counter = 0;
    std::set<std::string> uris;
    AxisProfileResult result = APR_OK;
    // Inputs come before outputs, first for p1 and then for p2. The first error is kept and the
    // remaining checks are skipped, so a failing case writes one diagnosis.
    for (CanopenProfile* p : {&p1, &p2}) {
      if (result == APR_OK) result = mapping(*p).checkInputMappingItems(p, counter, uris);
      if (result == APR_OK) result = mapping(*p).checkOutputMappingItems(p, counter, uris);
    }
    EXPECT_EQ(result, c.expected);
  }
  // Input and output of the same profile may not share a variable either.
  mapping(a).configureInputValue(IN_POSITION, "A/p");
  mapping(a).configureOutputValue(OUT_POSITION, "A/p");
  // A new set is needed because profile a is checked on its own. The input check enters "A/p", and
  // the output check then finds it taken.
  uint64_t counter = 0;
  std::set<std::string> uris;
  EXPECT_EQ(mapping(a).checkInputMappingItems(&a, counter, uris), APR_OK);
  EXPECT_EQ(mapping(a).checkOutputMappingItems(&a, counter, uris), APR_ITEM_MISSING);
  // Two failing table cases and the input/output clash of profile a make three.
  EXPECT_EQ(diagnoses.log->count(0x0C580707), 3u);
}

// The device name is compared with the URI of a mandatory value. Both URIs name DriveA while the
// device is DriveB, and the statusword is the one that fails.
TEST_F(MappingTest, MandatoryValuesMustLieOnTheProfilesOwnDevice) {
  ASSERT_EQ(a.setDeviceName("DriveB"), APR_OK);
  mapping(a).configureInputValue(IN_STATUSWORD, "DriveA/Statusword");
  mapping(a).configureInputValue(IN_POSITION, "DriveA/Position");  // optional: not compared
  uint64_t counter = 0;
  std::set<std::string> uris;
  EXPECT_EQ(mapping(a).checkInputMappingItems(&a, counter, uris), APR_ITEM_MISSING);
  ASSERT_FALSE(diagnoses.log->records().empty());
  EXPECT_NE(diagnoses.log->records().back().text.find("device : DriveB"), std::string::npos);
  EXPECT_EQ(diagnoses.log->records().back().function, "checkInputMappingItems") << "the operation, not its helper";

  // Configuring the same value again replaces its URI instead of adding an entry, as the counter
  // of 2 below shows.
  mapping(a).configureInputValue(IN_STATUSWORD, "DriveB/Statusword");
  // Counter and set accumulate over calls. A second pass needs both reset, otherwise URIs entered
  // by the first pass could count as already used.
  counter = 0;
  uris.clear();
  EXPECT_EQ(mapping(a).checkInputMappingItems(&a, counter, uris), APR_OK);
  // The counter goes up by one per configured entry, optional ones included: statusword and
  // position.
  EXPECT_EQ(counter, 2u);
  EXPECT_EQ(a.setDeviceName(""), APR_OK);
  mapping(a).configureInputValue(IN_STATUSWORD, "Elsewhere/Statusword");
  counter = 0;
  uris.clear();
  EXPECT_EQ(mapping(a).checkInputMappingItems(&a, counter, uris), APR_OK) << "no device name: nothing compared";
}

TEST_F(MappingTest, ResolutionAgainstTheMemoryMap) {
  // Each variable has a name, a bit offset and a bit size. "A/wide" is one bit wider than the
  // 32-bit position field it is mapped to below.
  MapBuilder map({{"A/sw", 8, 16}, {"A/pos", 24, 32}, {"A/vel", 56, 32}, {"A/dc", 88, 32}, {"A/wide", 120, 33}});
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, const char*>> inputs;
    // 0 switches the bounds check off: "A/dc" ends at bit 120, yet it is found in the first case.
    uint32_t memoryBytes;
    AxisProfileResult expected;
    // Entries that remain in the resolved list, also after an error. A failed call can therefore
    // leave a partly filled list behind.
    size_t entries;
  };
  // An optional value may be absent, but one that is present and does not fit is an error. In the
  // last case "A/dc" covers bits 88 to 119 and needs 15 bytes. With 14 bytes (112 bits) it is
  // refused, while "A/sw" at bits 8 to 23 stays resolved.
  const Case cases[] = {
      {"all found", {{IN_STATUSWORD, "A/sw"}, {IN_VELOCITY, "A/vel"}, {IN_DIAGCODE, "A/dc"}}, 0, APR_OK, 3},
      {"optional missing is left out", {{IN_STATUSWORD, "A/sw"}, {IN_SWITCH_REF, "A/none"}}, 0, APR_OK, 1},
      {"required missing", {{IN_STATUSWORD, "A/none"}}, 0, APR_RT_VAR_NOT_FOUND, 0},
      {"empty uri of the required value", {{IN_STATUSWORD, ""}}, 0, APR_RT_VAR_NOT_FOUND, 0},
      {"wider than its field", {{IN_STATUSWORD, "A/sw"}, {IN_POSITION, "A/wide"}}, 0, APR_RT_VAR_NOT_FOUND, 1},
      {"outside the memory", {{IN_STATUSWORD, "A/sw"}, {IN_DIAGCODE, "A/dc"}}, 14, APR_RT_VAR_NOT_FOUND, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanopenProfile p("P", NETWORK_ETHERCAT);
    for (const auto& [id, uri] : c.inputs) mapping(p).configureInputValue(static_cast<InputMappingValueID>(id), uri);
    EXPECT_EQ(mapping(p).initRealTimeMappingInput(map.map(), c.memoryBytes), c.expected);
    EXPECT_EQ(mapping(p).getInputRealtimeInfo().size(), c.entries);
  }
  // Four of the six cases fail and write one diagnosis apiece. Leaving out an optional value
  // writes none.
  EXPECT_EQ(diagnoses.log->count(0x0C580090), 4u);

  // Found velocity and diagcode sit in each other's flag places.
  mapping(a).configureInputValue(IN_STATUSWORD, "A/sw");
  mapping(a).configureInputValue(IN_VELOCITY, "A/vel");
  ASSERT_EQ(mapping(a).initRealTimeMappingInput(map.map()), APR_OK);
  // This is a reference into the handler, not a snapshot, so a later resolution would show through
  // it.
  const ProfileAssignedInfo& flags = mapping(a).getProfileAssignedInfo();
  EXPECT_TRUE(flags.flags[2]);
  EXPECT_FALSE(flags.flags[3]);
  EXPECT_EQ(mapping(a).getInputRealtimeInfo()[1].bitOffset, 56u);

  // A null map leaves the last lists in place; clearing the configuration does too.
  EXPECT_EQ(mapping(a).initRealTimeMappingInput(nullptr), APR_NULL_POINTER);
  EXPECT_EQ(mapping(a).initRealTimeMappingOutput(nullptr), APR_NULL_POINTER);
  // The two null calls above leave this code in the log once between them.
  EXPECT_EQ(diagnoses.log->count(0x0C580091), 1u);
  mapping(a).clearInputConfiguration();
  EXPECT_TRUE(mapping(a).getConfiguredInputs().empty());
  EXPECT_EQ(mapping(a).getInputRealtimeInfo().size(), 2u);
}

// The flags describe the last resolved mapping, not the configuration. If they were only ever set
// and not reset, the target position dropped in the second round would still look assigned.
TEST_F(MappingTest, OutputFlagsAreRecomputedWithEveryAppliedMapping) {
  MapBuilder map({{"A/cw", 0, 16}, {"A/tp", 16, 32}, {"A/op", 48, 8}});
  mapping(a).configureOutputValue(OUT_CONTROLWORD, "A/cw");
  mapping(a).configureOutputValue(OUT_POSITION, "A/tp");
  ASSERT_EQ(mapping(a).initRealTimeMappingOutput(map.map()), APR_OK);
  EXPECT_TRUE(mapping(a).getProfileAssignedInfo().output(OUT_POSITION));
  mapping(a).clearOutputConfiguration();
  mapping(a).configureOutputValue(OUT_CONTROLWORD, "A/cw");
  mapping(a).configureOutputValue(OUT_OPMODE, "A/op");
  ASSERT_EQ(mapping(a).initRealTimeMappingOutput(map.map()), APR_OK);
  EXPECT_FALSE(mapping(a).getProfileAssignedInfo().output(OUT_POSITION));
  // Input and output flags share one array. outputIndex gives the place of an output value in it,
  // and a raw output ID must not be used as the index.
  EXPECT_TRUE(mapping(a).getProfileAssignedInfo().flags[ProfileAssignedInfo::outputIndex(OUT_OPMODE)]);
}

TEST_F(MappingTest, MemoryMapWithoutVariablesOrNamesMatchesNothing) {
  flatbuffers::FlatBufferBuilder builder;
  // No fields are passed, so the variables vector is absent (a null pointer), which is not the
  // same as an empty vector. The resolver has to cope with both.
  builder.Finish(comm::datalayer::CreateMemoryMap(builder));
  // The map pointer refers to memory inside the builder, which must therefore live until the last
  // resolution.
  const auto* empty = flatbuffers::GetRoot<comm::datalayer::MemoryMap>(builder.GetBufferPointer());
  mapping(a).configureInputValue(IN_SWITCH_REF, "A/ref");
  // The reference switch is optional, so finding nothing is still a success. With the mandatory
  // statusword added, the same empty map becomes an error.
  EXPECT_EQ(mapping(a).initRealTimeMappingInput(empty), APR_OK);
  mapping(a).configureInputValue(IN_STATUSWORD, "A/sw");
  EXPECT_EQ(mapping(a).initRealTimeMappingInput(empty), APR_RT_VAR_NOT_FOUND);
}

}  // namespace
}  // namespace axprof_test
