// The members that the common library's classes are described by stay in its export
// table, private ones too: a sweep that hides helpers must not take them
// along.

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/exported_names.h"

namespace {

using testing_support::endsWith;
using testing_support::exporterOf;

TEST(ExportedNames, NamedMembersAreInTheLibrarysExportTable) {
  // The program links the library; it is looked up, not loaded again.
  void* lib = dlopen("libmov_common.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "libmov_common.so is not loaded";
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"DetermineStateCallable::changePropertiesBegin",
       "_ZN6motion4core22DetermineStateCallable21changePropertiesBeginEv"},
      {"DetermineStateCallable::changePropertiesExecute",
       "_ZN6motion4core22DetermineStateCallable23changePropertiesExecuteERKN4comm9datalayer7VariantE"},
      {"DetermineStateCallable::internalStateSwitch",
       "_ZN6motion4core22DetermineStateCallable19internalStateSwitchEv"},
      {"DetermineStateCallable::switchExitExecute",
       "_ZN6motion4core22DetermineStateCallable17switchExitExecuteEv"},
      {"DetermineStateCallable::switchOperatingBegin",
       "_ZN6motion4core22DetermineStateCallable20switchOperatingBeginERN4comm9datalayer7VariantE"},
      {"DetermineStateCallable::switchOperatingExecute",
       "_ZN6motion4core22DetermineStateCallable22switchOperatingExecuteEv"},
      {"DetermineStateCallable::switchServiceBegin",
       "_ZN6motion4core22DetermineStateCallable18switchServiceBeginERN4comm9datalayer7VariantE"},
      {"DetermineStateCallable::switchServiceExecute",
       "_ZN6motion4core22DetermineStateCallable20switchServiceExecuteEv"},
      {"DetermineStateCallable::switchSetupBegin",
       "_ZN6motion4core22DetermineStateCallable16switchSetupBeginERN4comm9datalayer7VariantE"},
      {"DetermineStateCallable::switchSetupExecute",
       "_ZN6motion4core22DetermineStateCallable18switchSetupExecuteEv"},
  };
  for (const auto& c : cases) {
    const char* file = exporterOf(lib, c.symbol);
    EXPECT_TRUE(file != nullptr && endsWith(file, "/libmov_common.so"))
        << c.name << " is not exported by libmov_common.so";
  }
  dlclose(lib);
}

}  // namespace
