#include "comm/datalayer/filesystem_helper.h"

#include <sys/stat.h>

#include <thread>

#include "persistence_test_util.h"

namespace persistence_test {
namespace {

using Fs = FileSystemHelper;

class FileSystemHelperTest : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return dir.path() + "/" + relative; }
  TempDir dir;
};

TEST_F(FileSystemHelperTest, ExistenceTestsTellFilesFromFolders) {
  writeFile(at("file"), "x");
  EXPECT_TRUE(Fs::fileExists(at("file")));
  EXPECT_FALSE(Fs::dirExists(at("file")));
  EXPECT_FALSE(Fs::fileExists(dir.path()));
  EXPECT_TRUE(Fs::dirExists(dir.path()));
  EXPECT_FALSE(Fs::fileExists(at("missing")));
  EXPECT_FALSE(Fs::dirExists(at("missing")));
}

TEST_F(FileSystemHelperTest, CreateDirCreatesMissingFoldersFromTheTopDown) {
  EXPECT_TRUE(Fs::createDir(dir.path()));
  EXPECT_TRUE(Fs::createDir(at("a/b/c")));
  EXPECT_TRUE(Fs::dirExists(at("a/b/c")));
  EXPECT_TRUE(Fs::createDir(at("d/")));
  EXPECT_TRUE(Fs::dirExists(at("d")));
  EXPECT_TRUE(Fs::createDir(at("a/b/c")));  // existing: nothing to do
}

TEST_F(FileSystemHelperTest, CreateDirOfRelativePathWithoutExistingFolderRecordsNoValidFolder) {
  EXPECT_FALSE(Fs::createDir("pst-no-such-folder-xyz/a"));
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_NO_VALID_FOLDER);
  EXPECT_EQ(error.dlResult, DL_INVALID_VALUE);
  EXPECT_EQ(error.errNbr, 0u);
  EXPECT_EQ(error.detail, "No valid folder found in 'pst-no-such-folder-xyz/a'");
}

TEST_F(FileSystemHelperTest, CreateDirBelowAFileRecordsMkdirWithSystemError) {
  writeFile(at("file"), "x");
  EXPECT_FALSE(Fs::createDir(at("file/sub")));
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_MKDIR);
  EXPECT_EQ(error.dlResult, DL_CREATION_FAILED);
  EXPECT_EQ(error.errNbr, static_cast<uint32_t>(ENOTDIR));
  EXPECT_EQ(error.detail, Fs::getErrorAsString(ENOTDIR, ""));
}

TEST_F(FileSystemHelperTest, WriteReplacesContentCompletelyAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(Fs::createAndWriteFile(at("sub/f.json"), "a much longer first content"));
  ASSERT_TRUE(Fs::createAndWriteFile(at("sub/f.json"), "short"));
  EXPECT_EQ(readFile(at("sub/f.json")), "short");
  std::vector<std::string> entries;
  ASSERT_TRUE(Fs::findFiles(at("sub/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("sub/f.json")});
}

TEST_F(FileSystemHelperTest, WrittenFilesFollowTheUmaskAndPrivateFilesAreOwnerOnly) {
  const mode_t previous = ::umask(027);
  ASSERT_TRUE(Fs::createAndWriteFile(at("shared"), "x"));
  ASSERT_TRUE(Fs::createAndWriteFile(at("private"), "secret", FileAccess::Private));
  ASSERT_TRUE(Fs::createDir(at("folder")));
  ::umask(previous);
  EXPECT_EQ(modeOf(at("shared")), 0640u);
  EXPECT_EQ(modeOf(at("private")), 0600u);
  EXPECT_EQ(modeOf(at("folder")), 0750u);
}

TEST_F(FileSystemHelperTest, RewriteOfAWiderFileAsPrivateNarrowsIt) {
  writeFile(at("cred.json"), "old");
  ::chmod(at("cred.json").c_str(), 0644);
  ASSERT_TRUE(Fs::createAndWriteFile(at("cred.json"), "new", FileAccess::Private));
  EXPECT_EQ(modeOf(at("cred.json")), 0600u);
}

TEST_F(FileSystemHelperTest, BinaryWriteWithoutDataFailsAndKeepsTheLastError) {
  PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "before");
  const char byte = 'x';
  EXPECT_FALSE(Fs::createAndWriteFileBinary(at("f"), &byte, 0));
  EXPECT_FALSE(Fs::createAndWriteFileBinary(at("f"), nullptr, 1));
  EXPECT_EQ(lastError().detail, "before");
  EXPECT_FALSE(Fs::fileExists(at("f")));
}

TEST_F(FileSystemHelperTest, WriteIfChangedLeavesEqualContentUntouched) {
  const std::string content = "schema";
  bool written = false;
  ASSERT_TRUE(Fs::writeFileIfChanged(at("s"), content.data(), content.size(), &written));
  EXPECT_TRUE(written);
  struct stat before {};
  ::stat(at("s").c_str(), &before);
  ASSERT_TRUE(Fs::writeFileIfChanged(at("s"), content.data(), content.size(), &written));
  EXPECT_FALSE(written);
  struct stat after {};
  ::stat(at("s").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  const std::string other = "schemb";
  ASSERT_TRUE(Fs::writeFileIfChanged(at("s"), other.data(), other.size(), &written));
  EXPECT_TRUE(written);
  EXPECT_EQ(readFile(at("s")), other);
}

TEST_F(FileSystemHelperTest, ReadKeepsEveryByte) {
  const std::string content("a\r\nb\0c", 6);
  ASSERT_TRUE(Fs::createAndWriteFileBinary(at("bin"), content.data(), content.size()));
  std::string out = "old";
  ASSERT_TRUE(Fs::readFileAsString(at("bin"), out));
  EXPECT_EQ(out, content);
}

TEST_F(FileSystemHelperTest, ReadOfMissingFileRecordsOpenFileAndKeepsOutput) {
  std::string out = "old";
  EXPECT_FALSE(Fs::readFileAsString(at("missing"), out));
  EXPECT_EQ(out, "old");
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_OPEN_FILE);
  EXPECT_EQ(error.dlResult, DL_INVALID_VALUE);
  EXPECT_EQ(error.errNbr, static_cast<uint32_t>(ENOENT));
}

TEST_F(FileSystemHelperTest, CopyOfEmptySourceCreatesEmptyDestination) {
  writeFile(at("empty"), "");
  ASSERT_TRUE(Fs::fileCopy(at("out/copy").c_str(), at("empty").c_str()));
  EXPECT_TRUE(Fs::fileExists(at("out/copy")));
  EXPECT_EQ(readFile(at("out/copy")), "");
}

TEST_F(FileSystemHelperTest, CopyOfMissingSourceRecordsOpenFile) {
  EXPECT_FALSE(Fs::fileCopy(at("copy").c_str(), at("missing").c_str()));
  EXPECT_EQ(lastError().code, PST_ERR_OPEN_FILE);
  EXPECT_EQ(lastError().dlResult, DL_CREATION_FAILED);
}

TEST_F(FileSystemHelperTest, FindFilesListsHiddenEntriesSortedWithoutDotEntries) {
  writeFile(at("d/b"), "");
  writeFile(at("d/.hidden"), "");
  writeFile(at("d/a"), "");
  Fs::createDir(at("d/sub"));
  std::vector<std::string> entries;
  ASSERT_TRUE(Fs::findFiles(at("d/*"), entries, true));
  EXPECT_EQ(entries, (std::vector<std::string>{at("d/.hidden"), at("d/a"), at("d/b"), at("d/sub")}));
  ASSERT_TRUE(Fs::findFiles(at("d/*"), entries, false));
  EXPECT_EQ(entries, (std::vector<std::string>{at("d/.hidden"), at("d/a"), at("d/b")}));
}

TEST_F(FileSystemHelperTest, FindFilesTakesWildcardsAndTildeInTheFolderLiterally) {
  writeFile(at("ab/x"), "");
  writeFile(at("ac/y"), "");
  std::vector<std::string> entries{"stale"};
  EXPECT_TRUE(Fs::findFiles(at("a?/*"), entries, true));  // no folder named "a?"
  EXPECT_TRUE(entries.empty());
  writeFile(at("a?/z"), "");
  writeFile(at("~/t"), "");
  ASSERT_TRUE(Fs::findFiles(at("a?/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("a?/z")});
  ASSERT_TRUE(Fs::findFiles(at("~/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("~/t")});
}

TEST_F(FileSystemHelperTest, FindFilesOnEmptyFolderFailsWithoutNewLastError) {
  Fs::createDir(at("empty"));
  PersistenceDiag::instance()->clearLastError();
  std::vector<std::string> entries;
  EXPECT_FALSE(Fs::findFiles(at("empty/*"), entries, true));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
}

TEST_F(FileSystemHelperTest, FolderCopyReproducesNestedTree) {
  writeFile(at("src/a"), "1");
  writeFile(at("src/s/b"), "2");
  writeFile(at("src/s/t/c"), "3");
  ASSERT_TRUE(Fs::folderCopy(at("dst/deep").c_str(), at("src").c_str()));
  EXPECT_EQ(readFile(at("dst/deep/a")), "1");
  EXPECT_EQ(readFile(at("dst/deep/s/b")), "2");
  EXPECT_EQ(readFile(at("dst/deep/s/t/c")), "3");
}

TEST_F(FileSystemHelperTest, FolderCopyDoesNotFollowALinkBackUpTheTree) {
  writeFile(at("src/a"), "1");
  ASSERT_EQ(::symlink(at("src").c_str(), at("src/loop").c_str()), 0);
  ASSERT_TRUE(Fs::folderCopy(at("dst").c_str(), at("src").c_str()));
  EXPECT_EQ(readFile(at("dst/a")), "1");
  EXPECT_FALSE(Fs::dirExists(at("dst/loop")));
}

TEST_F(FileSystemHelperTest, FolderDeleteKeepsOrRemovesTheFolderItself) {
  writeFile(at("t/a"), "");
  writeFile(at("t/s/b"), "");
  ASSERT_TRUE(Fs::folderDelete(at("t").c_str(), true));
  EXPECT_TRUE(Fs::dirExists(at("t")));
  std::vector<std::string> entries;
  EXPECT_FALSE(Fs::findFiles(at("t/*"), entries, true));
  ASSERT_TRUE(Fs::folderDelete(at("t").c_str(), false));
  EXPECT_FALSE(Fs::dirExists(at("t")));
  EXPECT_TRUE(Fs::folderDelete(at("t").c_str(), false));  // missing: nothing to do
}

TEST_F(FileSystemHelperTest, FolderDeleteRemovesLinksButNotWhatTheyPointTo) {
  writeFile(at("precious/keep"), "data");
  writeFile(at("t/a"), "");
  ASSERT_EQ(::symlink(at("precious").c_str(), at("t/link").c_str()), 0);
  ASSERT_TRUE(Fs::folderDelete(at("t").c_str(), false));
  EXPECT_FALSE(Fs::dirExists(at("t")));
  EXPECT_EQ(readFile(at("precious/keep")), "data");
}

TEST_F(FileSystemHelperTest, FileDeleteOfMissingPathOrFolderSucceedsAndDeletesNothing) {
  Fs::createDir(at("folder"));
  EXPECT_TRUE(Fs::fileDelete(at("missing").c_str()));
  EXPECT_TRUE(Fs::fileDelete(at("folder").c_str()));
  EXPECT_TRUE(Fs::dirExists(at("folder")));
}

TEST_F(FileSystemHelperTest, ErrorTextIsTheSystemTextCutTo127Characters) {
  EXPECT_EQ(Fs::getErrorAsString(ENOENT, "Open file failed"), std::string(std::strerror(ENOENT)));
  EXPECT_LE(Fs::getErrorAsString(123456, "x").size(), 127u);
}

// ---- last error per thread ------------------------------------------------

TEST(PersistenceDiagTest, FreshThreadReadsAnEmptyRecord) {
  PersistenceDetailDiag seen;
  seen.detail = "filled";
  std::thread([&seen] { PersistenceDiag::instance()->getLastError(seen); }).join();
  EXPECT_EQ(seen.code, PST_ERR_NONE);
  EXPECT_EQ(seen.dlResult, DL_OK);
  EXPECT_EQ(seen.errNbr, 0u);
  EXPECT_EQ(seen.detail, "");
}

TEST(PersistenceDiagTest, ThreadsThatFailDifferentlyReadTheirOwnFailure) {
  PersistenceDetailDiag first;
  PersistenceDetailDiag second;
  std::thread a([&first] {
    std::string out;
    FileSystemHelper::readFileAsString("/nonexistent/pst/a", out);
    PersistenceDiag::instance()->getLastError(first);
  });
  std::thread b([&second] {
    FileSystemHelper::createDir("pst-relative-missing/b");
    PersistenceDiag::instance()->getLastError(second);
  });
  a.join();
  b.join();
  EXPECT_EQ(first.code, PST_ERR_OPEN_FILE);
  EXPECT_EQ(second.code, PST_ERR_NO_VALID_FOLDER);
  EXPECT_EQ(lastError().code, PST_ERR_NONE);  // this thread failed nothing
}

TEST(PersistenceDiagTest, ThreeArgumentFormStoresErrorNumberZeroAndClearResets) {
  auto* diag = PersistenceDiag::instance();
  diag->setLastError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, 5, "x");
  EXPECT_EQ(lastError().errNbr, 5u);
  diag->setLastError(PST_ERR_GLOB, DlResult(0x12345678u), "unnamed result");
  const auto error = lastError();
  EXPECT_EQ(error.errNbr, 0u);
  EXPECT_EQ(error.dlResult, DlResult(0x12345678u));
  EXPECT_STREQ(error.dlResult.toString(), "unknown");
  diag->clearLastError();
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
  EXPECT_EQ(lastError().detail, "");
}

TEST(PersistenceDiagTest, EndedThreadLeavesTheNextThreadAFreshRecord) {
  std::thread([] { PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "old"); }).join();
  PersistenceDetailDiag seen;
  std::thread([&seen] { PersistenceDiag::instance()->getLastError(seen); }).join();
  EXPECT_EQ(seen.code, PST_ERR_NONE);
}

}  // namespace
}  // namespace persistence_test
