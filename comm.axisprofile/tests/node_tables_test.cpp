// The table readers and writers of the mapping and scaling nodes, which the
// profile configuration node uses too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/node_profiles.h"

namespace comm::axisprofile::provider {
namespace {

namespace fb = comm::axisprofile::fbtypes;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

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
  EXPECT_FALSE(flatbuffers::IsFieldPresent(table->entries()->Get(0), fb::mappingEntry::VT_MAPPINGTYPE));
  EXPECT_TRUE(table->entries()->Get(1)->mandatory());
  EXPECT_EQ(table->entries()->Get(2)->mappingType(), fb::variableType_VELOCITY);

  flatbuffers::FlatBufferBuilder empty;
  empty.Finish(NodeProfilesOutputMapping::generateFlatbufferData(empty, {}));
  const auto* none = flatbuffers::GetRoot<fb::valueMapping>(empty.GetBufferPointer());
  ASSERT_NE(none->entries(), nullptr);
  EXPECT_EQ(none->entries()->size(), 0u);
}

TEST(NodeTablesTest, MappingReaderTakesWhatItFindsAndRefusesNoEntries) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<fb::mappingEntry>> entries;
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
  EXPECT_EQ(list[1].group, MappingGroup(3));
  EXPECT_TRUE(list[1].required);
  EXPECT_EQ(list[2].group, GROUP_BASE);
  EXPECT_FALSE(list[2].required);

  flatbuffers::FlatBufferBuilder bare;
  bare.Finish(fb::CreatevalueMapping(bare));
  std::vector<OutputMappingEntry> kept(1);
  EXPECT_EQ(NodeProfilesOutputMapping::extractFlatbufferData(
                flatbuffers::GetRoot<fb::valueMapping>(bare.GetBufferPointer()), kept),
            APR_DL_WRONG_TYPE);
  EXPECT_EQ(kept.size(), 1u);
}

Variant scalingValue(bool withResolution, uint32_t resolution, bool nestedStrategy) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::profileScalingStrategy> strategy;
  if (nestedStrategy) {
    strategy = NodeProfilesScalingStrategy::generateFlatbufferData(builder, STRATEGY_NONE);
  } else {
    builder.ForceDefaults(false);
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
  if (withResolution) t.add_resolution(resolution);
  builder.Finish(t.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

TEST(NodeTablesTest, ScalingTableReaderTakesZeroesTheValueReaderRefusesZeroResolution) {
  const Variant zero = scalingValue(true, 0, false);
  AxisProfileScalingStrategyCfg record;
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
  const auto callback = [&](DlResult result, const Variant*) { answers.push_back(result); };
  AxisProfileScalingStrategyCfg fromValue;
  EXPECT_EQ(NodeProfilesScalingStrategyCfg::extractFlatbufferData(&zero, fromValue, callback), APR_INVALID_ARGUMENT);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], comm::datalayer::DL_INVALID_VALUE);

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

}  // namespace
}  // namespace comm::axisprofile::provider
