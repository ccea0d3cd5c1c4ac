// The storage configuration: defaults, the state check on the first
// listed instance, texts that would split the export's request.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "comm/osci/osci_storage.h"
#include "controller_fixture.h"

namespace {

using namespace osci_test;

// Each test builds its own OsciStorage over the fixture's manager, so the instances a test creates
// through the fixture are the ones the storage's state check sees.
class StorageTest : public ControllerTest {
 protected:
  std::shared_ptr<OsciStorage> storage() { return std::make_shared<OsciStorage>(manager); }
  // Fills every field and varies the bucket alone, so reading the bucket back tells which of
  // several writes took effect.
  static fbtypes::osciInfluxDBFb settings(const std::string& bucket) {
    fbtypes::osciInfluxDBFb record;
    record.enable = true;
    record.ipAddress = "127.0.0.1";
    record.organization = "org";
    record.token = "secret";
    record.bucket = bucket;
    return record;
  }
};

TEST_F(StorageTest, DefaultsAndChangesWithoutInstances) {
  auto store = storage();
  fbtypes::osciStorageFb all;
  // Filled with values other than the defaults first, so the checks below prove that the read
  // overwrites the record and doesn't just leave it alone.
  all.localStatus = true;
  all.influxDB.bucket = "stale";
  ASSERT_EQ(store->getStorageProps(all), OSCI_OK);
  EXPECT_FALSE(all.localStatus);
  EXPECT_FALSE(all.influxDB.enable);
  EXPECT_TRUE(all.influxDB.ipAddress.empty() && all.influxDB.organization.empty() && all.influxDB.token.empty() &&
              all.influxDB.bucket.empty());
  // No instance is listed yet, so the state check has nothing to refuse on.
  EXPECT_EQ(store->setLocalStatus(true), OSCI_OK);
  auto record = settings("b1");
  EXPECT_EQ(store->setInfluxDBProp(record), OSCI_OK);
  fbtypes::osciInfluxDBFb read;
  ASSERT_EQ(store->getInfluxDBProp(read), OSCI_OK);
  EXPECT_EQ(read.bucket, "b1");
  EXPECT_EQ(read.token, "secret");
  bool local = false;
  ASSERT_EQ(store->getLocalStatus(local), OSCI_OK);
  EXPECT_TRUE(local);
}

TEST_F(StorageTest, RecordingFirstInstanceRefusesChangesButNotSetStorageProps) {
  auto store = storage();
  auto before = settings("old");
  ASSERT_EQ(store->setInfluxDBProp(before), OSCI_OK);
  auto instance = create("rec");
  auto record = config(CONTINUE, 1000 * MS, 2 * MS);
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  ASSERT_EQ(instance->cmdStart(), OSCI_OK);
  // The start may still be under way when the state is asked. Both states refuse changes, so the
  // test needn't wait for the second one.
  ASSERT_TRUE(state(instance) == OSCI_STATE_CONTINUOUS || state(instance) == OSCI_STATE_STARTING);
  auto after = settings("new");
  EXPECT_EQ(store->setInfluxDBProp(after), ERR_OSCI_FAILED);
  // A refused change also reports a diagnosis: the first number is the main code, the second the
  // detail code.
  EXPECT_TRUE(diag.log().has(0x100F000C, 0x0C310870));
  EXPECT_EQ(store->setLocalStatus(true), ERR_OSCI_FAILED);
  fbtypes::osciInfluxDBFb read;
  ASSERT_EQ(store->getInfluxDBProp(read), OSCI_OK);
  EXPECT_EQ(read.bucket, "old");
  fbtypes::osciStorageFb all;
  all.localStatus = true;
  all.influxDB = after;
  // This call doesn't ask for the instance state: it takes the same record that setInfluxDBProp
  // refused above, while the instance is still recording. It does still check the texts, as the
  // control character test shows.
  EXPECT_EQ(store->setStorageProps(all), OSCI_OK);
  ASSERT_EQ(store->getInfluxDBProp(read), OSCI_OK);
  EXPECT_EQ(read.bucket, "new");
  // Once the instances are stopped, the first one no longer blocks, and the same kind of change
  // goes through.
  manager->stopAllInstance();
  EXPECT_EQ(store->setLocalStatus(false), OSCI_OK);
}

// Control characters would change the export's request; bytes that are no
// UTF-8 could not be saved and would fail every later save.
TEST_F(StorageTest, ControlCharactersAreRefusedAndNothingChanges) {
  auto store = storage();
  auto good = settings("good");
  ASSERT_EQ(store->setInfluxDBProp(good), OSCI_OK);
  // Each text breaks a different rule: line breaks, a null byte inside the text, a byte UTF-8
  // doesn't use, a lead byte without its successor, an encoded surrogate and an overlong form. The
  // explicit length 3 keeps the null byte; without it the string would end after "a".
  for (std::string bad : {std::string("b\r\nHost: x"), std::string("b\n"), std::string("a\0b", 3),
                          std::string("b\xFF"), std::string("b\xC3"), std::string("\xED\xA0\x80"),
                          std::string("\xC0\xAF")}) {
    // The bad text goes in as the bucket, then as the token beside a good bucket, then through
    // setStorageProps, so neither field and neither way in can skip the check.
    auto record = settings(bad);
    EXPECT_EQ(store->setInfluxDBProp(record), ERR_FLATBUFFER_INVALID);
    record = settings("ok");
    record.token = bad;
    EXPECT_EQ(store->setInfluxDBProp(record), ERR_FLATBUFFER_INVALID);
    fbtypes::osciStorageFb all;
    all.influxDB = settings(bad);
    EXPECT_EQ(store->setStorageProps(all), ERR_FLATBUFFER_INVALID);
  }
  fbtypes::osciInfluxDBFb read;
  ASSERT_EQ(store->getInfluxDBProp(read), OSCI_OK);
  EXPECT_EQ(read.bucket, "good");
  EXPECT_EQ(read.token, "secret");
  // A complete two-byte character is accepted, so the check must not simply refuse every byte
  // above 0x7F.
  auto umlaut = settings("b\xC3\xA4");
  EXPECT_EQ(store->setInfluxDBProp(umlaut), OSCI_OK);
}

// The state check asks only the first listed instance: refused while it
// starts, waits for its trigger, is triggered or records continuously, or
// when it cannot be found; allowed in every other state, drive upload (8)
// included; without instances manager nothing may change.
TEST_F(StorageTest, OnlyTheFirstListedInstancesStateDecides) {
  // A real instance except for its state, which each case below sets directly instead of driving a
  // recording there.
  struct Instance : OsciInstance {
    using OsciInstance::OsciInstance;
    OsciResult getInstOpstate(OsciStateEnum& out) override {
      out = state;
      return OSCI_OK;
    }
    OsciStateEnum state = OSCI_STATE_UNCONFIGURED;
  };
  struct Manager : IOsciInstancesMng {
    std::vector<std::string> getInstances() override { return names; }
    OsciResult createInstance(std::string) override { return ERR_OSCI_FAILED; }
    OsciResult deleteInstance(std::string) override { return ERR_OSCI_FAILED; }
    OsciResult getInstanceProp(std::string&, fbtypes::osciInstanceFb&) override { return ERR_OSCI_FAILED; }
    // Knows "first" alone. Asking for "second" would fail and so refuse the change; the allowed
    // case that lists both therefore shows that the second one isn't asked.
    OsciResult getInstanceIf(std::string name, std::shared_ptr<IOsciInstance>& out) override {
      if (name != "first" || !first) return ERR_OSCI_FAILED;
      out = first;
      return OSCI_OK;
    }
    void updateInstMngState() override {}
    void stopAllInstance() override {}
    std::vector<std::string> names;
    std::shared_ptr<Instance> first;
  };
  auto fake = std::make_shared<Manager>();
  fake->first = std::make_shared<Instance>("first", pool);
  // The test keeps its own share of the manager and changes its names and state between cases,
  // while one storage object lives through all of them.
  OsciStorage store(fake);
  const struct {
    std::vector<std::string> names;
    OsciStateEnum state;
    bool allowed;
  } cases[] = {
      {{}, OSCI_STATE_STARTING, true},
      {{"first", "second"}, OSCI_STATE_UNCONFIGURED, true},
      {{"first"}, OSCI_STATE_CONFIGURED, true},
      {{"first"}, OSCI_STATE_STARTING, false},
      {{"first"}, OSCI_STATE_WAIT_TRIGGER, false},
      {{"first"}, OSCI_STATE_TRIGGERED, false},
      {{"first"}, OSCI_STATE_COMPLETE, true},
      {{"first", "second"}, OSCI_STATE_CONTINUOUS, false},
      {{"first"}, OSCI_STATE_RESERVED, true},
      {{"first"}, OSCI_STATE_UPLOADING, true},
      {{"gone", "first"}, OSCI_STATE_CONFIGURED, false},
  };
  for (const auto& c : cases) {
    fake->names = c.names;
    fake->first->state = c.state;
    EXPECT_EQ(store.checkAllInstStatus(), c.allowed) << c.state << " of " << c.names.size();
    // Refused cases write another bucket name than allowed ones. The read after the loop would
    // show "refused" if the last case, which must fail, had still stored its record.
    auto record = settings(c.allowed ? "allowed" : "refused");
    EXPECT_EQ(store.setInfluxDBProp(record), c.allowed ? OSCI_OK : ERR_OSCI_FAILED) << c.state;
  }
  fbtypes::osciInfluxDBFb read;
  ASSERT_EQ(store.getInfluxDBProp(read), OSCI_OK);
  EXPECT_EQ(read.bucket, "allowed");

  // With no manager to ask, a change is refused, but reading still works and gives the default.
  OsciStorage without(nullptr);
  EXPECT_FALSE(without.checkAllInstStatus());
  EXPECT_EQ(without.setLocalStatus(true), ERR_OSCI_FAILED);
  bool local = true;
  ASSERT_EQ(without.getLocalStatus(local), OSCI_OK);
  EXPECT_FALSE(local);
}

TEST_F(StorageTest, MissingObjectsAnswerNullptr) {
  auto store = storage();
  // Takes both setting objects away. Each getter and setter must then report this instead of using
  // a null pointer, until init() puts objects back.
  store->setInfluxDBIf(nullptr);
  store->setLocalStorageIf(nullptr);
  fbtypes::osciStorageFb all;
  fbtypes::osciInfluxDBFb record;
  bool flag = false;
  EXPECT_EQ(store->getStorageProps(all), ERR_OSCI_NULLPTR);
  EXPECT_EQ(store->setStorageProps(all), ERR_OSCI_NULLPTR);
  EXPECT_EQ(store->getInfluxDBProp(record), ERR_OSCI_NULLPTR);
  EXPECT_EQ(store->setInfluxDBProp(record), ERR_OSCI_NULLPTR);
  EXPECT_EQ(store->getLocalStatus(flag), ERR_OSCI_NULLPTR);
  EXPECT_EQ(store->setLocalStatus(true), ERR_OSCI_NULLPTR);
  store->init();
  EXPECT_EQ(store->getStorageProps(all), OSCI_OK);
}

// The storage configuration shows its operations; the lookups of its two
// setting objects stay inside the library.
TEST(StorageExports, TheLookupsOfTheSettingObjectsStayInside) {
  // The names are mangled, so a changed signature needs a changed string here. This first lookup
  // must succeed: it proves that the search reaches the library, without which the two null
  // results below would prove nothing.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN4comm4osci11OsciStorage14getLocalStatusERb"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN4comm4osci11OsciStorage5localEv"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN4comm4osci11OsciStorage6influxEv"), nullptr);
}

}  // namespace
