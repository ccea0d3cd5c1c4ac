// Permission tables, the name rule, the element managers and the instance
// configuration: state checks, whole records, limits and validation.

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <functional>
#include <limits>
#include <unordered_map>
#include <thread>

#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_config.h"
#include "support/osci_test_support.h"

namespace {

using namespace comm::osci;
using namespace osci_test;

TEST(Permissions, Tables) {
  OsciCfgCmdCheck cmd;
  EXPECT_TRUE(cmd.isCmdAllowed(OSCI_CMD_START, OSCI_STATE_COMPLETE));
  EXPECT_FALSE(cmd.isCmdAllowed(OSCI_CMD_START, OSCI_STATE_WAIT_TRIGGER));
  EXPECT_FALSE(cmd.isCmdAllowed(OSCI_CMD_STOP, OSCI_STATE_UPLOADING));
  // Adding a pair that is already there is an error, and so is removing one that is absent. A
  // command without a row, such as DISABLE, cannot gain a state this way and has its own code.
  EXPECT_EQ(cmd.addCmdAllowed(OSCI_CMD_TRIGGER, OSCI_STATE_WAIT_TRIGGER), ERR_CMD_STATE_PRESENT);
  EXPECT_EQ(cmd.addCmdAllowed(OSCI_CMD_DISABLE, OSCI_STATE_CONFIGURED), ERR_CMD_NO_ROW);
  EXPECT_EQ(cmd.rmCmdAllowed(OSCI_CMD_TRIGGER, OSCI_STATE_TRIGGERED), ERR_CMD_STATE_ABSENT);
  EXPECT_EQ(cmd.rmCmdAllowed(OSCI_CMD_STOP, OSCI_STATE_WAIT_TRIGGER), OSCI_OK);
  std::vector<OsciStateEnum> states;
  ASSERT_EQ(cmd.getCmdAllowed(OSCI_CMD_STOP, states), OSCI_OK);
  // Stop was allowed in four states; with WAIT_TRIGGER removed above, these three remain, and the
  // comparison also fixes their order.
  EXPECT_EQ(states, (std::vector<OsciStateEnum>{OSCI_STATE_STARTING, OSCI_STATE_TRIGGERED, OSCI_STATE_CONTINUOUS}));
  OsciCfgOpCheck op;
  for (int s = 0; s <= 8; ++s) {
    const auto state = static_cast<OsciStateEnum>(s);
    EXPECT_TRUE(op.isOpAllowed(OSCI_OP_READ, state));
    // Write, delete and create share one set of states, 0, 1 and 5, while read passes in the whole
    // range from 0 to 8.
    const bool open = s == 0 || s == 1 || s == 5;
    EXPECT_EQ(op.isOpAllowed(OSCI_OP_WRITE, state), open) << s;
    EXPECT_EQ(op.isOpAllowed(OSCI_OP_DELETE, state), open) << s;
    EXPECT_EQ(op.isOpAllowed(OSCI_OP_CREATE, state), open) << s;
  }
  EXPECT_EQ(op.rmOpAllowed(OSCI_OP_WRITE, OSCI_STATE_TRIGGERED), OSCI_OK);
  // The vector goes in with one entry: an operation without a row returns an error and leaves the
  // caller's vector as it was.
  states = {OSCI_STATE_RESERVED};
  EXPECT_EQ(op.getOpAllowed(static_cast<OsciOpTypeEnum>(9), states), ERR_OP_NO_ROW);
  EXPECT_EQ(states.size(), 1u);
}

// The length limit is 20 bytes, not 20 characters: ten two-byte letters make 20 bytes and pass,
// eleven make 22 and fail, although 11 characters would be few enough. A name starts with an ASCII
// letter or a multi-byte character; digits, '-' and '_' may follow, while a space or a dot is
// refused.
TEST(Names, ObjectNameRule) {
  const std::string twoByte = "\xC3\xA4";
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"", false},
      {std::string(20, 'a'), true},
      {std::string(21, 'a'), false},
      {"a", true},
      {"1abc", false},
      {"-abc", false},
      {"_abc", false},
      {"a1-_Z", true},
      {"a b", false},
      {"a.b", false},
      {twoByte + "x", true},
      {"\x80x", false},
      // A lead byte without its continuation is no UTF-8: such a name
      // would become a folder and a saved text that no save can write.
      {"\xC3x", false},
      {"a\xE2\x82", false},
      {[&] { std::string s; for (int i = 0; i < 10; ++i) s += twoByte; return s; }(), true},
      {[&] { std::string s; for (int i = 0; i < 11; ++i) s += twoByte; return s; }(), false},
  };
  for (auto c : cases) EXPECT_EQ(OsciCfgNameCheck::isObjNameValid(c.name), c.valid) << c.name;
}

class ConfigTest : public ::testing::Test {
 protected:
  // Without an entity record the channels manager answers ERR_OSCI_NULLPTR to a create, so the
  // record is handed over before each test.
  void SetUp() override { cfg->setEntityInfoIf(entity); }
  fbtypes::osciChannelFb channel(const std::string& name, const std::string& source = "rt/a#v") {
    fbtypes::osciChannelFb record;
    record.name = name;
    record.source = source;
    return record;
  }
  DiagnosisCapture diag;
  // The test keeps its own references to the state machine and the pool that cfg works with, so it
  // can force a state from outside. Both stand above cfg because members are initialised in
  // declaration order and cfg's initialiser uses them.
  std::shared_ptr<OsciStateMachine> state = std::make_shared<OsciStateMachine>();
  std::shared_ptr<OsciChannelPool> pool = std::make_shared<OsciChannelPool>(nullptr);
  std::shared_ptr<OsciConfig> cfg = std::make_shared<OsciConfig>("inst", state, pool);
  std::shared_ptr<OsciEntityInfo> entity = std::make_shared<OsciEntityInfo>();
};

// The first channel created with a record moves the state to CONFIGURED, and deleting the last one
// moves it back to UNCONFIGURED. Deletions in between leave it alone.
TEST_F(ConfigTest, ChannelsMoveTheState) {
  EXPECT_FALSE(cfg->isConfigValid());  // a new configuration has no channel
  auto a = channel("a");
  auto b = channel("b");
  ASSERT_EQ(cfg->createChannel("a", a), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_CONFIGURED);
  EXPECT_EQ(cfg->createChannel("a", a), ERR_CHANNEL_EXISTS);
  ASSERT_EQ(cfg->createChannel("b", b), OSCI_OK);
  // A name with a dot passes when it comes with a record, while the name-only form applies the
  // name rule and refuses the dot.
  auto dotted = channel("x.y", "devices/drives/d1/S-0-0051");
  EXPECT_EQ(cfg->createChannel("x.y", dotted), OSCI_OK);
  EXPECT_EQ(cfg->createChannel(std::string("x.z")), ERR_CHANNEL_NAME_INVALID);
  EXPECT_EQ(cfg->deleteChannel("x.y"), OSCI_OK);
  EXPECT_EQ(cfg->deleteChannel("a"), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_CONFIGURED);
  EXPECT_EQ(cfg->deleteChannel("b"), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_UNCONFIGURED);
  EXPECT_EQ(cfg->deleteChannel("b"), ERR_CHANNEL_NONE_EXIST);
  ASSERT_EQ(cfg->createChannel("a", a), OSCI_OK);
  // setOPstate puts the machine straight into a state, without a recording. The configuration and
  // its channels manager give different codes for the same refusal, so a caller must know which of
  // the two it asked.
  state->setOPstate(OSCI_STATE_WAIT_TRIGGER);
  EXPECT_EQ(cfg->deleteAllChannels(), ERR_CONFIG_ACCESS_REFUSED);
  std::shared_ptr<IOsciChannelsMng> channels;
  cfg->getChannelsMng(channels);
  EXPECT_EQ(channels->deleteAllChannels(), ERR_CHANNEL_OP_REFUSED);
  EXPECT_EQ(channels->getChannels().size(), 1u);
  state->setOPstate(OSCI_STATE_COMPLETE);
  EXPECT_EQ(cfg->deleteAllChannels(), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_UNCONFIGURED);
}

// The channels manager alone: how each operation moves the state, and the
// names the reads give.
TEST(ChannelsManager, StateMovesAndNames) {
  auto state = std::make_shared<OsciStateMachine>();
  OsciChannelsMng channels(state, std::make_shared<OsciChannelPool>(nullptr));
  std::string plain = "plain";
  EXPECT_EQ(channels.createChannel(plain), ERR_OSCI_NULLPTR);  // no entity record yet
  channels.setEntityInfoIf(std::make_shared<OsciEntityInfo>());
  // The manager's own check takes an empty name, which OsciCfgNameCheck refuses. Callers that need
  // a non-empty name must check for it themselves.
  EXPECT_TRUE(channels.isChannelNameValid(""));

  ASSERT_EQ(channels.createChannel(plain), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_UNCONFIGURED) << "the name-only form leaves the state";

  // The record's name and the key it is filed under differ here: getChannelProp answers with the
  // key, getChannels with the record's own name. A name from getChannels can serve as a key again
  // just when the two agree.
  fbtypes::osciChannelFb record;
  record.name = "own";
  record.source = "rt/a#v";
  ASSERT_EQ(channels.createChannel("filed", record), OSCI_OK);
  EXPECT_EQ(state->getOPstate(), OSCI_STATE_CONFIGURED);
  fbtypes::osciChannelFb read;
  ASSERT_EQ(channels.getChannelProp("filed", read), OSCI_OK);
  EXPECT_EQ(read.name, "filed");
  const auto names = channels.getChannels();
  EXPECT_NE(std::find(names.begin(), names.end(), "own"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "filed"), names.end());

  struct Case {
    OsciStateEnum before;
    OsciResult result;
    OsciStateEnum after;
  };
  // An accepted write ends in CONFIGURED from each of the three open states, so changing a channel
  // after a completed recording leaves COMPLETE. A refused write leaves the state as it was.
  const Case writes[] = {
      {OSCI_STATE_COMPLETE, OSCI_OK, OSCI_STATE_CONFIGURED},
      {OSCI_STATE_CONFIGURED, OSCI_OK, OSCI_STATE_CONFIGURED},
      {OSCI_STATE_UNCONFIGURED, OSCI_OK, OSCI_STATE_CONFIGURED},
      {OSCI_STATE_WAIT_TRIGGER, ERR_CHANNEL_OP_REFUSED, OSCI_STATE_WAIT_TRIGGER},
  };
  for (const auto& c : writes) {
    state->setOPstate(c.before);
    record.unit = "K";
    EXPECT_EQ(channels.setChannelProps("filed", record), c.result) << c.before;
    EXPECT_EQ(state->getOPstate(), c.after) << c.before;
  }
  state->setOPstate(OSCI_STATE_CONFIGURED);
  // The state is open here, so the refusal comes from the missing name. setChannelProps changes
  // existing channels and creates none.
  EXPECT_EQ(channels.setChannelProps("nobody", record), ERR_CHANNEL_NONE_EXIST);
  EXPECT_EQ(channels.getChannelProp("nobody", read), ERR_CHANNEL_NONE_EXIST);
}

// Each refusal of the channels manager sends its own diagnosis, with the
// entity text or "Oscilloscope" when it has none, and keeps the map.
TEST(ChannelsManager, RefusalsSendTheirDiagnoses) {
  DiagnosisCapture diag;
  auto state = std::make_shared<OsciStateMachine>();
  OsciChannelsMng channels(state, std::make_shared<OsciChannelPool>(nullptr));
  auto entity = std::make_shared<OsciEntityInfo>();
  channels.setEntityInfoIf(entity);
  // The record has no name of its own and is filed under 'a'. getChannels lists the record's name,
  // so the unchanged map shows up below as one empty entry.
  fbtypes::osciChannelFb record;
  record.source = "rt/a#v";
  ASSERT_EQ(channels.createChannel("a", record), OSCI_OK);
  std::string dotted = "x.y";
  struct Case {
    const char* what;
    OsciStateEnum state;
    std::function<OsciResult()> call;
    OsciResult result;
    uint32_t main;
    uint32_t detail;
    const char* text;
  };
  const Case cases[] = {
      {"create refused", OSCI_STATE_WAIT_TRIGGER, [&] { return channels.createChannel("b", record); },
       ERR_CHANNEL_OP_REFUSED, 0x100F0006, 0x0C310704, "Can not creat channel in current state"},
      {"name-only create refused", OSCI_STATE_TRIGGERED, [&] { return channels.createChannel(dotted); },
       ERR_CHANNEL_OP_REFUSED, 0x100F0006, 0x0C310704, "Can not creat channel in current state"},
      {"bad name", OSCI_STATE_CONFIGURED, [&] { return channels.createChannel(dotted); }, ERR_CHANNEL_NAME_INVALID,
       0x100F0006, 0x0C310702, "Channel name is 'x.y'"},
      {"name exists", OSCI_STATE_CONFIGURED, [&] { return channels.createChannel("a", record); }, ERR_CHANNEL_EXISTS,
       0x100F0006, 0x0C310703, "Channel name is 'a'"},
      {"delete refused", OSCI_STATE_STARTING, [&] { return channels.deleteChannel("a"); }, ERR_CHANNEL_OP_REFUSED,
       0x100F0011, 0x0C310711, "Can not delete channel in current state"},
      {"delete of an absent name", OSCI_STATE_CONFIGURED, [&] { return channels.deleteChannel("none"); },
       ERR_CHANNEL_NONE_EXIST, 0x100F0011, 0x0C310712, "Channel name is 'none'"},
      {"delete all refused", OSCI_STATE_CONTINUOUS, [&] { return channels.deleteAllChannels(); },
       ERR_CHANNEL_OP_REFUSED, 0x100F0011, 0x0C310711, "Can not delete all channels in current state"},
  };
  for (const std::string text : {"", "oscilloscope/instances/s/cfg/channels"}) {
    entity->setEntityInfo(text);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The log is emptied and the state set for each case, since the cases share one manager.
      // Exactly one diagnosis may follow.
      diag.log().clear();
      state->setOPstate(c.state);
      EXPECT_EQ(c.call(), c.result);
      EXPECT_EQ(state->getOPstate(), c.state);
      EXPECT_EQ(channels.getChannels(), std::vector<std::string>{""});
      const auto sent = diag.log().sent();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].mainCode, c.main);
      EXPECT_EQ(sent[0].detailCode, c.detail);
      EXPECT_EQ(sent[0].text, c.text);
      EXPECT_EQ(sent[0].entity, text.empty() ? "Oscilloscope" : text);
    }
  }
  // A refused write is traced only.
  diag.log().clear();
  state->setOPstate(OSCI_STATE_WAIT_TRIGGER);
  EXPECT_EQ(channels.setChannelProps("a", record), ERR_CHANNEL_OP_REFUSED);
  state->setOPstate(OSCI_STATE_CONFIGURED);
  EXPECT_EQ(channels.setChannelProps("none", record), ERR_CHANNEL_NONE_EXIST);
  EXPECT_TRUE(diag.log().sent().empty());
}

TEST_F(ConfigTest, ChannelCountAndTimeLimits) {
  fbtypes::osciBufferFb buffer;
  buffer.bufferType = REPEAT;
  ASSERT_EQ(cfg->setBuffCfgProp(buffer), OSCI_OK);
  // Creation does not count channels: nine go in, and the limit of 8 shows up in isConfigValid. It
  // depends on the buffer type, as the same nine pass with BULK_READ.
  for (int i = 0; i < 9; ++i) {
    auto record = channel("c" + std::to_string(i), "rt/a#v" + std::to_string(i));
    ASSERT_EQ(cfg->createChannel(record.name, record), OSCI_OK);
  }
  EXPECT_FALSE(cfg->isConfigValid());
  ASSERT_NE(diag.log().find(0x0C310701), nullptr);
  EXPECT_EQ(diag.log().find(0x0C310701)->text, "The maximum number of channels is: 8, current number is: 9");
  buffer.bufferType = BULK_READ;
  ASSERT_EQ(cfg->setBuffCfgProp(buffer), OSCI_OK);
  EXPECT_TRUE(cfg->isConfigValid());
  // Without a callable factory the smallest interval is 2 ms.
  ConfigLimitation limits;
  ASSERT_EQ(cfg->getCfgLimitation(limits), OSCI_OK);
  // Times count units of 100 ns: 20000 of them are 2000 μs, or 2 ms. The limit itself is allowed
  // and one unit less is refused.
  EXPECT_EQ(limits.minRecordingInterval, 20000u);
  buffer.recordingInterval.value = 19999;
  EXPECT_EQ(cfg->setBuffCfgProp(buffer), ERR_RECORDING_INTERVAL_INVALID);
  // The record still carries the bad interval of 19999, yet the answer is the time error, so the
  // recording time is checked first.
  buffer.recordingTime.value = limits.maxRecordingTime + 1;
  EXPECT_EQ(cfg->setBuffCfgProp(buffer), ERR_RECORDING_TIME_INVALID);
  fbtypes::osciBufferFb current;
  cfg->getBuffCfgProp(current);
  EXPECT_EQ(current.recordingTime.value, 100000000u);
}

// A controller signal takes plain decimals. A drive signal also takes hexadecimal and binary text:
// hexadecimal needs a lower-case 'x' but digits in either case, and binary comes in four or eight
// groups of four separated by dots, so three groups fail. In decimals, negative zero, leading
// zeros, a plus sign and a bare point at either end are refused for both.
TEST_F(ConfigTest, TriggerLevelsAndSources) {
  struct Case {
    std::string level;
    bool core;
    bool drive;
  } cases[] = {
      {"0", true, true},          {"-1", true, true},   {"12.50", true, true}, {"-0", false, false},
      {"-0.000", false, false},   {"01", false, false}, {"+1", false, false},  {"1.", false, false},
      {".5", false, false},       {"0x1F", false, true}, {"0x1f", false, true}, {"0X1F", false, false},
      {"0000.0000.0000.0001", false, true}, {"0000.0000.0001", false, false},
      {"0000.0000.0000.0000.0000.0000.0000.1111", false, true}, {"0000.0000.0000.0002", false, false},
      {"0000.0000.0000.00001", false, false}, {"-0.5", true, true}, {"0x", false, false}, {"0xG", false, false},
      // Long texts from a client are judged, not a stack overflow.
      {"1" + std::string(1000000, '2'), true, true}, {"0x" + std::string(1000000, 'a'), false, true},
      {std::string(1000000, '0'), false, false},
  };
  for (const auto& c : cases) {
    // cfg has not been told a signal kind, so the controller rules apply, given in the core
    // column.
    EXPECT_EQ(cfg->isTrigLevelValid(c.level) == OSCI_OK, c.core) << c.level;
  }
  EXPECT_EQ(cfg->isTrigLevelValid(""), ERR_TRIGGER_LEVEL_EMPTY);
  // A channel may be created without a source, but it cannot serve as the trigger: the name exists
  // and is still answered with ERR_TRIGGER_NAME_INVALID.
  auto sourceless = channel("empty", "");
  ASSERT_EQ(cfg->createChannel("empty", sourceless), OSCI_OK);
  fbtypes::osciTriggerFb trigger;
  trigger.triggerType = TRIG_RISING_EDGE;
  trigger.triggerName = "empty";
  EXPECT_EQ(cfg->setTriggerProp(trigger), ERR_TRIGGER_NAME_INVALID);
  auto real = channel("sig");
  ASSERT_EQ(cfg->createChannel("sig", real), OSCI_OK);
  trigger.triggerName = "sig";
  // 0x10 is a valid drive level, but this configuration is a controller's, so it has the wrong
  // format here.
  trigger.triggerLevel = "0x10";
  EXPECT_EQ(cfg->setTriggerProp(trigger), ERR_TRIGGER_LEVEL_FORMAT);
  trigger.triggerLevel = "10";
  ASSERT_EQ(cfg->setTriggerProp(trigger), OSCI_OK);
  std::shared_ptr<IOsciTriggerCfg> stored;
  cfg->getTriggerIf(stored);
  // The record gave just the channel's name; the source was looked up from channel 'sig' when the
  // trigger was set.
  EXPECT_EQ(stored->getTrigSource(), "rt/a#v");
  // Signal kind only while unconfigured; then "Drive" takes every form.
  EXPECT_EQ(cfg->setSignalType("Drive"), ERR_CONFIG_ACCESS_REFUSED);
  // cfg already has channels, so its signal kind is fixed. A second configuration with its own
  // state machine is still UNCONFIGURED and can take the new kind; the pool is shared.
  auto fresh = std::make_shared<OsciConfig>("drive", std::make_shared<OsciStateMachine>(), pool);
  fresh->setEntityInfoIf(entity);
  ASSERT_EQ(fresh->setSignalType("Drive"), OSCI_OK);
  for (const auto& c : cases) EXPECT_EQ(fresh->isTrigLevelValid(c.level) == OSCI_OK, c.drive) << c.level;
  ConfigLimitation limits;
  ASSERT_EQ(fresh->getCfgLimitation(limits), OSCI_OK);
  EXPECT_EQ(limits.maxRecordingInterval, 80000000u);
}

// The limits of a drive and of the controller lie beyond what an int
// prints; the diagnosis gives them whole.
TEST_F(ConfigTest, TimeLimitDiagnosisGivesTheWholeValues) {
  auto a = channel("a");
  ASSERT_EQ(cfg->createChannel("a", a), OSCI_OK);
  fbtypes::osciBufferFb buffer;
  // 16000000000000 units of 100 ns are 1600000000000 μs. That is within the controller's limit but
  // above the drive's 65536000000 μs, so the same stored record turns invalid when the signal kind
  // changes.
  buffer.recordingTime.value = 16000000000000ULL;
  ASSERT_EQ(cfg->setBuffCfgProp(buffer), OSCI_OK);
  EXPECT_TRUE(cfg->isConfigValid());
  // The channel keeps the state at CONFIGURED, where setSignalType is refused, so the state is
  // forced back. setSignalType then accepts the change in spite of the stored time, and
  // isConfigValid finds the conflict.
  state->setOPstate(OSCI_STATE_UNCONFIGURED);
  ASSERT_EQ(cfg->setSignalType("Drive"), OSCI_OK);
  EXPECT_FALSE(cfg->isConfigValid());
  ASSERT_NE(diag.log().find(0x0C310300), nullptr);
  EXPECT_EQ(diag.log().find(0x0C310300)->text,
            "Invalid recording time, max value is: 65536000000 μs, min value is: 500 μs, current value is: "
            "1600000000000 μs");
}

// Only types above 6 fail the check; another type passes as no condition.
TEST_F(ConfigTest, ANegativeTriggerTypePassesTheValidityCheck) {
  auto a = channel("a");
  ASSERT_EQ(cfg->createChannel("a", a), OSCI_OK);
  fbtypes::osciTriggerFb trigger;
  trigger.triggerName = "a";
  trigger.triggerLevel = "1";
  // Channel and level are good throughout, so the type alone decides. setTriggerProp stores all
  // three types; the upper bound is applied in isConfigValid, where 6 passes and 7 fails.
  for (const int type : {-1, 6, 7}) {
    trigger.triggerType = static_cast<TriggerTypeEnum>(type);
    ASSERT_EQ(cfg->setTriggerProp(trigger), OSCI_OK) << type;
    EXPECT_EQ(cfg->isConfigValid(), type <= 6) << type;
  }
  // Only the types 1 to 6 need a trigger channel: a type below 0 passes also
  // with an empty name or one whose channel is gone.
  std::shared_ptr<IOsciTriggerCfg> held;
  // held is the configuration's own trigger, not a copy: what the setters below write into it is
  // what isConfigValid then judges.
  ASSERT_EQ(cfg->getTriggerIf(held), OSCI_OK);
  struct Case {
    int type;
    const char* name;
    bool valid;
  };
  const Case cases[] = {{-1, "", true}, {-1, "gone", true}, {0, "", true}, {1, "", false}, {1, "gone", false},
                        {6, "gone", false}, {1, "a", true}};
  for (const Case& c : cases) {
    held->setTrigType(static_cast<TriggerTypeEnum>(c.type));
    held->setTrigName(c.name);
    EXPECT_EQ(cfg->isConfigValid(), c.valid) << c.type << " " << c.name;
  }
}

// The views manager lists its view channels as its hash map walks them,
// not in the order they were created.
TEST_F(ConfigTest, ViewChannelsComeInTheMapsOrder) {
  const std::vector<std::string> created = {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8"};
  // A map with the same key type, filled with the same names in the same sequence, walks them in
  // the same order; the mapped type does not affect it. So the expected order comes from the
  // library in use and is not written down here.
  std::unordered_map<std::string, int> walk;
  for (const auto& name : created) {
    fbtypes::osciViewChnnFb view;
    view.source = name;
    ASSERT_EQ(cfg->createViewChannel(DEFAULT_DIAGRAM_NAME, view), OSCI_OK) << name;
    walk.emplace(name, 0);
  }
  std::vector<std::string> expected;
  for (const auto& entry : walk) expected.push_back(entry.first);
  // If the library happened to walk the names in creation order, the comparison below would prove
  // nothing, so the test stops here.
  ASSERT_NE(expected, created) << "the names must tell the two orders apart";
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  cfg->getDiagramsMng(diagrams);
  std::shared_ptr<IOsciDiagramCfg> diagram;
  ASSERT_EQ(diagrams->getDiagramIf(DEFAULT_DIAGRAM_NAME, diagram), OSCI_OK);
  std::shared_ptr<IOsciViewsMng> views;
  diagram->getDiagViewsMng(views);
  EXPECT_EQ(views->getViews(), expected);
  std::vector<fbtypes::osciViewChnnFb> props;
  views->getAllViewsProps(props);
  std::vector<std::string> sources;
  for (const auto& p : props) sources.push_back(p.source);
  EXPECT_EQ(sources, expected);
}

TEST_F(ConfigTest, WholeRecordRoundTripAndDiagrams) {
  fbtypes::osciConfigFb record;
  record.signalType = "Ordix CORE";
  record.buffer.bufferType = CONTINUE;
  record.channels = {channel("a"), channel("b", "node/x")};
  record.channels[1].channelType = CHANNEL_NRT;
  fbtypes::osciDiagramFb first;
  first.name = DEFAULT_DIAGRAM_NAME;
  fbtypes::osciViewChnnFb view;
  view.source = "a";
  view.color = "#00FF00";
  first.views.push_back(view);
  fbtypes::osciDiagramFb second;
  second.name = "second";
  record.diagrams = {first, second};
  ASSERT_EQ(cfg->setConfigProps(record), OSCI_OK);
  fbtypes::osciConfigFb back;
  ASSERT_EQ(cfg->getConfigProps(back), OSCI_OK);
  // The record was written without a name, and the configuration answers with the one given to its
  // constructor.
  EXPECT_EQ(back.name, "inst");
  ASSERT_EQ(back.channels.size(), 2u);
  // The channels come in the manager's map order, which carries no meaning.
  const auto b = std::find_if(back.channels.begin(), back.channels.end(),
                              [](const fbtypes::osciChannelFb& c) { return c.name == "b"; });
  ASSERT_NE(b, back.channels.end());
  EXPECT_EQ(b->channelType, CHANNEL_NRT);
  EXPECT_EQ(back.buffer.bufferType, CONTINUE);
  ASSERT_EQ(back.diagrams.size(), 2u);
  // So do the diagrams.
  const auto d0 = std::find_if(back.diagrams.begin(), back.diagrams.end(),
                               [](const fbtypes::osciDiagramFb& d) { return d.name == DEFAULT_DIAGRAM_NAME; });
  ASSERT_NE(d0, back.diagrams.end());
  EXPECT_EQ(d0->views.at(0).color, "#00FF00");
  // The record brought two diagrams, which is the maximum, so a third fails although its name is
  // valid.
  EXPECT_EQ(cfg->createDiagram("third"), ERR_OSCI_FAILED);
  // Deleting the default diagram reports failure and still empties its views, as the next check
  // shows. A caller cannot take the error to mean that nothing changed.
  EXPECT_EQ(cfg->deleteDiagram(DEFAULT_DIAGRAM_NAME), ERR_OSCI_FAILED);
  EXPECT_TRUE(cfg->getDiagramViews(DEFAULT_DIAGRAM_NAME).empty());
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  cfg->getDiagramsMng(diagrams);
  EXPECT_EQ(diagrams->deleteAllDiagrams(), OSCI_OK);
  EXPECT_EQ(diagrams->getDiagrams(), std::vector<std::string>{DEFAULT_DIAGRAM_NAME});
  fbtypes::osciViewChnnFb drive;
  drive.source = "S-0-0051.0";
  // With a record, the drive identifier with its dot is accepted as a view name. The name-only
  // form further down applies the name rule and refuses the dot.
  EXPECT_EQ(cfg->createViewChannel(DEFAULT_DIAGRAM_NAME, drive), OSCI_OK);
  std::shared_ptr<IOsciDiagramCfg> diagram;
  diagrams->getDiagramIf(DEFAULT_DIAGRAM_NAME, diagram);
  std::shared_ptr<IOsciViewsMng> views;
  diagram->getDiagViewsMng(views);
  EXPECT_EQ(views->createView(std::string("S-0-0051.1")), ERR_VIEW_NAME_INVALID);
  state->setOPstate(OSCI_STATE_WAIT_TRIGGER);
  std::string name = "S-0-0051.0";
  EXPECT_EQ(views->setViewProp(name, drive), ERR_CONFIG_ACCESS_REFUSED);
  // A refused whole record changes nothing.
  EXPECT_EQ(cfg->setConfigProps(record), ERR_CONFIG_ACCESS_REFUSED);
}

// The diagrams and views managers: each refusal's result, diagnosis and
// text, in the order the checks run, and what a refusal leaves.
TEST_F(ConfigTest, DiagramAndViewRefusals) {
  std::shared_ptr<IOsciDiagramsMng> diagrams;
  ASSERT_EQ(cfg->getDiagramsMng(diagrams), OSCI_OK);
  EXPECT_EQ(diagrams->getDiagrams(), std::vector<std::string>{DEFAULT_DIAGRAM_NAME});
  std::shared_ptr<IOsciDiagramCfg> d0;
  ASSERT_EQ(diagrams->getDiagramIf(DEFAULT_DIAGRAM_NAME, d0), OSCI_OK);
  std::shared_ptr<IOsciViewsMng> views;
  d0->getDiagViewsMng(views);
  ASSERT_TRUE(views);
  // Starts with one entry to show that getAllViewsProps replaces the content of the caller's
  // vector and does not append to it.
  std::vector<fbtypes::osciViewChnnFb> none{fbtypes::osciViewChnnFb{}};
  views->getAllViewsProps(none);
  EXPECT_TRUE(none.empty());
  fbtypes::osciDiagramFb empty;
  std::string d0Name = DEFAULT_DIAGRAM_NAME;
  ASSERT_EQ(diagrams->getDiagramProp(d0Name, empty), OSCI_OK);
  EXPECT_EQ(empty.name, DEFAULT_DIAGRAM_NAME);
  EXPECT_TRUE(empty.views.empty());
  fbtypes::osciViewChnnFb drive;
  drive.source = "S-0-0051.0";
  // This view stays in place for the table: the rows for an existing name and for refused property
  // writes need it, and the last row removes it.
  ASSERT_EQ(views->createView(drive), OSCI_OK);

  // The rows run in order and build on each other: the second creates 'second', which fills the
  // limit of two that later rows run into. With two present, '1x' fails on the name rule and
  // 'second' on the count, so the rule is checked first; 'third' in WAIT_TRIGGER fails on the
  // state, so the state also comes before the count.
  struct Case {
    OsciStateEnum state;
    std::function<OsciResult()> call;
    OsciResult result;
    uint32_t main, detail;  // 0: no diagnosis
    std::string text;
  } cases[] = {
      {OSCI_STATE_CONFIGURED, [&] { return diagrams->createDiagram("-abc"); }, ERR_DIAGRAM_NAME_INVALID, 0x100F0007,
       0x0C310802, "Diagram name -abc should be modified to following naming rules"},
      {OSCI_STATE_CONFIGURED, [&] { return diagrams->createDiagram("second"); }, OSCI_OK, 0, 0, ""},
      // Two exist: the count is checked before the name.
      {OSCI_STATE_CONFIGURED, [&] { return diagrams->createDiagram("second"); }, ERR_OSCI_FAILED, 0x100F0007,
       0x0C310804, "Only two diagrams are allowed to be created!!"},
      {OSCI_STATE_CONFIGURED, [&] { return diagrams->createDiagram("1x"); }, ERR_DIAGRAM_NAME_INVALID, 0x100F0007,
       0x0C310802, "Diagram name 1x should be modified to following naming rules"},
      {OSCI_STATE_WAIT_TRIGGER, [&] { return diagrams->createDiagram("third"); }, ERR_CONFIG_ACCESS_REFUSED,
       0x100F0007, 0x0C310801, "Can not create diagram in current state"},
      {OSCI_STATE_WAIT_TRIGGER, [&] { return diagrams->deleteDiagram("second"); }, ERR_CONFIG_ACCESS_REFUSED,
       0x100F000E, 0x0C310811, "Can not delete diagram in current state"},
      {OSCI_STATE_WAIT_TRIGGER, [&] { return diagrams->deleteAllDiagrams(); }, ERR_CONFIG_ACCESS_REFUSED, 0x100F000E,
       0x0C310811, "Can not delete all diagrams in current state"},
      {OSCI_STATE_COMPLETE, [&] { return diagrams->deleteDiagram("ghost"); }, ERR_DIAGRAM_NOT_EXIST, 0x100F000E,
       0x0C310812, "Diagram name is ghost"},
      {OSCI_STATE_WAIT_TRIGGER, [&] { return views->createView(std::string("v1")); }, ERR_CONFIG_ACCESS_REFUSED,
       0x100F0008, 0x0C310901, "Can not create view channel in current state"},
      {OSCI_STATE_CONFIGURED, [&] { return views->createView(std::string("S-0-0051.0")); }, ERR_VIEW_NAME_INVALID,
       0x100F0008, 0x0C310902, "View channel name is 'S-0-0051.0'"},
      {OSCI_STATE_CONFIGURED, [&] { return views->createView(drive); }, ERR_VIEW_EXISTS, 0x100F0008, 0x0C310903,
       "View channel name is 'S-0-0051.0'"},
      {OSCI_STATE_CONFIGURED, [&] { return views->deleteView("ghost"); }, ERR_VIEW_NOT_EXIST, 0x100F000F, 0x0C310912,
       "View channel name is 'ghost'"},
      {OSCI_STATE_WAIT_TRIGGER, [&] { return views->deleteAllViews(); }, ERR_CONFIG_ACCESS_REFUSED, 0x100F000F,
       0x0C310911, "Can not delete view channel in current state"},
      {OSCI_STATE_WAIT_TRIGGER,
       [&] {
         std::string name = "S-0-0051.0";
         return views->setViewProp(name, drive);
       },
       ERR_CONFIG_ACCESS_REFUSED, 0, 0, ""},
      {OSCI_STATE_COMPLETE,
       [&] {
         std::string name = "ghost";
         return views->setViewProp(name, drive);
       },
       ERR_VIEW_NOT_EXIST, 0, 0, ""},
      // The default diagram loses its views and stays.
      {OSCI_STATE_CONFIGURED, [&] { return diagrams->deleteDiagram(DEFAULT_DIAGRAM_NAME); }, ERR_OSCI_FAILED,
       0x100F000E, 0x0C310813, "The default diagram can not be deleted!"},
  };
  for (const auto& c : cases) {
    state->setOPstate(c.state);
    diag.log().clear();
    EXPECT_EQ(c.call(), c.result) << c.text;
    if (c.main == 0) {
      EXPECT_TRUE(diag.log().sent().empty()) << c.result;
      continue;
    }
    ASSERT_TRUE(diag.log().has(c.main, c.detail)) << c.text;
    EXPECT_EQ(diag.log().find(c.detail)->text, c.text);
  }
  EXPECT_TRUE(views->getViews().empty());
  EXPECT_EQ(diagrams->getDiagrams().size(), 2u);
  // In a completed recording a view's properties change, its source stays.
  state->setOPstate(OSCI_STATE_CONFIGURED);
  // The name is free again because the last row emptied the default diagram, so this create does
  // not meet ERR_VIEW_EXISTS.
  ASSERT_EQ(views->createView(drive), OSCI_OK);
  state->setOPstate(OSCI_STATE_COMPLETE);
  fbtypes::osciViewChnnFb changed;
  changed.source = "other";
  changed.color = "#123456";
  // Taken as the opposite of the stored value, so the check below cannot pass unless the write
  // took effect.
  changed.visible = !drive.visible;
  changed.connectionType = static_cast<ConnectionTypeEnum>(3);
  std::string name = "S-0-0051.0";
  ASSERT_EQ(views->setViewProp(name, changed), OSCI_OK);
  fbtypes::osciViewChnnFb read;
  ASSERT_EQ(views->getViewProp(name, read), OSCI_OK);
  EXPECT_EQ(read.source, name);
  EXPECT_EQ(read.color, "#123456");
  EXPECT_EQ(read.visible, changed.visible);
  EXPECT_EQ(read.connectionType, changed.connectionType);
  // Deleting all diagrams is allowed in COMPLETE. It removes 'second' and empties the default
  // diagram, which itself remains.
  EXPECT_EQ(diagrams->deleteAllDiagrams(), OSCI_OK);
  EXPECT_EQ(diagrams->getDiagrams(), std::vector<std::string>{DEFAULT_DIAGRAM_NAME});
  EXPECT_TRUE(views->getViews().empty());
}

TEST(Elements, SourcesAndTimes) {
  // An RT source is split at its first '#': mem/a#x#y gives the path mem/a and the name x#y.
  // Without a '#', both getters answer with the whole source. An NRT source is not split, so the
  // path is the whole text and the name is empty.
  OsciChannelCfg rt("c", "", "mem/a#x#y", "", CHANNEL_RT, "");
  EXPECT_EQ(rt.getChanRTDevPath(), "mem/a");
  EXPECT_EQ(rt.getChanRealName(), "x#y");
  OsciChannelCfg whole("c", "", "mem/a", "", CHANNEL_RT, "");
  EXPECT_EQ(whole.getChanRTDevPath(), "mem/a");
  EXPECT_EQ(whole.getChanRealName(), "mem/a");
  OsciChannelCfg nrt("c", "", "mem/a#x", "", CHANNEL_NRT, "");
  EXPECT_EQ(nrt.getChanRTDevPath(), "mem/a#x");
  EXPECT_EQ(nrt.getChanRealName(), "");
  OsciTriggerCfg trigger;
  // The check excludes 0 and 7 and nothing else in this range, so 8 passes although isConfigValid
  // refuses types above 6. It does not replace that check.
  for (int t = 0; t <= 8; ++t) {
    trigger.setTrigType(static_cast<TriggerTypeEnum>(t));
    EXPECT_EQ(trigger.isValidAutoTrigger(), t != 0 && t != 7) << t;
  }
  OsciSignalType kind;
  // Signal kinds are compared with their exact case: 'DRIVE' is not taken, and the kind keeps its
  // default.
  kind.setSignalType("DRIVE");
  EXPECT_EQ(kind.getSignalType(), "Ordix CORE");
  OsciStateMachine record;
  fbtypes::osciStateFsmFb props;
  // The old text goes in to show that the read overwrites the caller's record, also with an empty
  // description.
  props.diagnosis.dynamicDescription = "old";
  record.getStatMachineProp(props);
  EXPECT_EQ(props.opstate, OSCI_STATE_UNCONFIGURED);
  EXPECT_EQ(props.diagnosis.dynamicDescription, "");
}

// Both bounds are inclusive; a refused value keeps the stored one and its
// diagnosis gives the limits whole, also those beyond what an int prints.
TEST(Elements, BufferTimesAgainstTheirLimits) {
  DiagnosisCapture diag;
  OsciBufferCfg buffer;
  auto entity = std::make_shared<OsciEntityInfo>();
  entity->setEntityInfo("scope/a");
  fbtypes::osciTimeFb tooLong{1};
  EXPECT_EQ(buffer.setRecordingTime(tooLong), ERR_OSCI_NULLPTR) << "no entity information yet";
  buffer.setEntityInfoIf(entity);
  EXPECT_EQ(buffer.setRecordingTime(tooLong), ERR_RECORDING_TIME_INVALID) << "no limits handed over yet";
  // Drops the diagnosis of the refusal just above, so that the log holds just those of the table's
  // four refused values.
  diag.log().clear();
  ConfigLimitation limits;
  limits.maxRecordingTime = 16000000000000ULL;
  limits.minRecordingTime = 20000;
  limits.maxRecordingInterval = 80000000;
  limits.minRecordingInterval = 20000;
  buffer.setCfgLimitation(limits);
  struct Case {
    bool interval;
    uint64_t value;
    OsciResult result;
  } cases[] = {
      {false, 16000000000000ULL, OSCI_OK},           {false, 16000000000001ULL, ERR_RECORDING_TIME_INVALID},
      {false, 20000, OSCI_OK},                       {false, 19999, ERR_RECORDING_TIME_INVALID},
      {true, 80000000, OSCI_OK},                     {true, 80000001, ERR_RECORDING_INTERVAL_INVALID},
      {true, 20000, OSCI_OK},                        {true, 19999, ERR_RECORDING_INTERVAL_INVALID},
  };
  for (const auto& c : cases) {
    std::shared_ptr<IOsciTimeCfg> target;
    if (c.interval)
      buffer.getRecordingIntervalIf(target);
    else
      buffer.getRecordingTimeIf(target);
    // target is the element inside the buffer, so it is read before and after the call: an
    // accepted value must arrive there and a refused one must not.
    const uint64_t before = target->getTimeVal();
    const OsciResult result = c.interval ? buffer.setRecordingInterval({c.value}) : buffer.setRecordingTime({c.value});
    EXPECT_EQ(result, c.result) << c.value;
    EXPECT_EQ(target->getTimeVal(), c.result == OSCI_OK ? c.value : before) << c.value;
  }
  std::vector<std::string> texts;
  std::vector<std::string> entities;
  for (const auto& d : diag.log().sent()) {
    texts.push_back(d.text);
    entities.push_back(d.entity);
  }
  ASSERT_EQ(texts.size(), 4u);
  // The value is in units of 100 ns and the text in μs, by whole-number division: 16000000000001
  // becomes 1600000000000, so the refused value prints the same as the maximum.
  EXPECT_EQ(texts[0],
            "Invalid recording time, max value is: 1600000000000 μs, min value is: 2000 μs, current value is: "
            "1600000000000 μs");
  EXPECT_EQ(texts[2],
            "Invalid recording interval, max value is: 8000000 μs, min value is: 2000 μs, current value is: 8000000 μs");
  EXPECT_EQ(entities[0], "scope/a");

  // A valid time with an interval out of range: type and time stay set.
  fbtypes::osciBufferFb record;
  record.bufferType = REPEAT;
  record.recordingTime.value = 30000000;
  record.recordingInterval.value = 1;
  EXPECT_EQ(buffer.setBufferProps(record), ERR_RECORDING_INTERVAL_INVALID);
  fbtypes::osciBufferFb back;
  ASSERT_EQ(buffer.getBufferProps(back), OSCI_OK);
  EXPECT_EQ(back.bufferType, REPEAT);
  EXPECT_EQ(back.recordingTime.value, 30000000u);
  // 20000 is the last interval that was accepted from the table above; the refused 1 did not
  // replace it.
  EXPECT_EQ(back.recordingInterval.value, 20000u);
}

// The nodes replace a configuration's trigger and buffer on the provider's
// thread while the instance's worker validates the configuration and a
// command files channels for the pool: every read sees a whole element,
// and every filed channel is there afterwards.
TEST_F(ConfigTest, ElementsReplacedWhileAWorkerReadsThem) {
  auto a = channel("a");
  ASSERT_EQ(cfg->createChannel("a", a), OSCI_OK);
  std::atomic<bool> done{false};
  std::thread nodes([&] {
    for (int round = 0; round < 5000; ++round) {
      // New elements carry defaults that are valid, so isConfigValid holds whichever trigger and
      // buffer the worker meets, and the level reads '0' each time.
      ASSERT_EQ(cfg->setTriggerIf(std::make_shared<OsciTriggerCfg>()), OSCI_OK);
      ASSERT_EQ(cfg->setBuffCfgIf(std::make_shared<OsciBufferCfg>()), OSCI_OK);
    }
    done = true;
  });
  size_t round = 0;
  while (!done.load()) {
    EXPECT_TRUE(cfg->isConfigValid());
    std::shared_ptr<IOsciTriggerCfg> trigger;
    ASSERT_EQ(cfg->getTriggerIf(trigger), OSCI_OK);
    EXPECT_EQ(trigger->getTrigLevel(), "0");
    std::shared_ptr<IOsciChannelCfg> filed;
    // The names repeat after 64, so 200 rounds file 64 names and 10 rounds file 10, which is the
    // min() checked after the join. filed is an empty pointer here; the map counts its name all
    // the same.
    cfg->addChannsBuffMap("c" + std::to_string(round++ % 64), filed);
  }
  nodes.join();
  EXPECT_EQ(cfg->getChannsBuffMap().size(), std::min<size_t>(round, 64));
}

// The nodes write an instance's trigger on the provider's thread while the
// instance's periodic step reads it in a worker: each read sees one whole
// write, never a text changed under it.
TEST(Elements, ATriggerIsReadWholeWhileTheNodesWriteIt) {
  OsciTriggerCfg trigger;
  // The two records differ in each of the four fields, so a read that mixes two writes matches
  // neither of them.
  const fbtypes::osciTriggerFb shortOne{TRIG_RISING_EDGE, "a", "1", 10};
  const fbtypes::osciTriggerFb longOne{TRIG_FALLING_EDGE, std::string(200, 'b'), std::string(100, '9'), 20};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 20000; ++round) trigger.setTriggerProps(round % 2 ? shortOne : longOne);
    done = true;
  });
  size_t reads = 0;
  // At least one read, also when the writer is done first.
  do {
    fbtypes::osciTriggerFb seen;
    trigger.getTriggerProps(seen);
    const bool first = seen.triggerName == shortOne.triggerName && seen.triggerLevel == shortOne.triggerLevel &&
                       seen.triggerType == shortOne.triggerType && seen.preTrigger == shortOne.preTrigger;
    const bool second = seen.triggerName == longOne.triggerName && seen.triggerLevel == longOne.triggerLevel &&
                        seen.triggerType == longOne.triggerType && seen.preTrigger == longOne.preTrigger;
    // The reader may come before the first write and then sees a new trigger: no name and level
    // '0'.
    const bool initial = seen.triggerName.empty() && seen.triggerLevel == "0";
    EXPECT_TRUE(first || second || initial) << seen.triggerName.size() << " " << seen.triggerLevel.size();
    ++reads;
  } while (!done.load());
  writer.join();
  EXPECT_GT(reads, 0u);
}

// The drive command object sets an instance's diagnosis and the completion
// test its buffer level while the nodes read the whole state record: each
// read sees one whole diagnosis, never a text changed under it.
TEST(StateRecord, ReadWholeWhileItsDiagnosisIsSet) {
  OsciStateMachine record;
  fbtypes::osciDiagnosisFb shortOne{1, 2, "a"};
  fbtypes::osciDiagnosisFb longOne{3, 4, std::string(300, 'b')};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 20000; ++round) {
      // Diagnosis and level are written by two calls, so a read in between may pair a new text
      // with the level of the round before. That is why the two are checked separately below, each
      // against its own set of values.
      record.setDiagnosisProp(round % 2 ? shortOne : longOne);
      record.setBuffLevel(round % 2 ? 0.25f : 0.75f);
    }
    done = true;
  });
  size_t reads = 0;
  // At least one read, also when the writer is done first.
  do {
    fbtypes::osciStateFsmFb seen;
    record.getStatMachineProp(seen);
    const auto& d = seen.diagnosis;
    const bool whole = d.dynamicDescription.empty() || d.dynamicDescription == shortOne.dynamicDescription ||
                       d.dynamicDescription == longOne.dynamicDescription;
    EXPECT_TRUE(whole) << d.dynamicDescription.size();
    // 0, 0.25 and 0.75 have exact float representations, so comparing them with == is reliable
    // here. 0 is the level before the first write.
    EXPECT_TRUE(seen.bufferLevel == 0.0f || seen.bufferLevel == 0.25f || seen.bufferLevel == 0.75f);
    ++reads;
  } while (!done.load());
  writer.join();
  EXPECT_GT(reads, 0u);
}

}  // namespace
