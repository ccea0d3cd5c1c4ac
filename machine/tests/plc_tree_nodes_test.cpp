// The PLC's own nodes as a client meets them on the booted machine: the
// provider root, the application list, one application's node set and its
// administration subtree, and the administration of the whole PLC. One
// table per node family on one boot.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

class PlcTreeNodesTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_TRUE(eventually([&] { return machine.read("plc/app").ok(); }, kEventCapMs)) << machine.output();
    ASSERT_NO_FATAL_FAILURE(loadMachineApp());
  }

  enum Op { BROWSE, READ, WRITE, CREATE, REMOVE, METADATA };
  struct Row {
    Op op;
    std::string address;
    DlResult result;
    std::vector<std::string> names{};  // a browse's answer; empty: not looked at
    std::string value{};               // written or created
    std::string expect{};              // fields a successful read holds (a JSON object's subset)
    bool among = false;                // the names are among the answer's (other providers add theirs)
  };

  void run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.op) + " " + row.address + " " + row.value);
      if (row.op == BROWSE || row.op == METADATA) {
        Variant value;
        const DlResult r = row.op == BROWSE ? machine.client().browseSync(row.address, &value, "")
                                            : machine.client().metadataSync(row.address, &value, "");
        EXPECT_EQ(r, row.result) << r.toString();
        if (!row.names.empty()) {
          std::vector<std::string> names;
          if (value.getType() == VariantType::ARRAY_STRING) {
            const char* const* table = value.getStringTable();
            for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) names.emplace_back(table[i]);
          }
          // The broker merges and sorts what a browse answers; the
          // handler's own order is the node's unit test's.
          std::vector<std::string> want = row.names;
          std::sort(want.begin(), want.end());
          if (row.among) {
            for (const std::string& n : want) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
          } else {
            EXPECT_EQ(names, want);
          }
        }
        continue;
      }
      Answer a;
      if (row.op == CREATE && row.value.empty()) {
        Variant none;  // a create that carries no value
        a.result = machine.client().createSync(row.address, &none, "");
      } else {
        a = row.op == READ     ? machine.read(row.address)
            : row.op == WRITE  ? machine.write(row.address, row.value)
            : row.op == CREATE ? machine.create(row.address, row.value)
                               : remove(row.address);
      }
      EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
      if (static_cast<int32_t>(a.result) >= 0 && !row.expect.empty()) {
        const Json want = Json::parse(row.expect);
        EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
      }
    }
  }
};

const std::vector<std::string> SUBNODES{"admin", "sym", "mem", "app"};

TEST_F(PlcTreeNodesTest, ProviderRootApplicationListAndNodeSet) {
  run({
      // The provider root: no node of its own.
      {BROWSE, "plc", dl::DL_OK, SUBNODES},
      // The application list and the entries one level below it.
      {BROWSE, "plc/app", dl::DL_OK, {"Machine"}},
      {READ, "plc/app", dl::DL_OK, {}, "", R"({"value": ["Machine"]})"},
      {BROWSE, "plc/app/Machine", dl::DL_OK, SUBNODES},
      {READ, "plc/app/Machine", dl::DL_UNSUPPORTED},
      {READ, "plc/app/Nothing", dl::DL_INVALID_ADDRESS},
      {WRITE, "plc/app/Machine", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {CREATE, "plc/app/Machine", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {REMOVE, "plc/app", dl::DL_UNSUPPORTED},
      {REMOVE, "plc/app/Nothing", dl::DL_INVALID_ADDRESS},
      // Names become file names: the loader refuses one that leaves the boot directory.
      {CREATE, "plc/app", dl::DL_SUBMODULE_FAILURE, {}, R"({"path": "/tmp", "applications": ["../Machine"]})"},
      {CREATE, "plc/app", dl::DL_SUBMODULE_FAILURE, {}, R"({"path": "/nonexistent", "applications": ["None"]})"},
      {CREATE, "plc/app", dl::DL_INVALID_HANDLE},
      // Metadata comes from the component's database, not from the nodes.
      {METADATA, "plc/app/Machine", dl::DL_OK},
      // The application's own child list: none.
      {BROWSE, "plc/app/Machine/app", dl::DL_OK},
      {BROWSE, "plc/app/Machine/app/Nothing", dl::DL_INVALID_ADDRESS},
      // The memory node refuses what it does not serve.
      {CREATE, "plc/app/Machine/mem", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {REMOVE, "plc/app/Machine/mem", dl::DL_UNSUPPORTED},
      // A remove of a listed application resets it to its origin.
      {REMOVE, "plc/app/Machine", dl::DL_OK},
  });
  EXPECT_TRUE(eventually([&] { return machine.browse("plc/app").empty(); }, kEventCapMs))
      << machine.read("plc/app").value.dump();
}

TEST_F(PlcTreeNodesTest, ApplicationAdministration) {
  const std::string admin = "plc/app/Machine/admin";
  run({
      {BROWSE, admin, dl::DL_OK, {"cmd-all", "cmd", "state", "properties", "task"}},
      {BROWSE, admin + "/project-info", dl::DL_OK, {"author", "description", "name", "title", "version"}},
      {BROWSE, admin + "/cmd", dl::DL_OK, {"start", "stop"}},
      {BROWSE, admin + "/cmd-all", dl::DL_OK, {"start", "stop", "reset-cold", "reset-warm", "reset-origin"}},
      {BROWSE, admin + "/state", dl::DL_OK, {"runtime", "operation"}},
      {BROWSE, admin + "/properties", dl::DL_OK,
       {"author", "description", "profile", "version", "modification-time", "name", "compiler"}},
      {BROWSE, admin + "/cmd/start", dl::DL_OK},
      {BROWSE, admin + "/state/operation/exception", dl::DL_OK},
      {BROWSE, admin + "/cmd/run", dl::DL_INVALID_ADDRESS},
      {READ, admin + "/cmd/start", dl::DL_UNSUPPORTED},
      {READ, admin + "/nothing", dl::DL_INVALID_ADDRESS},
      {READ, admin, dl::DL_UNSUPPORTED},
      {READ, admin + "//state///runtime/", dl::DL_OK},
      {READ, admin + "/state/operation/program-loaded", dl::DL_OK, {}, "", R"({"type": "bool8", "value": true})"},
      {READ, admin + "/properties/name", dl::DL_OK, {}, "", R"({"type": "string", "value": "Machine"})"},
      {CREATE, admin + "/cmd/start", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {REMOVE, admin + "/cmd/start", dl::DL_UNSUPPORTED},
      {WRITE, admin + "/state/runtime", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {METADATA, admin + "/cmd/start", dl::DL_OK},
      {BROWSE, admin + "/task/NoSuchTask", dl::DL_INVALID_ADDRESS},
      {READ, admin + "/task/NoSuchTask/cycle-count", dl::DL_INVALID_ADDRESS},
      {READ, admin + "/task", dl::DL_OK},
      {READ, admin + "/project-info", dl::DL_OK},
      {READ, admin + "/project-info/title", dl::DL_OK, {}, "", R"({"type": "string"})"},
      {READ, admin + "/properties", dl::DL_OK},
      // A stop answers after the time-out extension.
      {WRITE, admin + "/cmd/stop", dl::DL_OK, {}, R"({"type": "bool8", "value": true})"},
      {READ, admin + "/state/runtime", dl::DL_OK},
  });
  // Each task the runtime reports has the twelve fields.
  const std::vector<std::string> tasks = machine.browse(admin + "/task");
  ASSERT_FALSE(tasks.empty());
  const std::string task = admin + "/task/" + tasks.front();
  run({
      {BROWSE, task, dl::DL_OK,
       {"watchdog-time", "cycle-count", "max-cycle-time", "min-cycle-time", "avg-cycle-time", "cycle-time",
        "watchdog", "priority", "watchdog-sensitivity", "interval", "task-type", "os-handle"}},
      {BROWSE, task + "/cycle-count", dl::DL_OK},
      {BROWSE, task + "/speed", dl::DL_INVALID_ADDRESS},
      {READ, task, dl::DL_OK},
      {READ, task + "/priority", dl::DL_OK},
      {READ, task + "/speed", dl::DL_INVALID_ADDRESS},
      {READ, task + "/cycle-count/x", dl::DL_INVALID_ADDRESS},
      // The bare key reaches the whole-task reader, which takes "taskname"
      // for the task's name.
      {READ, task + "/taskname", dl::DL_SUBMODULE_FAILURE},
  });
}

TEST_F(PlcTreeNodesTest, PlcAdministration) {
  run({
      {BROWSE, "plc/admin", dl::DL_OK,
       {"properties", "cmd-all", "identity-management", "cfg", "retain", "runtime-settings", "statistics"}},
      {BROWSE, "plc/admin/cmd-all", dl::DL_OK, {"start", "stop", "reset-cold", "reset-warm", "reset-origin"}},
      {BROWSE, "plc/admin/identity-management", dl::DL_OK, {"info", "userhandles", "database"}},
      {BROWSE, "plc/admin/cfg", dl::DL_OK, {"save", "load"}},
      {BROWSE, "plc/admin/retain", dl::DL_OK, {"configured-size"}, "", "", true},
      {BROWSE, "plc/admin/runtime-settings", dl::DL_OK,
       {"sys-cpu-multicore", "symbol-settings", "async-timeout-settings"}},
      {BROWSE, "plc/admin/statistics", dl::DL_OK, {"voz-datalayer"}},
      {BROWSE, "plc/admin/statistics/voz-datalayer", dl::DL_OK,
       {"restarted-requests", "open-requests-dl", "open-requests-wt", "open-requests-iec"}},
      {BROWSE, "plc/admin/properties", dl::DL_OK,
       {"boot-applications", "runtime-version", "name-apps", "num-apps", "max-apps", "last-loaded", "synced-project",
        "installed-snap-name"}},
      {BROWSE, "plc/admin/properties/runtime-version", dl::DL_OK, {"string-value", "major", "sub", "service-pack",
                                                                  "patch"}},
      {BROWSE, "plc/admin/cfg/load", dl::DL_OK},
      {BROWSE, "plc/admin/cfg/unknown", dl::DL_INVALID_ADDRESS},
      // The node serves only the addresses below it: the node itself is
      // browsed through them and read nowhere.
      {READ, "plc/admin", dl::DL_INVALID_ADDRESS},
      {READ, "plc/admin/cfg/load", dl::DL_UNSUPPORTED},
      {READ, "plc/admin/nothing", dl::DL_INVALID_ADDRESS},
      {READ, "plc/admin/properties/runtime-version", dl::DL_OK, {}, "", R"({"type": "uint32"})"},
      {READ, "plc/admin/properties/runtime-version/string-value", dl::DL_OK, {}, "", R"({"type": "string"})"},
      {READ, "plc/admin/properties/runtime-version/major", dl::DL_OK, {}, "", R"({"type": "uint32"})"},
      {READ, "plc/admin/properties/num-apps", dl::DL_OK, {}, "", R"({"type": "uint32", "value": 1})"},
      {READ, "plc/admin/properties/max-apps", dl::DL_OK, {}, "", R"({"type": "uint32"})"},
      {READ, "plc/admin/properties/name-apps", dl::DL_OK, {}, "", R"({"value": ["Machine"]})"},
      {READ, "plc/admin/statistics/voz-datalayer/open-requests-iec", dl::DL_OK, {}, "", R"({"type": "int32"})"},
      {READ, "plc/admin/statistics/voz-datalayer/restarted-requests", dl::DL_OK, {}, "", R"({"type": "int32"})"},
      {READ, "plc/admin/retain/configured-size", dl::DL_OK, {}, "", R"({"type": "uint32", "value": 65536})"},
      {WRITE, "plc/admin/retain/configured-size", dl::DL_TYPE_MISMATCH, {}, R"({"type": "int32", "value": 5})"},
      {CREATE, "plc/admin//cfg///save", dl::DL_INVALID_HANDLE},
      {WRITE, "plc/admin/cfg/save", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {REMOVE, "plc/admin/cfg/save", dl::DL_UNSUPPORTED},
      {BROWSE, "plc/admin/identity-management/userhandles", dl::DL_OK},
      {READ, "plc/admin/identity-management/info", dl::DL_OK},
      {REMOVE, "plc/admin/identity-management/userhandles/12345", dl::DL_INVALID_ADDRESS},
      {REMOVE, "plc/admin/identity-management/userhandles/abc", dl::DL_INVALID_ADDRESS},
      {REMOVE, "plc/admin/identity-management/userhandles/7/x", dl::DL_INVALID_ADDRESS},
      {READ, "plc/admin/identity-management/userhandles", dl::DL_OK},
      {CREATE, "plc/admin/identity-management/userhandles", dl::DL_PERMISSION_DENIED, {},
       R"({"username": "nobody", "password": "wrong"})"},
      {WRITE, "plc/admin/identity-management/database", dl::DL_OK, {}, R"({"type": "bool8", "value": true})"},
      {READ, "plc/admin/properties/boot-applications", dl::DL_OK, {}, "", R"({"found": true})"},
      {READ, "plc/admin/properties/last-loaded", dl::DL_OK},
      {READ, "plc/admin/properties/synced-project", dl::DL_OK},
      // The task groups as the runtime's settings hold them.
      {READ, "plc/admin/runtime-settings/sys-cpu-multicore", dl::DL_OK, {}, "",
       R"({"taskgroup2": {"name": "IEC-Tasks", "option": 514}, "ieccoreset": [1]})"},
      {WRITE, "plc/admin/runtime-settings/sys-cpu-multicore", dl::DL_INVALID_VALUE, {}, R"({"type": "int32", "value": 4})"},
      {READ, "plc/admin/runtime-settings/symbol-settings", dl::DL_OK},
      {READ, "plc/admin/runtime-settings/async-timeout-settings", dl::DL_OK},
      {METADATA, "plc/admin", dl::DL_OK},
      {METADATA, "plc/admin/cfg/save", dl::DL_OK},
  });
}

// The boot applications name the loaded application's file as the
// persistence lists it, in the first platform data directory there is, with
// its modification time in 100-ns ticks since 1601.
TEST_F(PlcTreeNodesTest, BootApplicationsNameTheApplicationFileAndItsTime) {
  const Answer a = machine.read("plc/admin/properties/boot-applications");
  ASSERT_TRUE(a.ok()) << a.text;
  EXPECT_EQ(a.value.value("found", false), true) << a.value.dump();
  ASSERT_TRUE(a.value.contains("applications")) << a.value.dump();
  const Json& apps = a.value["applications"];
  ASSERT_EQ(apps.size(), 1u) << a.value.dump();
  const std::string name = apps[0].value("name", std::string());
  EXPECT_EQ(name, "plc/run/linux-gcc-aarch64/data/Machine.app");
  struct stat st {};
  ASSERT_EQ(::stat((machine.active() + "/" + name).c_str(), &st), 0) << name;
  EXPECT_EQ(apps[0].value("modificationTime", int64_t{0}),
            static_cast<int64_t>(st.st_mtime) * 10000000 + 116444736000000000);
}

}  // namespace
}  // namespace machine_test
