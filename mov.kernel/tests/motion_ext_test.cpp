// The extension table: an extension registers with its version record and
// receives its handle; a second registration of the same bundle is refused;
// deleting the handle clears the system, bringing it out of "Running" first.

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion_cmd_fixture.h"

namespace cmdtest {
namespace {

class ExtKernelTest : public CmdKernelTest {
 protected:
  void SetUp() override {
    CmdKernelTest::SetUp();
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
  }
  void TearDown() override {
    ext.reset();
    other.reset();
    kernelExt.init(nullptr);
    CmdKernelTest::TearDown();
  }
  MotionResult create(const char* bundle, std::unique_ptr<IMotionExt>& out) {
    ComponentVersionAdd v;
    v.bundleName = bundle;
    v.application = "app.motion";
    v.major = 1;
    MotionExtensionIfT* t = kernelExt.getMotionExtensionIf();
    return t->create(t->handle, v, out);
  }
  bool active(const char* bundle) {
    for (const auto& b : kernel->system.getBundleManager()->getBundleVersions()) {
      if (b.bundleName == bundle) return b.active;
    }
    return false;
  }
  MotionExtension kernelExt;
  std::unique_ptr<IMotionExt> ext;
  std::unique_ptr<IMotionExt> other;
};

TEST_F(ExtKernelTest, AnExtensionRegistersOnceAndReachesTheKernelsManagers) {
  MotionExtensionIfT* t = kernelExt.getMotionExtensionIf();
  EXPECT_EQ(t->handle, static_cast<void*>(&kernel->system));
  for (void* w : t->reserved2) EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(kernelExt.isRegistered());

  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(active("com.example.ext"));
  EXPECT_EQ(ext->getObjManager(), kernel->system.getObjectManager());
  EXPECT_EQ(ext->getObjFactory(), kernel->system.getObjFactory());
  EXPECT_EQ(ext->getGenericCmdFactory(), kernel->system.getGenericCmdFactory());
  EXPECT_EQ(ext->getExtCfgMgr(), kernel->system.getExtCfgMgr());
  EXPECT_NE(ext->getSectionMgr(), nullptr);

  EXPECT_EQ(create("com.example.ext", other), 0xF0100005u) << "the same bundle while its handle lives";
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(create("", other), 0xF010000Cu);
  EXPECT_EQ(other, nullptr);
  std::unique_ptr<IMotionExt> none;
  EXPECT_EQ(t->create(nullptr, ComponentVersionAdd{}, none), 0xF0100001u);

  ext.reset();
  EXPECT_FALSE(active("com.example.ext"));
  EXPECT_EQ(create("com.example.ext", ext), 0x100000u) << "a deleted handle's bundle registers again";
}

TEST_F(ExtKernelTest, DeletingTheHandleLeavesRunningBeforeTheObjectsAreCleared) {
  runWith({"A", "B"});
  ASSERT_EQ(create("com.example.ext", ext), 0x100000u);
  ext.reset();
  EXPECT_STRNE(kernel->motionSys.getMotionState(), "Running");
  std::vector<std::string> names;
  kernel->system.getObjectManager()->getMotionObjectNames(names, ObjectType::Undefined);
  EXPECT_TRUE(names.empty()) << "the system was cleared";
  EXPECT_TRUE(trace.contains("Clean up whole system finished"));
}

TEST_F(ExtKernelTest, ReplacingAHandleRemovesTheFormerBundleFirst) {
  ASSERT_EQ(create("com.example.one", ext), 0x100000u);
  ASSERT_EQ(create("com.example.two", ext), 0x100000u);
  EXPECT_FALSE(active("com.example.one"));
  EXPECT_TRUE(active("com.example.two"));
}

}  // namespace
}  // namespace cmdtest
