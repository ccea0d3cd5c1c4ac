/*
 * Provides the fixture for tests that drive the component from outside, as a client of its nodes
 * would. SetUp starts a data-layer system in a temporary folder, connects a client and hands the
 * component its services; a test then calls startComponent and works through the request helpers.
 * Those helpers return a NodeAnswer, which keeps the result code together with the value or the
 * diagnosis that came back. Further helpers build the flatbuffers for requests. TearDown takes
 * things apart in the opposite direction, the component first and the system last.
 */
#pragma once
// The whole component on a real data-layer system with broker and
// persistence, the scheduler stand-in in step mode and a client of the
// test's own for the nodes.

#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_cmp.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/persistence_helper.h"
#include "diagnosis_generated.h"
#include "fake_master.h"
#include "axisprofile_cmp_test_access.h"
#include "provider_mgr_test_access.h"
#include "platform/sched/scheduler.h"
#include "persistence_param_generated.h"
#include "profileConfig_generated.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"

namespace axprof_test {

// Outcome of one node request. The same value first carries the request and then the answer, so
// after a failure it can hold a diagnosis. The accessors return 0 or an empty text when it holds
// none.
struct NodeAnswer {
  comm::datalayer::DlResult result;
  comm::datalayer::Variant value;
  // The diagnosis of an error answer.
  uint32_t mainCode() const { return diag() != nullptr ? diag()->mainDiagnosisCode() : 0; }
  uint32_t detailCode() const { return diag() != nullptr ? diag()->detailedDiagnosisCode() : 0; }
  std::string text() const {
    return diag() != nullptr && diag()->dynamicDescription() != nullptr ? diag()->dynamicDescription()->str() : "";
  }
  // Checks type, size and structure before the buffer is read as a diagnosis, because error
  // answers can also be plain values, such as a number. The pointer leads into value and is valid
  // as long as value is not changed or destroyed.
  const comm::datalayer::Diagnosis* diag() const {
    if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS || value.getSize() < 12) return nullptr;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
    if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  }
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    comm::datalayer::DatalayerSystemOptions options = fastOptions();
    // The folder has to be set before the system is built, since the system gets its persistence
    // below the same directory.
    testing_support::setPersistenceFolder(dir.path() + "/dl", dir.path() + "/shared");
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir.path() + "/dl", options);
    system->start(true);
    pst = system->persistenceHelper()->getCInterface();
    client = system->factory()->createClient("ipc://");
    // Requests before the connection stands would fail. If this times out, the fatal failure skips
    // the test body, but TearDown still runs.
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
    cmp.setBundlePath(testing_support::buildPath(AXPROF_BUNDLE_ROOT));
    cmp.setBundleName("AxisProfile");
    cmp.addDataLayer(system->factory());
    cmp.addPersistenceHelper(pst);
    cmp.addScheduler(&scheduler);
  }
  void TearDown() override {
    // The component uses the factory and the persistence helper of the system, so it stops before
    // the system does. The client is a raw pointer owned by the fixture and is deleted while the
    // system still runs.
    cmp.stop();
    cmp.deinit();
    delete client;
    system->stop(false);
    system.reset();
  }

  // init and start; the initial booting ends in "Configuration".
  void startComponent() {
    ASSERT_EQ(cmp.init(), 0);
    // The provider's wait values are shortened between init and start, so that they are in place
    // before the start makes use of them.
    comm::axisprofile::provider::ProviderMgrTestAccess::setNodeWait(
        comm::axisprofile::AxisProfileCmpTestAccess::providerMgr(cmp), 100, 20);
    ASSERT_EQ(cmp.start(), 0);
    ASSERT_TRUE(waitState("Configuration"));
  }
  bool waitState(const std::string& name) {
    return eventually([&] {
      // The state text is null while the component has no state machine, so it is checked before
      // it is compared.
      const char* state = cmp.getAxisProfileState();
      return state != nullptr && name == state;
    });
  }

  NodeAnswer read(const std::string& address, const comm::datalayer::Variant* filter = nullptr) {
    NodeAnswer answer;
    // readSync takes the filter and returns the answer through the same value; without a filter an
    // empty one is sent.
    if (filter != nullptr) answer.value = *filter;
    answer.result = client->readSync(address, &answer.value, "");
    return answer;
  }
  NodeAnswer write(const std::string& address, comm::datalayer::Variant value) {
    NodeAnswer answer;
    answer.value = std::move(value);
    answer.result = client->writeSync(address, &answer.value, "");
    return answer;
  }
  NodeAnswer create(const std::string& address, comm::datalayer::Variant value) {
    NodeAnswer answer;
    answer.value = std::move(value);
    answer.result = client->createSync(address, &answer.value, "");
    return answer;
  }
  NodeAnswer browse(const std::string& address) {
    NodeAnswer answer;
    answer.result = client->browseSync(address, &answer.value, "");
    return answer;
  }
  NodeAnswer metadata(const std::string& address) {
    NodeAnswer answer;
    answer.result = client->metadataSync(address, &answer.value, "");
    return answer;
  }

  static comm::datalayer::Variant profileTable(const std::string& name, int32_t type, bool withType = true) {
    flatbuffers::FlatBufferBuilder builder;
    // A string has to be created before its table is begun, because flatbuffers does not allow
    // nesting.
    const auto text = builder.CreateString(name);
    comm::axisprofile::fbtypes::ProfileBuilder table(builder);
    table.add_name(text);
    // Written as a raw number so that tests can pass a type outside the enumeration. Without a
    // default argument AddElement stores the field even if the value equals the default, so the
    // type is missing just when withType is false.
    if (withType) builder.AddElement<int32_t>(comm::axisprofile::fbtypes::Profile::VT_TYPE, type);
    builder.Finish(table.Finish());
    comm::datalayer::Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  }
  // A node request creating a CANopen profile.
  void createProfile(const std::string& name) {
    const NodeAnswer answer = create("axisprofile/profiles", profileTable(name, 2));
    ASSERT_EQ(answer.result, comm::datalayer::DL_OK) << name << ": " << answer.text();
  }
  static comm::datalayer::Variant text(const std::string& value) {
    comm::datalayer::Variant v;
    v.setValue(value);
    return v;
  }
  static comm::datalayer::Variant persistenceParam(const char* path, const char* phase, const char* id = "t1");
  std::string persistenceRoot() {
    std::string root;
    pst->PST_getRootPath(pst->handle, &root);
    return root;
  }

  // The order of the members matters for destruction, which runs backwards: the component goes
  // before the scheduler it points to, and the folder is removed last, after the system that keeps
  // its files there.
  TempDir dir;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  PersistenceHelperItf* pst = nullptr;
  comm::datalayer::IClient* client = nullptr;
  platform::sched::Scheduler scheduler{platform::sched::Options{}};
  comm::axisprofile::AxisProfileCmp cmp;
};

inline comm::datalayer::Variant ComponentTest::persistenceParam(const char* path, const char* phase, const char* id) {
  flatbuffers::FlatBufferBuilder builder;
  // A null path or phase gives an empty offset, which flatbuffers leaves out of the table. That
  // lets a test tell a missing field from an empty text.
  const auto p = path != nullptr ? builder.CreateString(path) : flatbuffers::Offset<flatbuffers::String>();
  const auto i = builder.CreateString(id);
  const auto ph = phase != nullptr ? builder.CreateString(phase) : flatbuffers::Offset<flatbuffers::String>();
  builder.Finish(comm::datalayer::CreatePersistenceParam(builder, p, i, ph));
  comm::datalayer::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

}  // namespace axprof_test
