// The members that the command library's classes are described by stay in its export
// table, private ones too: a sweep that hides helpers must not take them
// along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

// Looks up each listed member by its mangled symbol. The symbol encodes the parameter types, so a
// changed signature or constness breaks an entry even when the member's name stays the same; the
// table has to follow such a change.
TEST(ExportedNames, NamedMembersAreInTheLibrarysExportTable) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_commands.so", RTLD_NOW | RTLD_NOLOAD);
  // Stops the test before a null handle is used. Nothing needs closing on this path, since no
  // handle was obtained.
  ASSERT_NE(lib, nullptr) << "libmov_commands.so is not loaded";
  // The readable name serves the failure message; the lookup uses the symbol alone.
  static const struct {
    const char* name;
    // A lookup in the dynamic symbol table takes the mangled form, not the C++ name. Long symbols
    // are split into adjacent literals, which are joined without a gap, so a split may fall
    // anywhere in the name.
    const char* symbol;
  } cases[] = {
      {"AxsCmdProbe::getDifferVal",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe12getDifferValERNS0_4data17ActualProbeValueTE"},
      {"AxsCmdProbe::getEdge",
       "_ZNK6motion4core3cmd3axs11AxsCmdProbe7getEdgeENS2_11GetEdgeTypeERd"},
      {"AxsCmdProbe::initProbe",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe9initProbeEv"},
      {"AxsCmdProbe::setCmdInternalData",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe18setCmdInternalDataEPNS0_4IObjENS2_12ProbeAxsTypeES6_NS1_5p"
       "robe10ProbeIndexERNS1_10ProbeDataTERKNS0_3dia13CmdSourceInfoE"},
      {"AxsCmdProbe::setDeviceItf",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe12setDeviceItfENS2_12ProbeAxsTypeEPNS0_4IObjES4_S6_RKNS1_10P"
       "robeDataTERKNS0_3dia13CmdSourceInfoE"},
      {"AxsCmdProbe::setValToAxisData",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe16setValToAxisDataENS1_5probe10ProbeIndexERKNS0_4data17Actua"
       "lProbeValueTE"},
      {"AxsCmdProbe::shutDownProbe",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe13shutDownProbeEv"},
      {"AxsCmdProbe::updateProbe",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe11updateProbeEv"},
      {"AxsCmdProbe::getExpectWindowSetting",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe22getExpectWindowSettingERKNS0_3cfg7IAxsCfgERNS1_10ProbeData"
       "TERN4comm11axisprofile14ProbeExtConfigERKNS0_3dia13CmdSourceInfoE"},
      {"AxsCmdProbe::getDeadTimeCompensateSetting",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe28getDeadTimeCompensateSettingERKNS0_3cfg7IAxsCfgERKNS1_10Pr"
       "obeDataTERN4comm11axisprofile14ProbeExtConfigERKNS0_3dia13CmdSourceInfoE"},
      {"AxsCmdProbe::getValFromDevice",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe16getValFromDeviceERNS0_4data17ActualProbeValueTE"},
      {"AxsCmdProbe::shutDownCheck",
       "_ZN6motion4core3cmd3axs11AxsCmdProbe13shutDownCheckERKNS0_4data17ActualProbeValueTE"},
      {"AxsCmdProbeAbort::setDeviceItf",
       "_ZN6motion4core3cmd3axs16AxsCmdProbeAbort12setDeviceItfENS2_12ProbeAxsTypeEPNS0_4IObjES4_S6_RKNS"
       "1_10ProbeDataTERKNS0_3dia13CmdSourceInfoE"},
      {"AxsCmdProbeAbort::updateProbeStatus",
       "_ZN6motion4core3cmd3axs16AxsCmdProbeAbort17updateProbeStatusENS1_5probe11ProbeStatusE"},
      {"AxsCmdStop::doStop",
       "_ZN6motion4core3cmd3axs10AxsCmdStop6doStopEv"},
      {"AxsCmdStop::doUnStop",
       "_ZN6motion4core3cmd3axs10AxsCmdStop8doUnStopEv"},
      {"CmdBuffer::clear",
       "_ZN6motion4core3cmd9CmdBuffer5clearEv"},
      {"CmdOptHandler::addCmdOptionToMap",
       "_ZN6motion4core3cmd13CmdOptHandler17addCmdOptionToMapERKNSt7__cxx1112basic_stringIcSt11char_trai"
       "tsIcESaIcEEERSt10unique_ptrINS1_10ICmdOptionESt14default_deleteISC_EEj"},
      {"CmdOptHandler::getMetaInfo",
       "_ZN6motion4core3cmd13CmdOptHandler11getMetaInfoERKNS2_10OptionDataE"},
      {"CmdOptHandler::insertEternalOpt",
       "_ZN6motion4core3cmd13CmdOptHandler16insertEternalOptEPNS1_24IGenericCmdOptionFactoryEPNS0_4IObjE"
       "NS0_10ObjectTypeE"},
      {"CmdOptHandler::removeOptLogic",
       "_ZN6motion4core3cmd13CmdOptHandler14removeOptLogicERKNSt7__cxx1112basic_stringIcSt11char_traitsI"
       "cESaIcEEEb"},
      {"CmdOptHandler::switchEternalState",
       "_ZN6motion4core3cmd13CmdOptHandler18switchEternalStateERNS2_10OptionDataE"},
      {"CmdOptHandler::switchOnceState",
       "_ZN6motion4core3cmd13CmdOptHandler15switchOnceStateERNS2_10OptionDataE"},
      {"CmdOptHandler::switchPermState",
       "_ZN6motion4core3cmd13CmdOptHandler15switchPermStateERNS2_10OptionDataE"},
      {"CmdOptHandler::tryToApplyCmdOption",
       "_ZN6motion4core3cmd13CmdOptHandler19tryToApplyCmdOptionEPKNS1_10ICmdOptionEPNS1_4ICmdENS0_3job11"
       "OptMetaInfoE"},
      {"CmdOptHandler::updateCmdOptString",
       "_ZN6motion4core3cmd13CmdOptHandler18updateCmdOptStringEv"},
      {"GenericCmdOptionFactory::getCmdOptionName",
       "_ZN6motion4core3cmd23GenericCmdOptionFactory16getCmdOptionNameB5cxx11ERKNS1_9CmdTypeIDE"},
      {"CmdOptionPCS::convertSetToQuaternions",
       "_ZN6motion4core3cmd12CmdOptionPCS23convertSetToQuaternionsERKNS0_3cfg6PCSSetERN5Eigen6MatrixIdLi3ELi1ELi0ELi3E"
       "Li1EEERNS7_10QuaternionIdLi0EEE"},
      {"CmdOptionPCS::determineRotCapabilities",
       "_ZN6motion4core3cmd12CmdOptionPCS24determineRotCapabilitiesERKN5Eigen10QuaternionIdLi0EEE"},
      {"CmdOptionToolLengths::convertSetToQuaternions",
       "_ZN6motion4core3cmd20CmdOptionToolLengths23convertSetToQuaternionsERKNS0_3cfg11ToolDataSetERN5Eigen6MatrixIdLi3"
       "ELi1ELi0ELi3ELi1EEERNS7_10QuaternionIdLi0EEE"},
      {"CmdOptionToolLengths::determineRotCapabilities",
       "_ZN6motion4core3cmd20CmdOptionToolLengths24determineRotCapabilitiesERKN5Eigen10QuaternionIdLi0EEE"},
      {"KinCmd::runTrafoJobList",
       "_ZN6motion4core3cmd3kin6KinCmd15runTrafoJobListEPNS0_3job8IJobListERKNS4_14JobListContextEPKNS4_11IJobSectio"
       "nESC_"},
  };
  // Expectations, not assertions: one absent symbol leaves the rest of the table checked and still
  // reaches dlclose.
  for (const auto& c : cases) {
    const char* file = exporterOf(lib, c.symbol);
    // Being found is not enough. A lookup through a handle can also reach the libraries this one
    // depends on, so the file that provides the symbol must be libmov_commands.so itself. The null
    // test comes first and keeps endsWith from getting a null path. The slash in the suffix keeps
    // a file whose name merely ends alike from matching.
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_commands.so"))
        << c.name << " is not exported by libmov_commands.so";
  }
  // RTLD_NOLOAD still takes a reference on the loaded library; this gives it back and does not
  // unload what the program is linked with.
  dlclose(lib);
}

// The PCS and tool-lengths options share one conversion of a set; only the
// options' own steps are exported, not the shared helper.
TEST(ExportedNames, TheOptionsSharedSetConversionIsNotExported) {
  // Finds the library only if it is already in the process; a null answer means the program did
  // not load it, not that the file is absent.
  void* lib = dlopen("libmov_commands.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "libmov_commands.so is not loaded";
  // Both symbols belong to the shared helper. The options' own steps are in the table of the first
  // test under other symbols, so hiding the helper must leave those alone.
  for (const char* symbol :
       {"_ZN6motion4core3cmd10coord_sets23convertSetToQuaternionsINS0_3cfg6PCSSetEEEvRKT_RN5Eigen6MatrixIdLi3ELi1ELi0EL"
        "i3ELi1EEERNS9_10QuaternionIdLi0EEE",
        "_ZN6motion4core3cmd10coord_sets23convertSetToQuaternionsINS0_3cfg11ToolDataSetEEEvRKT_RN5Eigen6MatrixIdLi3ELi1E"
        "Li0ELi3ELi1EEERNS9_10QuaternionIdLi0EEE"}) {
    // Here null is the wanted answer. A symbol that no longer exists gives null as well, so these
    // strings must follow the helper's signature to keep their meaning.
    EXPECT_EQ(exporterOf(lib, symbol), nullptr) << symbol;
  }
  // Reached after failed expectations too, so the reference is returned whenever the handle was
  // obtained.
  dlclose(lib);
}

// One table holds both expectations; the flag picks the comparison, so an entry moves from
// exported to hidden by its flag alone.
TEST(ExportedNames, TheFrameRingsOperationsAreExportedAndItsOwnershipTestIsNot) {
  // The ring's take and resize are operations of their own; only the buffer
  // calls them. Whether a frame is the ring's is the buffer's own helper.
  void* lib = dlopen("libmov_commands.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "libmov_commands.so is not loaded";
  static const struct {
    const char* name;
    const char* symbol;
    // True demands that the symbol is found, false that the lookup gives null.
    bool exported;
  } cases[] = {
      {"CircularBuffer::get", "_ZN6motion4core3cmd14CircularBuffer3getEv", true},
      {"CircularBuffer::resize", "_ZN6motion4core3cmd14CircularBuffer6resizeEj", true},
      {"CircularBuffer::owns", "_ZNK6motion4core3cmd14CircularBuffer4ownsEPKNS1_9ICmdFrameE", false},
      {"CmdBuffer::init", "_ZN6motion4core3cmd9CmdBuffer4initEj", true},
  };
  for (const auto& c : cases) {
    if (c.exported) {
      // Any provider will do here; unlike in the first test, the file that exports the symbol is
      // not compared.
      EXPECT_NE(exporterOf(lib, c.symbol), nullptr) << c.name << " is not exported";
    } else {
      EXPECT_EQ(exporterOf(lib, c.symbol), nullptr) << c.name << " is exported";
    }
  }
  dlclose(lib);
}

}  // namespace
