// The sync bundle's component start against a kernel extension table of the
// test's own: what the kernel answers decides the result, and a
// registration of commands or configuration that fails on the kernel's side
// is traced and leaves the start successful.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log/diagnosis/i_registration4.h"
#include "journal_double.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion_sync_bundle.h"

namespace {

using motion::sync::DebugTrace;
using motion::sync::bundle::MotionSyncBundle;
using motion::sync::test::JournalDouble;

motion::core::job::JobDataIDMgr g_ids;

// A kernel handle of no motion system, with or without a job-data manager:
// the frame's helpers and the sync commands find no factory to register at.
class BareExt : public motion::core::MotionExt {
 public:
  explicit BareExt(bool withIds) : m_withIds(withIds) {}
  motion::core::job::SectionManager* getSectionMgr() const override { return nullptr; }
  void* getJobDataMgr() const override {
    return m_withIds ? static_cast<motion::core::job::IJobDataIDMgr*>(&g_ids) : nullptr;
  }

 private:
  bool m_withIds;
};

struct Kernel {
  MovResult answer = 0x100000;
  bool handOut = true;
  bool withIds = true;
  std::string seenName;
  std::string seenGroup;
};
Kernel g_kernel;

MovResult createExt(void*, const motion::core::ComponentVersionAdd& version,
                    std::unique_ptr<motion::core::IMotionExt>& out) {
  g_kernel.seenName = version.bundleName;
  g_kernel.seenGroup = version.application;
  if (g_kernel.handOut) out = std::make_unique<BareExt>(g_kernel.withIds);
  return g_kernel.answer;
}

class SyncBundleStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    g_kernel = Kernel{};
    table.handle = &g_kernel;
    table.create = &createExt;
  }
  MotionExtensionIfT table{};
  JournalDouble journal;
};

TEST_F(SyncBundleStartTest, TheKernelsAnswerDecidesTheStart) {
  struct Case {
    const char* name;
    bool withTable;
    MovResult answer;
    bool handOut;
    bool withIds;
    int result;
    const char* trace;  // the error that names the cause; null: none
  };
  const Case cases[] = {
      {"refused", true, 0xF0100001u, false, true, 70001,
       "MotionSyncBundle: Can't register bundle in mov.kernel! Result: 0x0f0100001"},
      {"accepted without a handle", true, 0x100000u, false, true, 70001,
       "MotionSyncBundle: Can't register bundle in mov.kernel! Result: 0x0100000"},
      {"no extension table", false, 0x100000u, true, true, 70006, "Failed to retrieve the motionExtIf"},
      {"no job-data manager", true, 0x100000u, true, false, 70006,
       "Failed to retrieve the jobDataIdMgr from motionExtIf"},
      // Nothing to register at: both registrations fail and say so; the
      // start still succeeds and the handle is kept until the stop.
      {"registrations fail", true, 0x100000u, true, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_kernel.answer = c.answer;
    g_kernel.handOut = c.handOut;
    g_kernel.withIds = c.withIds;
    MotionSyncBundle bundle;
    bundle.setBundleName("motion.sync");
    if (c.withTable) bundle.cMotionServiceAdded(&table);
    ASSERT_EQ(0, bundle.init());
    const std::size_t before = journal.entries().size();
    EXPECT_EQ(c.result, bundle.start());
    std::string seen;
    const auto entries = journal.entries();
    for (std::size_t i = before; i < entries.size(); ++i) seen += entries[i].empty() ? "\n" : entries[i][0] + "\n";
    if (c.trace != nullptr) {
      EXPECT_NE(seen.find(c.trace), std::string::npos) << seen;
      EXPECT_EQ(seen.find("ObjRegister::registerOnMovKernel()"), std::string::npos) << seen;
    } else {
      EXPECT_NE(seen.find("ObjRegister::registerConfigOnMovKernel()"), std::string::npos) << seen;
      EXPECT_NE(seen.find("ObjRegister::registerOnMovKernel()"), std::string::npos) << seen;
      const std::size_t step = seen.find("ObjRegister::registerOnMovKernel()");
      EXPECT_TRUE(seen.find("failed to run provider manager", step) != std::string::npos ||
                  seen.find("command failed", step) != std::string::npos)
          << seen;
      EXPECT_NE(nullptr, motion::sync::Frame::getInstance().getMotionExtIF());
      EXPECT_EQ("motion.sync", g_kernel.seenName);
      EXPECT_EQ("app.motion", g_kernel.seenGroup);
    }
    if (!c.withTable) {
      EXPECT_NE(seen.find("MotionSyncBundle m_motionExtIF is not set."), std::string::npos) << seen;
    }
    EXPECT_EQ(0, bundle.stop());
    EXPECT_EQ(nullptr, motion::sync::Frame::getInstance().getMotionExtIF());
    EXPECT_EQ(0, bundle.deinit());
  }
}

// The sync diagnosis texts: the file below the bundle root (an empty root
// gives the path from "/resources"), registered and unregistered with that
// path; a refusal by the service is traced with its code and nothing else
// happens.
TEST_F(SyncBundleStartTest, TheDiagnosisTextsComeFromTheFileBelowTheBundleRoot) {
  struct Registration : common::log::diagnosis::IRegistration4 {
    int32_t registerDefaultDiagnoses(const std::string& path,
                                     std::shared_ptr<common::log::diagnosis::ILog4>& log) override {
      registered.push_back(path);
      log.reset();
      return answer;
    }
    int32_t unregisterDefaultDiagnoses(const std::string& path) override {
      unregistered.push_back(path);
      return answer;
    }
    int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }
    int32_t answer = 0;
    std::vector<std::string> registered;
    std::vector<std::string> unregistered;
  } service;
  MotionSyncBundle bundle;
  EXPECT_EQ(bundle.getDiagnosticsJsonFilePath(), "/resources/diagnostics/mov_sync_diagnostics_en-US.json");
  bundle.setBundlePath("/opt/sync");
  const std::string path = "/opt/sync/resources/diagnostics/mov_sync_diagnostics_en-US.json";
  EXPECT_EQ(bundle.getDiagnosticsJsonFilePath(), path);
  bundle.registerDiagnostics(&service);
  bundle.unregisterDiagnostics(&service);
  EXPECT_EQ(service.registered, std::vector<std::string>{path});
  EXPECT_EQ(service.unregistered, std::vector<std::string>{path});
  EXPECT_EQ(journal.count("Register diagnostics from " + path), 1u);
  EXPECT_EQ(journal.count("Unregister diagnostics from " + path), 1u);
  EXPECT_EQ(journal.count("failed with error code"), 0u);

  service.answer = static_cast<int32_t>(0x80000001u);
  bundle.registerDiagnostics(&service);
  bundle.unregisterDiagnostics(&service);
  EXPECT_EQ(journal.count("Calling 'registerDefaultDiagnoses' failed with error code 0x80000001"), 1u);
  EXPECT_EQ(journal.count("Calling 'unregisterDefaultDiagnoses' failed with error code 0x80000001"), 1u);
  EXPECT_EQ(journal.field("Calling 'registerDefaultDiagnoses' failed", "PRIORITY"), "3") << "an error";
  EXPECT_EQ(journal.field("Register diagnostics from", "PRIORITY"), "6") << "a message";
  EXPECT_EQ(service.registered.size(), 2u);
}

}  // namespace
