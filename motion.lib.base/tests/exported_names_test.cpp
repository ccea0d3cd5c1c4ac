// The members that the base library's classes are described by stay in its export
// table, private ones too: a sweep that hides helpers must not take them
// along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

// Looks up each member by its mangled name, which encodes class, parameter types and constness.
// Changing a signature therefore changes the symbol: without its const, calculateExtrapolation
// would start with _ZN instead of _ZNK, and the entry here has to follow.
TEST(ExportedNames, NamedMembersAreInTheLibrarysExportTable) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_base.so", RTLD_NOW | RTLD_NOLOAD);
  // With RTLD_NOLOAD a library that is not yet in the process gives null; the test ends here
  // because the lookups need the handle.
  ASSERT_NE(lib, nullptr) << "libmov_base.so is not loaded";
  // The readable name serves the failure message only, the lookup uses the symbol.
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"Extrapolate::calculateExtrapolation",
       "_ZNK6motion4core11Extrapolate22calculateExtrapolationERKNS0_7PosDataERS2_"},
      {"Extrapolate::updateInternalValues",
       "_ZN6motion4core11Extrapolate20updateInternalValuesERKNS0_7PosDataE"},
      {"ExtrapolatePosOnly::calculateExtrapolation",
       "_ZNK6motion4core18ExtrapolatePosOnly22calculateExtrapolationERKNS0_7PosDataERS2_"},
      {"ExtrapolatePosOnly::updateInternalValues",
       "_ZN6motion4core18ExtrapolatePosOnly20updateInternalValuesERKNS0_7PosDataE"},
      {"UnitHelperInit::defineForceUnits",
       "_ZN6motion4core14UnitHelperInit16defineForceUnitsEv"},
      {"UnitHelperInit::defineFrequencyUnits",
       "_ZN6motion4core14UnitHelperInit20defineFrequencyUnitsEv"},
      {"UnitHelperInit::defineLinearAccelerationUnits",
       "_ZN6motion4core14UnitHelperInit29defineLinearAccelerationUnitsEv"},
      {"UnitHelperInit::defineLinearJerkUnits",
       "_ZN6motion4core14UnitHelperInit21defineLinearJerkUnitsEv"},
      {"UnitHelperInit::defineLinearPositionUnits",
       "_ZN6motion4core14UnitHelperInit25defineLinearPositionUnitsEv"},
      {"UnitHelperInit::defineLinearUnits",
       "_ZN6motion4core14UnitHelperInit17defineLinearUnitsEv"},
      {"UnitHelperInit::defineLinearVelocityUnits",
       "_ZN6motion4core14UnitHelperInit25defineLinearVelocityUnitsEv"},
      {"UnitHelperInit::defineRotationalUnits",
       "_ZN6motion4core14UnitHelperInit21defineRotationalUnitsEv"},
      {"UnitHelperInit::defineTimeUnits",
       "_ZN6motion4core14UnitHelperInit15defineTimeUnitsEv"},
      {"UnitHelperInit::defineTorqueRampUnits",
       "_ZN6motion4core14UnitHelperInit21defineTorqueRampUnitsEv"},
      {"UnitHelperInit::defineTorqueUnits",
       "_ZN6motion4core14UnitHelperInit17defineTorqueUnitsEv"},
      {"UnitHelperInit::defineUnit",
       "_ZN6motion4core14UnitHelperInit10defineUnitENS0_4UnitERKNS0_10UnitHelper14ConversionDataE"},
  };
  // EXPECT instead of ASSERT, so that one run reports every missing member.
  for (const auto& c : cases) {
    const char* file = exporterOf(lib, c.symbol);
    // Checking the file as well rejects a symbol that another library provides. The leading slash
    // demands the whole file name, not just a matching ending.
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_base.so"))
        << c.name << " is not exported by libmov_base.so";
  }
  // Gives back the reference that the successful dlopen took, even though it loaded nothing.
  dlclose(lib);
}

}  // namespace
