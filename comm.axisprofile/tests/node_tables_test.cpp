// The table readers and writers of the mapping and scaling nodes, which the
// profile configuration node uses too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosis_generated.h"
#include "provider/node_base.h"
#include "provider/node_profiles.h"

namespace comm::axisprofile::provider {
namespace {

namespace fb = comm::axisprofile::fbtypes;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// The entries go in as velocity, diagcode, statusword and come out in alphabetical order of their
// ID text. The position in the written table therefore says nothing about the order in the list.
TEST(NodeTablesTest, MappingWriterSortsByIdTextAndLeavesDefaultsOut) {
  std::vector<InputMappingEntry> list(3);
  list[0].valueId = stringToInputMappingValueID("velocity");
  list[0].group = GROUP_VELOCITY;
  list[1].valueId = stringToInputMappingValueID("diagcode");
  list[1].uri = "D";
  list[1].group = GROUP_BASE;
  list[2].valueId = stringToInputMappingValueID("statusword");
  list[2].required = true;
  list[2].group = GROUP_BASE;
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(NodeProfilesInputMapping::generateFlatbufferData(builder, list));
  const auto* table = flatbuffers::GetRoot<fb::valueMapping>(builder.GetBufferPointer());
  ASSERT_NE(table->entries(), nullptr);
  ASSERT_EQ(table->entries()->size(), 3u);
  EXPECT_EQ(table->entries()->Get(0)->valueId()->str(), "diagcode");
  EXPECT_EQ(table->entries()->Get(1)->valueId()->str(), "statusword");
  EXPECT_EQ(table->entries()->Get(2)->valueId()->str(), "velocity");
  // GROUP_BASE corresponds to the schema default, and FlatBuffers does not store a field equal to
  // its default. Reading it back still gives the base group, as the reader test shows for
  // "position".
  EXPECT_FALSE(flatbuffers::IsFieldPresent(table->entries()->Get(0), fb::mappingEntry::VT_MAPPINGTYPE));
  EXPECT_TRUE(table->entries()->Get(1)->mandatory());
  EXPECT_EQ(table->entries()->Get(2)->mappingType(), fb::variableType_VELOCITY);

  // An empty list must produce an entries vector of length 0, not leave the vector out. The reader
  // refuses a table without the vector, so an empty mapping could otherwise not be read back.
  flatbuffers::FlatBufferBuilder empty;
  empty.Finish(NodeProfilesOutputMapping::generateFlatbufferData(empty, {}));
  const auto* none = flatbuffers::GetRoot<fb::valueMapping>(empty.GetBufferPointer());
  ASSERT_NE(none->entries(), nullptr);
  EXPECT_EQ(none->entries()->size(), 0u);
}

// The reader converts and does not judge: unknown IDs, absent URIs and unknown groups come through
// as neutral values. Of these, GROUP_UNKNOWN is what the mapping handler refuses when the list is
// configured.
TEST(NodeTablesTest, MappingReaderTakesWhatItFindsAndRefusesNoEntries) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<fb::mappingEntry>> entries;
  // An ID text with no match, no URI at all and an enum value outside the schema: they are read as
  // ID 0, an empty string and GROUP_UNKNOWN.
  entries.push_back(fb::CreatemappingEntry(builder, builder.CreateString("foo"), 0, static_cast<fb::variableType>(9)));
  entries.push_back(fb::CreatemappingEntry(builder, builder.CreateString("statusword"), builder.CreateString("S"),
                                           fb::variableType_PROBE, true));
  entries.push_back(fb::CreatemappingEntry(builder, builder.CreateString("position")));
  builder.Finish(fb::CreatevalueMapping(builder, builder.CreateVector(entries)));
  std::vector<InputMappingEntry> list;
  ASSERT_EQ(NodeProfilesInputMapping::extractFlatbufferData(
                flatbuffers::GetRoot<fb::valueMapping>(builder.GetBufferPointer()), list),
            APR_OK);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].valueId, 0u);
  EXPECT_EQ(list[0].uri, "");
  EXPECT_EQ(list[0].group, GROUP_UNKNOWN);
  EXPECT_EQ(list[1].valueId, stringToInputMappingValueID("statusword"));
  EXPECT_EQ(list[1].uri, "S");
  // The probe type of the schema arrives as group value 3.
  EXPECT_EQ(list[1].group, MappingGroup(3));
  EXPECT_TRUE(list[1].required);
  // This entry was written with nothing but its ID, so the group is the schema default (base) and
  // the value is not mandatory.
  EXPECT_EQ(list[2].group, GROUP_BASE);
  EXPECT_FALSE(list[2].required);

  flatbuffers::FlatBufferBuilder bare;
  bare.Finish(fb::CreatevalueMapping(bare));
  // The list holds one element beforehand, to show that a refused table leaves the caller's list
  // as it was.
  std::vector<OutputMappingEntry> kept(1);
  EXPECT_EQ(NodeProfilesOutputMapping::extractFlatbufferData(
                flatbuffers::GetRoot<fb::valueMapping>(bare.GetBufferPointer()), kept),
            APR_DL_WRONG_TYPE);
  EXPECT_EQ(kept.size(), 1u);
}

// Builds a scaling configuration as a client would send it. The parameters decide whether the
// resolution slot and the field inside the nested strategy table are present, because the readers
// distinguish an absent field from one that holds zero.
Variant scalingValue(bool withResolution, uint32_t resolution, bool nestedStrategy) {
  flatbuffers::FlatBufferBuilder builder;
  // Without this, FlatBuffers would drop a numerator or resolution of 0 as a default value, and
  // the readers could not tell it from a field that was never sent.
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::profileScalingStrategy> strategy;
  if (nestedStrategy) {
    strategy = NodeProfilesScalingStrategy::generateFlatbufferData(builder, STRATEGY_NONE);
  } else {
    builder.ForceDefaults(false);
    // A table with no field added: the strategy reference exists, but its slot inside is empty. It
    // has to be finished before the outer table is started, since FlatBuffers tables cannot be
    // built inside one another.
    fb::profileScalingStrategyBuilder t(builder);
    strategy = t.Finish();
    builder.ForceDefaults(true);
  }
  const auto type = NodeProfilesDeviceScalingType::generateFlatbufferData(builder, AxisProfileDeviceScalingType(2));
  fb::profileScalingCfgBuilder t(builder);
  t.add_scalingStrategy(strategy);
  t.add_deviceScaling(type);
  t.add_numerator(0);
  t.add_denominator(4);
  // If add is not called the slot stays absent, even with forced defaults. That is the "missing"
  // case, in contrast to a resolution sent as 0.
  if (withResolution) t.add_resolution(resolution);
  builder.Finish(t.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Two overloads with different strictness. The one taking the table accepts zeroes and needs the
// fields to be present. The one taking the Variant also refuses a zero resolution and answers the
// client itself.
TEST(NodeTablesTest, ScalingTableReaderTakesZeroesTheValueReaderRefusesZeroResolution) {
  const Variant zero = scalingValue(true, 0, false);
  AxisProfileScalingStrategyCfg record;
  // A preset that the message does not contain, so a strategy overwritten by a default would show.
  record.strategy = AxisProfileScalingStrategy(3);
  ASSERT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(
                flatbuffers::GetRoot<fb::profileScalingCfg>(zero.getData()), record),
            APR_OK);
  EXPECT_EQ(record.strategy, AxisProfileScalingStrategy(3));  // the nested table lacks its slot
  EXPECT_EQ(record.deviceScalingType, AxisProfileDeviceScalingType(2));
  EXPECT_EQ(record.numerator, 0u);
  EXPECT_EQ(record.denominator, 4u);
  EXPECT_EQ(record.encoderResolution, 0u);

  std::vector<DlResult> answers;
  // Collects the answers sent by the reader. On an error it answers exactly once, so its caller
  // must not answer again. On success it stays silent and leaves the answer to the caller.
  const auto callback = [&](DlResult result, const Variant*) { answers.push_back(result); };
  AxisProfileScalingStrategyCfg fromValue;
  EXPECT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(&zero, fromValue, callback), APR_INVALID_ARGUMENT);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], comm::datalayer::DL_INVALID_VALUE);

  // The nested strategy is complete here, so the absent resolution is the one thing that can cause
  // the refusal. Absent is a type mismatch, while zero was an invalid value.
  const Variant missing = scalingValue(false, 0, true);
  EXPECT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(
                flatbuffers::GetRoot<fb::profileScalingCfg>(missing.getData()), record),
            APR_DL_WRONG_TYPE);
  answers.clear();
  EXPECT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(&missing, fromValue, callback), APR_DL_WRONG_TYPE);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], comm::datalayer::DL_TYPE_MISMATCH);

  const Variant good = scalingValue(true, 8, true);
  answers.clear();
  EXPECT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(&good, fromValue, callback), APR_OK);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(fromValue.encoderResolution, 8u);
}

// The address, name and type rules every node applies.
TEST(ProviderHelperTest, ProfileNamesAndTypeAddressesFromNodeAddresses) {
  // In these addresses the name is the third path segment, up to the next slash or the end,
  // whatever the second segment is. An empty or absent third segment counts as not found.
  const struct {
    std::string address;
    bool found;
    std::string name;
  } names[] = {
      {"axisprofile/profiles/X1/cfg/device-name", true, "X1"},
      {"axisprofile/profiles/X1", true, "X1"},
      {"axisprofile/profiles/", false, ""},
      {"axisprofile/system/opstate/cmd", true, "opstate"},
      {"axisprofile/system/Q", true, "Q"},  // 20 characters: the 20th
      {"axisprofile/system", false, ""},
  };
  for (const auto& c : names) {
    // The old content must disappear in the failing cases too: the output is then empty, not left
    // unchanged.
    std::string out = "old";
    EXPECT_EQ(ProviderHelper::getProfileNameFromAddress(c.address, out), c.found) << c.address;
    EXPECT_EQ(out, c.name) << c.address;
  }
  const ResponseCallback none = [](DlResult, const Variant*) {};
  // The type address is the node address with the profile name segment taken out and "types/" put
  // in front. With an empty name nothing is taken out.
  const struct {
    std::string address, name, type;
  } types[] = {
      {"axisprofile/profiles/X1/cfg/device-name", "X1", "types/axisprofile/profiles/cfg/device-name"},
      {"axisprofile/profiles/X1", "X1", "types/axisprofile/profiles"},
      {"axisprofile/profiles", "", "types/axisprofile/profiles"},
  };
  for (const auto& c : types) {
    std::string out;
    EXPECT_TRUE(NodeBase::createTypeString(c.address, c.name, out, none));
    EXPECT_EQ(out, c.type) << c.address;
  }
  // Here the wildcard segment is what gets removed. An address without one gives an empty string.
  EXPECT_EQ(ProviderHelper::getTypeString("axisprofile/profiles/*/cfg"), "types/axisprofile/profiles/cfg");
  EXPECT_EQ(ProviderHelper::getTypeString("axisprofile/profiles"), "");
}

TEST(ProviderHelperTest, ProfileNameRulesInTheirOrder) {
  // 32 characters is the longest accepted name. The UTF-8 name is written as two literals because
  // the hex escape would otherwise swallow the following "1" as another digit.
  const struct {
    std::string name;
    std::string error;  // empty: accepted
  } cases[] = {
      {std::string(32, 'a'), ""},
      {"axe_\xc3\xbc" "1", ""},
      {"", "profile name should not empty"},
      {std::string(33, 'a'), "profile " + std::string(33, 'a') + ", name should less than 32characters"},
      {"1abc", "profile1abc, name should begins with alphabetic character or Unicode character"},
      {"a-b", "profile a-b, name should be alphanumerics or _"},
  };
  for (const auto& c : cases) {
    std::string error;
    // An empty expected text doubles as "accepted", so the return value and the error text are
    // checked from the same field. On success the error string stays empty.
    EXPECT_EQ(ProviderHelper::checkProfileName(c.name, error), c.error.empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ProviderHelperTest, ErrorAnswerTextStaysWithin255Characters) {
  // Text and suffix share the 255 characters, and the suffix is cut first. 250 characters leave
  // room for the 5 of " ,DLR"; 300 are themselves cut to 255; 3 leave room for the whole suffix.
  const struct {
    size_t length;
    std::string suffix;  // what is left of " ,DLResult: DL_INVALID_VALUE"
  } cases[] = {{300, ""}, {250, " ,DLR"}, {3, " ,DLResult: DL_INVALID_VALUE"}};
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    std::string answered;
    // Starts at 1 so that the 0 expected below can only come from the callback having run.
    uint32_t main = 1;
    ProviderHelper::sendDlErrorResponse(
        [&](DlResult result, const Variant* value) {
          EXPECT_EQ(result, comm::datalayer::DL_INVALID_VALUE);
          ASSERT_NE(value, nullptr);
          const auto* diagnosis = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value->getData());
          // 0 is the default of this field, so it has to be written explicitly to be present in
          // the buffer.
          EXPECT_TRUE(flatbuffers::IsFieldPresent(diagnosis, comm::datalayer::Diagnosis::VT_MAINDIAGNOSISCODE));
          main = diagnosis->mainDiagnosisCode();
          answered = diagnosis->dynamicDescription()->str();
        },
        comm::datalayer::DL_INVALID_VALUE, 0, 0x0C580000, "%s", text.c_str());
    // The results are read directly after the call, which requires that the callback runs before
    // sendDlErrorResponse returns.
    EXPECT_EQ(main, 0u);
    EXPECT_EQ(answered, text.substr(0, 255) + c.suffix) << c.length;
  }
}

}  // namespace
}  // namespace comm::axisprofile::provider
