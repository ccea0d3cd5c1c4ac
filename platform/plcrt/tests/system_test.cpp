// Settings in the configuration file, files below the file root, and the
// small system services.
#include <arpa/inet.h>
#include <dirent.h>

#include <cstring>

#include "test_support.h"

namespace plcrt::testing {
namespace {

class SystemTest : public RuntimeTest {
 protected:
  std::string startWith(const std::string& ini) {
    Sim::setMode(Mode::Step);
    std::string cfg = writeConfig(ini);
    EXPECT_EQ(Sim::start(cfg), ERR_OK);
    return cfg;
  }
  std::vector<std::string> listBase() {
    std::vector<std::string> out;
    DIR* d = opendir(base.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    return out;
  }
};

TEST_F(SystemTest, SettingsAreReadWithoutRegardToCaseAndMissingKeysAnswerTheDefault) {
  startWith("[CmpApp]\nApplication.1=Main\n\n[sys_od_retain_mgr]\nPLC.NVRAM.Size=0x2000\nText=\"Quoted Value\"\nBad=12ab\n");
  RTS_I32 v = 0;
  EXPECT_EQ(SettgGetIntValue("SYS_OD_RETAIN_MGR", "plc.nvram.size", &v, 1, 1), ERR_OK);
  EXPECT_EQ(v, 0x2000);
  EXPECT_EQ(SettgGetIntValue("sys_od_retain_mgr", "Missing", &v, 65536, 1), ERR_FAILED);
  EXPECT_EQ(v, 65536);
  EXPECT_EQ(SettgGetIntValue("sys_od_retain_mgr", "Bad", &v, 3, 1), ERR_TYPE_MISMATCH);
  EXPECT_EQ(v, 3);
  char buffer[64];
  RTS_I32 len = sizeof buffer;
  EXPECT_EQ(SettgGetStringValue("sys_od_retain_mgr", "text", buffer, &len, "", 1), ERR_OK);
  EXPECT_STREQ(buffer, "Quoted Value");
  RTS_I32 need = 0;
  EXPECT_EQ(SettgGetStringValue("sys_od_retain_mgr", "text", nullptr, &need, "", 0), ERR_OK);
  EXPECT_EQ(need, 13);
  char small[6];
  len = sizeof small;
  EXPECT_EQ(SettgGetStringValue("sys_od_retain_mgr", "text", small, &len, "", 1), ERR_BUFFERSIZE);
  EXPECT_STREQ(small, "Quote");
  len = sizeof buffer;
  EXPECT_EQ(SettgGetStringValue("CmpApp", "Application.2", buffer, &len, "dflt", 1), ERR_FAILED);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(SettgGetStringValue(nullptr, "k", buffer, &len, "", 1), ERR_PARAMETER);
  len = 0;
  EXPECT_EQ(SettgGetStringValue("CmpApp", "k", buffer, &len, "", 1), ERR_PARAMETER);
  EXPECT_EQ(SettgGetIntValue("CmpApp", "k", nullptr, 0, 1), ERR_PARAMETER);
}

TEST_F(SystemTest, ChangedSettingsAreWrittenBackAtomicallyInTheLaunchersLayout) {
  std::string cfg = startWith("[CmpApp]\nApplication.1=Main\n");
  EXPECT_EQ(SettgSetIntValue("sys_od_retain_mgr", "PLC.NVRAM.Size", 4096, 10), ERR_OK);
  EXPECT_EQ(SettgSetIntValue("sys_od_retain_mgr", "Hex", 255, 16), ERR_OK);
  EXPECT_EQ(SettgSetStringValue("CmpApp", "Application.2", "Second", 6), ERR_OK);
  EXPECT_EQ(SettgRemoveKey("CmpApp", "Application.1"), ERR_OK);
  EXPECT_EQ(SettgRemoveKey("CmpApp", "Application.1"), ERR_NO_OBJECT);
  EXPECT_EQ(SettgSetStringValue("CmpApp", "evil", "a\n[x]", 5), ERR_PARAMETER);
  EXPECT_EQ(readFile("plc_sysint.cfg"),
            "\n[cmpapp]\napplication.2=Second\n\n\n[sys_od_retain_mgr]\nplc.nvram.size=4096\nhex=0xFF\n\n\n");
  // Only the configuration file remains: no temporary file is left behind.
  EXPECT_EQ(listBase(), std::vector<std::string>{"plc_sysint.cfg"});
  // A restart reads what was written.
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  EXPECT_EQ(SettgSetIntValue("a", "b", 1, 10), ERR_NOTINITIALIZED);
  ASSERT_EQ(Sim::start(cfg), ERR_OK);
  RTS_I32 v = 0;
  EXPECT_EQ(SettgGetIntValue("sys_od_retain_mgr", "hex", &v, 0, 1), ERR_OK);
  EXPECT_EQ(v, 255);
}

TEST_F(SystemTest, FileNamesResolveInsideTheFileRootAndPathsLeavingItAreRefused) {
  startWith("");
  RTS_RESULT r;
  RTS_HANDLE f = SysFileOpen("data.bin", PLC_FILE_MODE_WRITE, &r);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(SysFileWrite(f, "abc", 3, &r), 3u);
  EXPECT_EQ(SysFileClose(f), ERR_OK);
  EXPECT_EQ(SysFileClose(f), ERR_INVALID_HANDLE);
  EXPECT_EQ(SysFileGetSize((base + "/data.bin").c_str(), &r), 3u);
  EXPECT_EQ(SysFileCopy("copy.bin", "data.bin", nullptr), ERR_OK);
  EXPECT_EQ(readFile("copy.bin"), "abc");
  for (const char* bad : {"../outside.bin", "/etc/passwd", "sub/../../x"}) {
    EXPECT_EQ(SysFileOpen(bad, PLC_FILE_MODE_READ, &r), RTS_INVALID_HANDLE) << bad;
    EXPECT_EQ(r, ERR_PARAMETER) << bad;
    EXPECT_EQ(SysFileDelete(bad), ERR_PARAMETER) << bad;
    EXPECT_EQ(SysFileCopy("x", bad, nullptr), ERR_PARAMETER) << bad;
  }
  char path[512];
  EXPECT_EQ(SysFileGetPath("", path, sizeof path), ERR_OK);
  EXPECT_EQ(std::string(path), base);
  char tiny[4];
  EXPECT_EQ(SysFileGetPath("", tiny, sizeof tiny), ERR_BUFFERSIZE);
  EXPECT_EQ(SysFileDelete("data.bin"), ERR_OK);
  EXPECT_EQ(SysFileGetSize("data.bin", &r), 0u);
  EXPECT_EQ(r, ERR_NO_OBJECT);
}

TEST_F(SystemTest, SmallServicesAnswerAsComponentsExpect) {
  startWith("");
  // CRC32 of "123456789" is the standard check value.
  EXPECT_EQ(CRC32Finish2(CRC32Update2(CRC32Init(), "123456789", 9)), 0xCBF43926u);
  RTS_UI8 byte = 0;
  EXPECT_EQ(SysCpuTestAndSetBit(&byte, 1, 3, 1), ERR_OK);
  EXPECT_EQ(byte, 8);
  EXPECT_EQ(SysCpuTestAndSetBit(&byte, 1, 3, 0), ERR_OK);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(SysCpuTestAndSetBit(&byte, 1, 8, 1), ERR_PARAMETER);
  EXPECT_EQ(SysCpuTestAndSetBit(nullptr, 1, 0, 1), ERR_PARAMETER);
  EXPECT_EQ(SysGetTypeSize(7), 2u);
  EXPECT_EQ(SysGetTypeSize(15), 8u);
  RTS_WCHAR wide[8];
  char narrow[8];
  EXPECT_EQ(CMUtlStrToCW("hello", wide, 8), ERR_OK);
  EXPECT_EQ(CMUtlCWToStr(wide, narrow, 8), ERR_OK);
  EXPECT_STREQ(narrow, "hello");
  EXPECT_EQ(CMUtlCWToStr(wide, narrow, 3), ERR_BUFFERSIZE);
  EXPECT_STREQ(narrow, "he");
  EXPECT_EQ(CMUtlStrToCW("x", wide, 0), ERR_PARAMETER);
  RTS_RESULT r;
  RTS_HANDLE sem = SysSemCreate(&r);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(SysSemEnter(sem), ERR_OK);
  EXPECT_EQ(SysSemLeave(sem), ERR_OK);
  EXPECT_EQ(SysSemDelete(sem), ERR_OK);
  EXPECT_EQ(SysSemDelete(sem), ERR_INVALID_HANDLE);
  RTS_UI32 ip = htonl(0x7F000001);
  char text[32];
  EXPECT_EQ(SysSockInetNtoa(&ip, text, sizeof text), ERR_OK);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(LogAdd(PLC_STD_LOGGER, 0x42, LOG_WARNING, 7, 0, "value %d", 5), ERR_OK);
  auto log = Sim::logRecord();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "value 5");
  EXPECT_EQ(log.back().cmpId, 0x42u);
  EXPECT_EQ(LogAdd(PLC_STD_LOGGER, 0x42, LOG_WARNING, 7, 0, nullptr), ERR_PARAMETER);
  PlcExceptFrame frame;
  SysExceptTry(&frame);
  EXPECT_EQ(SysExceptCatchException(&frame, 0x51), ERR_OK);
  SysExceptTry(&frame);
  Sim::raiseExceptionInFrame(0x51);
  EXPECT_EQ(SysExceptCatchException(&frame, 0x51), ERR_EXCEPTION);
}

struct JobParam {
  RTS_HANDLE handle;
  int value;
};

TEST_F(SystemTest, AsyncJobsRunOnTheWorkerAndAdvanceTheirState) {
  startWith("");
  JobParam p{RTS_INVALID_HANDLE, 0};
  RTS_I32 state = -1;
  PlcAsyncOptions options{0, 128, 0, RTS_INVALID_HANDLE, 0};
  PlcAsyncJob job{};
  job.pfJob = [](void* param) { static_cast<JobParam*>(param)->value = 42; };
  job.pJobParam = &p;
  job.pState = &state;
  job.pOptions = &options;
  ASSERT_EQ(AsyncAdd3(&job), ERR_OK);
  EXPECT_NE(p.handle, RTS_INVALID_HANDLE);
  while (__atomic_load_n(&state, __ATOMIC_ACQUIRE) < 2) SysTaskWaitSleep(RTS_INVALID_HANDLE, 1);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(p.value, 42);
  EXPECT_EQ(AsyncAdd3(nullptr), ERR_PARAMETER);
}

TEST_F(SystemTest, RetainSramHandedOverAtStartUpHoldsTheRetainAreas) {
  static RTS_UI8 s_sram[4096];
  static RTS_HANDLE s_event;
  static auto entry = [](PlcComponentEntry* e) -> RTS_RESULT {
    e->cmpId = 0x20000011;
    e->pfHookFunction = [](RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) -> RTS_RESULT {
      RTS_RESULT r;
      if (hook == CH_INIT3) {
        s_event = EventOpen(EVT_RetainGetSRAM, PLC_CMPID_RETAIN, &r);
        EventRegisterCallbackFunction(s_event, [](EventParam* p) {
          auto* sram = static_cast<EVTPARAM_RetainSRAM*>(p->pParameter);
          sram->pPhysicalAddress = nullptr;
          sram->pMappedAddress = s_sram;
          sram->ulSize = sizeof s_sram;
        }, 0);
      } else if (hook == CH_EXIT3) {
        EventClose(s_event);
      }
      return ERR_OK;
    };
    return ERR_OK;
  };
  ASSERT_EQ(PlcRegisterStaticComponent("retain", +entry), ERR_OK);
  startWith("");
  EXPECT_EQ(RetainSize(), sizeof s_sram);
  std::string json = R"({"name": "R", "areas": [{"name": "m", "size": 8},
                         {"name": "r", "segment": 32, "size": 8, "retain": true, "init": "0102"}],
                         "symbols": [{"path": "G.k", "type": "INT", "area": "r", "offset": 0}]})";
  std::string why;
  ASSERT_EQ(Sim::downloadText(json, "r.app", &why), ERR_OK) << why;
  void* address = nullptr;
  size_t size = 0;
  ASSERT_EQ(Sim::variableAddress("R.G.k", &address, &size), ERR_OK);
  EXPECT_EQ(address, s_sram);
  EXPECT_EQ(s_sram[0], 1);
  EXPECT_EQ(RetainFreeAll(), ERR_OK);
  RTS_I16 k = 0;
  EXPECT_EQ(Sim::readVariable("R.G.k", &k, sizeof k), ERR_OK);
  EXPECT_EQ(k, 0x0201);
}

}  // namespace
}  // namespace plcrt::testing
