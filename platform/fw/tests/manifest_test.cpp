#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "fw_test_support.h"
#include "platform/fw/manifest.h"
#include "testing/build_path.h"

namespace fw {
namespace {

TEST(ManifestParse, HeaderLinesBecomeKeysAndTrimmedValues) {
  Manifest manifest;
  std::string error;
  ASSERT_TRUE(parseManifest("Bundle-Name: Toy  \n\nBundle-Library:libtoy.so\r\nX-Url: http://a:b\n", manifest, error))
      << error;
  EXPECT_EQ(manifest.at("Bundle-Name"), "Toy");
  EXPECT_EQ(manifest.at("Bundle-Library"), "libtoy.so");
  EXPECT_EQ(manifest.at("X-Url"), "http://a:b");
}

TEST(ManifestParse, BadTextsAreRefusedWithTheLine) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"Bundle-Name: a\nno colon here\n", "line 2: no ':'"},
      {": value\n", "line 1: empty key"},
      {"A: 1\nA: 2\n", "line 2: key 'A' given twice"},
      {"A: " + std::string(MANIFEST_MAX_LINE, 'x') + "\n", "line 1: longer than"},
      {std::string("A: x\0y\n", 7), "zero byte"},
      {std::string(MANIFEST_MAX_BYTES + 1, '\n'), "larger than"},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    std::string error;
    EXPECT_FALSE(parseManifest(c.text, manifest, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

class BundleFolderTest : public ::testing::Test {
 protected:
  std::string load(const std::string& root) {
    BundleDefinition definition;
    std::string error;
    EXPECT_FALSE(loadBundleFolder(root, definition, error));
    EXPECT_EQ(definition.library, nullptr);
    return error;
  }
  test::TempDir m_dir;
};

TEST_F(BundleFolderTest, FolderWithManifestAndLibraryLoads) {
  const std::string root = test::layoutBundle(m_dir.path(), "provider", testing_support::buildPath(TOY_PROVIDER_LIB), "Bundle-Name: P\n");
  BundleDefinition definition;
  std::string error;
  ASSERT_TRUE(loadBundleFolder(root, definition, error)) << error;
  EXPECT_EQ(definition.root, std::filesystem::canonical(root).string());
  EXPECT_NE(definition.create, nullptr);
  EXPECT_NE(definition.destroy, nullptr);
  ASSERT_NE(definition.library, nullptr);
  dlclose(definition.library);
}

TEST_F(BundleFolderTest, MissingOrWrongFoldersAreRefused) {
  EXPECT_NE(load(m_dir.path() + "/absent").find("does not exist"), std::string::npos);
  test::writeFile(m_dir.path() + "/file", "x");
  EXPECT_NE(load(m_dir.path() + "/file").find("is not a folder"), std::string::npos);
  std::filesystem::create_directories(m_dir.path() + "/empty");
  EXPECT_NE(load(m_dir.path() + "/empty").find("cannot open"), std::string::npos);
}

TEST_F(BundleFolderTest, LibraryNamesThatLeaveTheRootAreRefused) {
  const std::string root = test::layoutBundle(m_dir.path(), "b", testing_support::buildPath(TOY_PROVIDER_LIB), "Bundle-Name: B\n");
  const std::string outside = test::layoutBundle(m_dir.path(), "other", testing_support::buildPath(TOY_PROVIDER_LIB), "");
  std::filesystem::create_symlink(outside + "/libfw_toy_provider.so", root + "/liblink.so");
  const struct {
    const char* library;
    const char* expected;
  } cases[] = {
      {"", "no Bundle-Library"},
      {"../other/libfw_toy_provider.so", "not a file name inside"},
      {"/usr/lib/libc.so.6", "not a file name inside"},
      {"..", "not a file name inside"},
      {"libabsent.so", "missing or lies outside"},
      {"liblink.so", "missing or lies outside"},
  };
  for (const auto& c : cases) {
    test::writeFile(root + "/bundle.manifest", std::string("Bundle-Library: ") + c.library + "\n");
    const std::string error = load(root);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.library << ": " << error;
  }
}

TEST_F(BundleFolderTest, LibraryWithoutEntryPointsFailsWithTheLoaderText) {
  const std::string root = test::layoutBundle(m_dir.path(), "plain", testing_support::buildPath(TOY_NO_ENTRY_LIB), "");
  const std::string error = load(root);
  EXPECT_NE(error.find("has no entry point"), std::string::npos) << error;
  EXPECT_NE(error.find("platformBundle_create"), std::string::npos) << error;
}

TEST_F(BundleFolderTest, ManifestWithoutColonFailsTheBundle) {
  const std::string root = test::layoutBundle(m_dir.path(), "bad", testing_support::buildPath(TOY_PROVIDER_LIB), "Bundle-Name P\n");
  const std::string error = load(root);
  EXPECT_NE(error.find("bundle.manifest: manifest line 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace fw
