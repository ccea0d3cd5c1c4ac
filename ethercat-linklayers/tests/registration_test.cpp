// Every link-layer library: found by its file name, registered
// through the looked-up symbol, exporting nothing but its contract.
#include <gtest/gtest.h>

#include <cstring>

#include "link_test_support.h"

namespace {

using linktest::LinkLibrary;

// The build supplies the names as a macro. Each must also be known to libraryFile(), or the load
// fails on the placeholder file name. The list feeds both the suite's parameters and the loop over
// the other layers.
std::vector<std::string> layerNames() { return {ECATLINK_LAYER_NAMES}; }

// The parameter is the layer's name, from which the tests form the file to load and the exported
// symbols: "SocketApi" gives "emllRegisterSocketApi" and "LinkRegisterSocketApi".
class RegistrationTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RegistrationTest, LibraryIsFoundByItsFileNameWithOneFunctionUnderBothNames) {
  // The last argument selects the library as shipped, since the exported names of the tests' build
  // differ.
  LinkLibrary lib(GetParam(), RTLD_LAZY | RTLD_GLOBAL, true);
  ASSERT_TRUE(lib.loaded()) << lib.error();
  void* stack = lib.symbol("emllRegister" + GetParam());
  void* own = lib.symbol("LinkRegister" + GetParam());
  // Checked before the comparison, so that two missing symbols cannot count as equal.
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(stack, own);
  EXPECT_NE(lib.symbol("vLink" + GetParam() + "SetLogParams"), nullptr);
  EXPECT_NE(lib.symbol("G_pLink" + GetParam() + "LogParms"), nullptr);
  EXPECT_NE(lib.symbol("LinkOsCreateThread"), nullptr);
  EXPECT_EQ(lib.symbol("EcLinkOpen"), nullptr);  // reached through the descriptor only
  EXPECT_EQ(lib.symbol("EcLinkIoctl"), nullptr);
  // The seams of the tests' build stay inside the shipped library.
  for (const char* seam : {"LinkOsSetPlatformRoot", "LinkOsPlatformPath", "LinkOsSetDevIoctl", "LinkOsDevIoctl",
                           "LinkOsSetXdpFlags", "LinkOsGetXdpFlags"}) {
    EXPECT_EQ(lib.symbol(seam), nullptr) << seam;
  }
}

// One row of refused registration arguments. Each row has a single wrong value, so a refusal can
// be traced to that check.
struct BadDescriptor {
  const char* what;
  EC_T_DWORD size;
  EC_T_DWORD signature;
  EC_T_DWORD version;
};

// The size must match exactly: 160 is accepted elsewhere, while both 159 and 161 are refused here.
TEST_P(RegistrationTest, BadDescriptorsAreRefusedAndLeftUntouched) {
  LinkLibrary lib(GetParam());
  ASSERT_TRUE(lib.loaded()) << lib.error();
  PF_emllRegister reg = lib.registration();
  ASSERT_NE(reg, nullptr);
  const BadDescriptor cases[] = {
      {"size 159", 159, EMLL_DRV_DESC_SIGNATURE, EMLL_DRV_DESC_VERSION},
      {"size 161", 161, EMLL_DRV_DESC_SIGNATURE, EMLL_DRV_DESC_VERSION},
      {"version 0x31000", 160, EMLL_DRV_DESC_SIGNATURE, 0x31000},
      {"signature", 160, 0x11AADDAB, EMLL_DRV_DESC_VERSION},
  };
  for (const BadDescriptor& c : cases) {
    rEMLL_LINK_DRV_DESC desc;
    // A pattern instead of zeros, so that a layer clearing the descriptor before checking it would
    // be caught as well.
    std::memset(&desc, 0xA5, sizeof desc);
    desc.dwValidationPattern = c.signature;
    desc.dwInterfaceVersion = c.version;
    // Taken after the signature and version are set, so the comparison covers every byte as the
    // layer received it.
    rEMLL_LINK_DRV_DESC copy = desc;
    EXPECT_EQ(reg(&desc, c.size), EC_E_BADPARAM) << c.what;
    EXPECT_EQ(std::memcmp(&desc, &copy, sizeof desc), 0) << c.what;
  }
  EXPECT_EQ(reg(nullptr, 160), EC_E_BADPARAM);
}

TEST_P(RegistrationTest, RegistrationFillsTheThirteenEntryPointsAndLeavesTheReservedSlots) {
  LinkLibrary lib(GetParam());
  ASSERT_TRUE(lib.loaded()) << lib.error();
  rEMLL_LINK_DRV_DESC desc;
  // Starts all slots at null, so an entry point that registration misses is still null in the loop
  // below.
  std::memset(&desc, 0, sizeof desc);
  desc.dwValidationPattern = EMLL_DRV_DESC_SIGNATURE;
  desc.dwInterfaceVersion = EMLL_DRV_DESC_VERSION;
  // A value that is neither null nor an address the layer would store: clearing a reserved slot
  // shows up just as writing to it does.
  void* marker = reinterpret_cast<void*>(0x5A5A5A5A5A5A5A5Aull);
  desc.pvReserved64 = desc.pvReserved72 = desc.pvReserved152 = marker;
  ASSERT_EQ(lib.registration()(&desc, sizeof desc), EC_E_NOERROR);
  // The entry points have different function types; casting them to void* lets one loop check them
  // all.
  void* const slots[] = {
      reinterpret_cast<void*>(desc.pfEcLinkOpen),          reinterpret_cast<void*>(desc.pfEcLinkClose),
      reinterpret_cast<void*>(desc.pfEcLinkSendFrame),     reinterpret_cast<void*>(desc.pfEcLinkSendAndFreeFrame),
      reinterpret_cast<void*>(desc.pfEcLinkRecvFrame),     reinterpret_cast<void*>(desc.pfEcLinkAllocSendFrame),
      reinterpret_cast<void*>(desc.pfEcLinkFreeSendFrame), reinterpret_cast<void*>(desc.pfEcLinkFreeRecvFrame),
      reinterpret_cast<void*>(desc.pfEcLinkGetEthernetAddress), reinterpret_cast<void*>(desc.pfEcLinkGetStatus),
      reinterpret_cast<void*>(desc.pfEcLinkGetSpeed),      reinterpret_cast<void*>(desc.pfEcLinkGetMode),
      reinterpret_cast<void*>(desc.pfEcLinkIoctl)};
  for (void* slot : slots) EXPECT_NE(slot, nullptr);
  EXPECT_EQ(desc.pvReserved64, marker);
  EXPECT_EQ(desc.pvReserved72, marker);
  EXPECT_EQ(desc.pvReserved152, marker);
}

// Serves mainly as an address that the test can recognise in the library's parameters.
EC_T_DWORD quietLog(EC_T_LOG_CONTEXT*, EC_T_DWORD, const char*, ...) { return 0; }

TEST_P(RegistrationTest, LogHookCopiesIntoTheLibraryWideParameters) {
  LinkLibrary lib(GetParam());
  ASSERT_TRUE(lib.loaded()) << lib.error();
  auto set = lib.function<void (*)(void*)>("vLink" + GetParam() + "SetLogParams");
  // The exported symbol is itself a pointer variable and dlsym returns its address, hence the
  // double pointer.
  auto parms = static_cast<EC_T_LOG_PARMS**>(lib.symbol("G_pLink" + GetParam() + "LogParms"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(parms, nullptr);
  // The starting state is level 3 with no log function, which holds as long as nothing has
  // configured this library in the process.
  EXPECT_EQ(linktest::copy((*parms)->dwLogLevel), 3u);
  EXPECT_EQ(linktest::copy((*parms)->pfLogMsg), nullptr);
  // Using the record's own address gives a non-null context without another object; taking it
  // inside the initializer is allowed because nothing is read through it.
  EC_T_LOG_PARMS mine{4, &quietLog, reinterpret_cast<EC_T_LOG_CONTEXT*>(&mine), {}};
  set(&mine);
  EXPECT_EQ(linktest::copy((*parms)->pfLogMsg), &quietLog);
  EXPECT_EQ(linktest::copy((*parms)->dwLogLevel), 4u);
  set(nullptr);
  // Null is ignored and does not remove the installed function.
  EXPECT_EQ(linktest::copy((*parms)->pfLogMsg), &quietLog);
}

// With RTLD_GLOBAL, symbols of a library loaded earlier can satisfy references in later ones. All
// layers carry OS functions of the same names, so without separate binding the second library
// could end up using the first one's state.
TEST_P(RegistrationTest, EachLibraryKeepsItsOwnOsStateUnderGlobalSymbols) {
  LinkLibrary first(GetParam(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_TRUE(first.loaded()) << first.error();
  for (const std::string& other : layerNames()) {
    // Loading the same file again would give the same library and so the same state.
    if (other == GetParam()) continue;
    LinkLibrary second(other, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_TRUE(second.loaded()) << second.error();
    auto flags2 = second.function<void (*)(EC_T_DWORD*, EC_T_DWORD*)>("LinkOsGetXdpFlags");
    ASSERT_NE(flags2, nullptr);
    // Changes the first library's flags while the second is loaded; the second must still report
    // its defaults.
    first.setXdpFlags(2, 1);
    EC_T_DWORD xdp = 0, bind = 0;
    flags2(&xdp, &bind);
    EXPECT_EQ(xdp, LINK_OS_DEFAULT_XDP_FLAGS) << other;
    EXPECT_EQ(bind, LINK_OS_DEFAULT_BIND_FLAGS) << other;
  }
}

// gtest accepts only letters, digits and underscores in the generated test names, so a layer name
// has to keep to these.
INSTANTIATE_TEST_SUITE_P(Layers, RegistrationTest, ::testing::ValuesIn(layerNames()),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

// The IP-core layers' function table request and their name texts.
class IpCoreTableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
    // Fills the descriptor through which request() and functionTable() reach the ioctl entry.
    ASSERT_EQ(lib_.registerLayer(), EC_E_NOERROR);
  }
  // Passes its arguments on unchecked, so tests can try null pointers and odd sizes;
  // functionTable() accepts nothing but a complete table. The null instance shows that no link has
  // to be open.
  EC_T_DWORD request(uint8_t* out, EC_T_DWORD size, EC_T_DWORD* written) {
    EC_T_LINK_IOCTLPARMS parms{};
    parms.pbyOutBuf = out;
    parms.dwOutBufSize = size;
    parms.pdwNumOutData = written;
    return lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_GET_IP_CORE_ITF, &parms);
  }
  linktest::LinkLibrary lib_{GetParam()};
};

TEST_P(IpCoreTableTest, TableRequestCopiesWholeSlotsOnly) {
  // A slot is an 8-byte pointer. Size 12 would hold one and a half slots and gets nothing, 16 gets
  // two, and 1000 is limited to the table's 408 bytes.
  struct Case {
    EC_T_DWORD size;
    EC_T_DWORD written;  // 99: left alone
  } cases[] = {{4, 99}, {12, 99}, {16, 16}, {1000, 408}, {408, 408}, {0, 99}};
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF full{};
  ASSERT_TRUE(lib_.functionTable(&full));
  for (const Case& c : cases) {
    uint8_t out[1000];
    std::memset(out, 0xCC, sizeof out);
    EC_T_DWORD written = 99;
    // A buffer too small for any slot is no error; the caller can tell only from the count, which
    // keeps its old value.
    ASSERT_EQ(request(out, c.size, &written), EC_E_NOERROR) << c.size;
    EXPECT_EQ(written, c.written) << c.size;
    // For the sizes that copy nothing this is 0: the comparison is then empty, and the next check
    // requires even the first byte to be untouched.
    EC_T_DWORD copied = c.written == 99 ? 0 : c.written;
    EXPECT_EQ(std::memcmp(out, &full, copied), 0) << c.size;
    if (copied < sizeof out) {
      // The first byte after the copy still has the fill value, so nothing was written past the
      // reported count.
      EXPECT_EQ(out[copied], 0xCC) << c.size;
    }
  }
  uint8_t out[8];
  EXPECT_EQ(request(out, 8, nullptr), EC_E_BADPARAM);
  EC_T_DWORD written = 0;
  EXPECT_EQ(request(nullptr, 8, &written), EC_E_BADPARAM);
  EXPECT_EQ(lib_.desc().pfEcLinkIoctl(nullptr, EC_LINKIOCTL_GET_IP_CORE_ITF, nullptr), EC_E_BADPARAM);
  EXPECT_NE(full.GetNumInterfaces, nullptr);
  EXPECT_NE(full.GetInterfaceInfo, nullptr);
}

TEST_P(IpCoreTableTest, InterfaceCountAddsToThePresetCount) {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ASSERT_TRUE(lib_.functionTable(&table));
  // Starts at 5 because 0 would not tell adding to the count from overwriting it.
  EC_T_DWORD count = 5;
  ASSERT_EQ(table.GetNumInterfaces(&count), EC_E_NOERROR);
  EXPECT_EQ(count, 5u);  // nothing discovered on this machine
  EC_T_ECM_IP_CORE_INTERFACE_INFO info{};
  // With no interface discovered, even index 0 is out of range.
  EXPECT_EQ(table.GetInterfaceInfo(0, &info), EC_E_BADPARAM);
}

TEST_P(IpCoreTableTest, TextSlotsAreCutAndTerminated) {
  EC_T_LINK_ECM_IP_CORE_FUNCTION_ITF table{};
  ASSERT_TRUE(lib_.functionTable(&table));
  std::string expectedName = GetParam() == "IpCoreUio" ? "LinkIpCoreUio" : GetParam();
  char text[64];
  ASSERT_EQ(table.GetName(text, sizeof text), EC_E_NOERROR);
  EXPECT_EQ(std::string(text), expectedName);
  char small[8];
  std::memset(small, 'x', sizeof small);
  // Size 5 leaves room for 4 characters and the terminator: "IpCoreXdp" becomes "IpCo" and
  // "LinkIpCoreUio" becomes "Link".
  ASSERT_EQ(table.GetName(small, 5), EC_E_NOERROR);
  EXPECT_EQ(std::string(small), expectedName.substr(0, 4));
  // Index 5 is the first byte beyond the given size and must not be touched.
  EXPECT_EQ(small[5], 'x');
  std::memset(small, 'x', sizeof small);
  // With size 0 not even a terminator fits, so the buffer is left alone and the call still
  // succeeds.
  ASSERT_EQ(table.GetName(small, 0), EC_E_NOERROR);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(table.GetName(nullptr, 5), EC_E_BADPARAM);
  ASSERT_EQ(table.GetVersionString(text, sizeof text), EC_E_NOERROR);
  EXPECT_STREQ(text, "3.6.2");
  ASSERT_EQ(table.GetAuthor(text, sizeof text), EC_E_NOERROR);
  EXPECT_STRNE(text, "");
  ASSERT_EQ(table.GetDescription(text, sizeof text), EC_E_NOERROR);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(table.GetCompileDate(text, sizeof text), EC_E_NOERROR);
  // The standard __DATE__ macro pads a one-digit day with a space, as in "Sep  5 2025"; the layer
  // has to remove that second space.
  EXPECT_EQ(std::string(text).find("  "), std::string::npos);  // "Sep 5 2025", no padding
  EXPECT_GE(std::strlen(text), 10u);
  ASSERT_EQ(table.GetCompileTime(text, sizeof text), EC_E_NOERROR);
  // The form "hh:mm:ss" always has 8 characters.
  EXPECT_EQ(std::strlen(text), 8u);
  EC_T_DWORD major = 0, minor = 0, patch = 0, build = 0;
  ASSERT_EQ(table.GetVersion(&major, &minor, &patch, &build), EC_E_NOERROR);
  // Packs the three parts into one number, 3 * 10000 + 6 * 100 + 2 = 30602, in agreement with the
  // version text above.
  EXPECT_EQ(major * 10000 + minor * 100 + patch, 30602u);
  EXPECT_EQ(build, 1191u);
  // One null output among four is enough for a refusal.
  EXPECT_EQ(table.GetVersion(&major, &minor, nullptr, &build), EC_E_BADPARAM);
}

// These names are written out and not taken from the build's list, so a further IP-core layer has
// to be added here by hand.
INSTANTIATE_TEST_SUITE_P(IpCoreLayers, IpCoreTableTest,
                         ::testing::Values("IpCoreXdp", "IpCoreUio", "IpCoreXdpVirtual", "IpCoreXdpRedirect"),
                         [](const auto& info) { return info.param; });

}  // namespace
