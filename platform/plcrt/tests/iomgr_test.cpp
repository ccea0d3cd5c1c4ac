// The I/O manager with a toy driver: configuration and mapping at download,
// inputs before and outputs after each cycle of the mapped task.
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

#include "plc/runtime/plc_iomgr.h"
#include "test_support.h"
#include "toy_components.h"

namespace plcrt::testing {
namespace {

// A driver as a component provides it: base object, interface 16.
struct ToyDriver {
  PlcIoDrvBase base{};
  PlcIoDrvItf itf{};
  int configured = 0;
  int resets = 0;
  int mappings = 0;
  int reads = 0;
  int writes = 0;
};
ToyDriver g_driver;

void* queryInterface(RTS_HANDLE, RTS_UI32 id, RTS_RESULT* r) {
  *r = id == PLC_ITFID_IODRV ? ERR_OK : ERR_FAILED;
  return id == PLC_ITFID_IODRV ? &g_driver.itf : nullptr;
}
RTS_RESULT updateConfiguration(RTS_HANDLE h, IoConfigConnector* list, int count) {
  if (list == nullptr) {
    ++g_driver.resets;
    return ERR_OK;
  }
  ++g_driver.configured;
  for (int i = 0; i < count; ++i)
    if ((list[i].wType & 0xFF00) == 0xA500) list[i].hIoDrv = h;
  return ERR_OK;
}
RTS_RESULT updateMapping(RTS_HANDLE, IoConfigTaskMap*, int count) {
  g_driver.mappings += count;
  return ERR_OK;
}
RTS_RESULT readInputs(RTS_HANDLE, IoConfigConnectorMap* maps, int count) {
  ++g_driver.reads;
  for (int i = 0; i < count; ++i)
    for (RTS_UI32 k = 0; k < maps[i].dwNumOfChannels; ++k)
      IoMgrCopyInputLE(&maps[i].pChannelMapList[k], maps[i].pChannelMapList[k].pParameter->dwValue);
  return ERR_OK;
}
RTS_RESULT writeOutputs(RTS_HANDLE, IoConfigConnectorMap* maps, int count) {
  ++g_driver.writes;
  for (int i = 0; i < count; ++i)
    for (RTS_UI32 k = 0; k < maps[i].dwNumOfChannels; ++k)
      IoMgrCopyOutputLE(&maps[i].pChannelMapList[k], maps[i].pChannelMapList[k].pParameter->dwValue);
  return ERR_OK;
}

class IoMgrTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_driver = ToyDriver{};
    g_driver.base.QueryInterface = queryInterface;
    g_driver.base.hIoDrv = &g_driver.base;
    g_driver.itf.pBase = &g_driver.base;
    g_driver.itf.IoDrvUpdateConfiguration = updateConfiguration;
    g_driver.itf.IoDrvUpdateMapping = updateMapping;
    g_driver.itf.IoDrvReadInputs = readInputs;
    g_driver.itf.IoDrvWriteOutputs = writeOutputs;
    ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
    Sim::setMode(Mode::Step);
    ASSERT_EQ(Sim::start(writeConfig("")), ERR_OK);
  }
  void TearDown() override {
    IoMgrUnregisterInstance(&g_driver.base);
    RuntimeTest::TearDown();
  }
};

TEST_F(IoMgrTest, MappedTaskCyclesReadInputsBeforeAndWriteOutputsAfterTheBody) {
  RTS_RESULT r;
  EXPECT_NE(IoMgrRegisterInstance(&g_driver.base, &r), RTS_INVALID_HANDLE);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(IoMgrRegisterInstance(&g_driver.base, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_DUPLICATE);
  EXPECT_EQ(IoMgrSetDriverProperties(&g_driver.base, 0x80), ERR_OK);
  std::string why;
  ASSERT_EQ(Sim::download(fixture("io_app.app"), &why), ERR_OK) << why;
  EXPECT_EQ(g_driver.configured, 1);
  EXPECT_EQ(g_driver.mappings, 2);
  IoConfigConnector* list = nullptr;
  int count = 0;
  ASSERT_EQ(IoMgrConfigGetConnectorList(&list, &count), ERR_OK);
  ASSERT_EQ(count, 4);
  IoConfigParameter* in = IoMgrConfigGetParameter(&list[2], 0xB0010010);
  IoConfigParameter* out = IoMgrConfigGetParameter(&list[2], 0xB0020010);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  *static_cast<RTS_UI8*>(in->dwValue) = 0x5A;
  RTS_UI16 value = 0x1234;
  ASSERT_EQ(Sim::writeVariable("IoApp.IO.out", &value, sizeof value), ERR_OK);
  ASSERT_EQ(AppStartApplication(AppFindApplicationByName("IoApp", &r)), ERR_OK);
  ASSERT_EQ(Sim::step(2), ERR_OK);
  EXPECT_EQ(g_driver.reads, 2);
  EXPECT_EQ(g_driver.writes, 2);
  RTS_UI8 input = 0;
  ASSERT_EQ(Sim::readVariable("IoApp.IO.in", &input, 1), ERR_OK);
  EXPECT_EQ(input, 0x5A);
  RTS_UI16 written;
  std::memcpy(&written, out->dwValue, sizeof written);
  EXPECT_EQ(written, 0x1234);
  ASSERT_EQ(AppDeleteApplications(0), ERR_OK);
  EXPECT_EQ(g_driver.resets, 1);
  ASSERT_EQ(IoMgrUnregisterInstance(&g_driver.base), ERR_OK);
  EXPECT_EQ(IoMgrUnregisterInstance(&g_driver.base), ERR_INVALID_HANDLE);
}

TEST_F(IoMgrTest, ConnectorWalksAndParameterValuesFollowTheTree) {
  std::string why;
  ASSERT_EQ(Sim::download(fixture("io_app.app"), &why), ERR_OK) << why;
  IoConfigConnector* list = nullptr;
  int count = 0;
  ASSERT_EQ(IoMgrConfigGetConnectorList(&list, &count), ERR_OK);
  int n = count;
  IoConfigConnector* node = IoMgrConfigGetFirstConnector(list, &n, 0xA5D2);
  ASSERT_EQ(node, &list[2]);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(IoMgrConfigGetNextConnector(node, &n, 0xA5D2), nullptr);
  EXPECT_EQ(node->pFather, &list[1]);
  RTS_RESULT r;
  n = count;
  EXPECT_EQ(IoMgrConfigGetFirstChild(&list[0], &n, &r), &list[1]);
  EXPECT_EQ(IoMgrConfigGetNextChild(&list[1], &n, &r), nullptr);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  IoConfigParameter* name = IoMgrConfigGetParameter(&list[1], 0x90000100);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(static_cast<char*>(name->dwValue), "plc/io");
  EXPECT_EQ(name->dwFlags, 0x32u);
  EXPECT_EQ(IoMgrConfigGetParameterValueWord(IoMgrConfigGetParameter(&list[2], 0xA0010001), &r), 1);
  EXPECT_EQ(IoMgrConfigGetParameterValueByte(IoMgrConfigGetParameter(&list[3], 0x80000110), &r), 1);
  EXPECT_EQ(IoMgrConfigGetParameterValueDword(IoMgrConfigGetParameter(&list[3], 0x80000110), &r), 0u);
  EXPECT_EQ(r, ERR_SIZE_MISMATCH);
  EXPECT_EQ(IoMgrConfigGetParameter(&list[2], 0x12345678), nullptr);
  EXPECT_EQ(IoMgrConfigSetDiagnosis(&list[2], 0xF0), ERR_OK);
  EXPECT_EQ(IoMgrConfigResetDiagnosis(&list[2], 0x10), ERR_OK);
  EXPECT_EQ(list[2].dwFlags, 0xE0u);
  EXPECT_EQ(IoMgrConfigSetDiagnosis(nullptr, 1), ERR_PARAMETER);
}

TEST_F(IoMgrTest, MalformedIoConfigurationsAreRefused) {
  std::ifstream in(fixture("io_app.app"));
  std::ostringstream text;
  text << in.rdbuf();
  const auto good = nlohmann::json::parse(text.str());
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* inWhy;
  };
  const Case cases[] = {
      {"parent after itself", [](auto& j) { j["io"]["connectors"][1]["parent"] = 3; }, "index of an earlier connector"},
      {"variable outside area", [](auto& j) { j["io"]["taskMaps"][1]["connectorMaps"][0]["channels"][0]["offset"] = 15; },
       "PLC variable lies outside"},
      {"bits beyond parameter", [](auto& j) { j["io"]["taskMaps"][0]["connectorMaps"][0]["channels"][0]["bits"] = 9; },
       "bits outside the channel parameter"},
      {"unknown task", [](auto& j) { j["io"]["taskMaps"][0]["task"] = "Nobody"; }, "unknown task 'Nobody'"},
      {"unknown connector", [](auto& j) { j["io"]["taskMaps"][0]["connectorMaps"][0]["connector"] = 9; }, "index of a connector"},
      {"bad hex", [](auto& j) { j["io"]["connectors"][0]["type"] = "0xZZ"; }, "16-bit type"},
  };
  for (auto& c : cases) {
    auto j = good;
    c.spoil(j);
    std::string why;
    EXPECT_EQ(Sim::downloadText(j.dump(), "io.app", &why), ERR_PARAMETER) << c.what;
    EXPECT_NE(why.find(c.inWhy), std::string::npos) << c.what << ": " << why;
  }
  EXPECT_EQ(AppGetNumOfApplications(), 0);
}

}  // namespace
}  // namespace plcrt::testing
