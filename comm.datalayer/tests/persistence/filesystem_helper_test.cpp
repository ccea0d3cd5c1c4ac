/*
 * Tests the file and folder helpers on real temporary folders, then the record in which a failing
 * call leaves its code, result, system error number and text. Each fixture test builds its paths
 * below its own TempDir. Files are written under a temporary name and renamed into place, so many
 * tests deal with those names: listings hide them, and a write removes the ones whose writer is
 * gone. The error record belongs to a thread, so lastError() must be read on the thread that
 * failed, before another failure there replaces it.
 */
#include "comm/datalayer/filesystem_helper.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <ios>
#include <system_error>
#include <thread>

#include "persistence_test_util.h"

namespace persistence_test {
namespace {

using Fs = FileSystemHelper;

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder.
class FileSystemHelperTest : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return dir.path() + "/" + relative; }
  TempDir dir;
};

// A false answer from one check does not mean that the path is free: a folder is no file, a file
// is no folder, and only a missing path fails both.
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
  // A trailing slash names the same folder and must not lead to an attempt to create one with an
  // empty name.
  EXPECT_TRUE(Fs::createDir(at("d/")));
  EXPECT_TRUE(Fs::dirExists(at("d")));
  EXPECT_TRUE(Fs::createDir(at("a/b/c")));  // existing: nothing to do
}

TEST_F(FileSystemHelperTest, CreateDirOfRelativePathWithoutExistingFolderRecordsNoValidFolder) {
  // No part of this relative path exists, so the search for a folder to start from finds none. No
  // system error belongs to that, hence errNbr 0, and the detail quotes the whole path.
  EXPECT_FALSE(Fs::createDir("pst-no-such-folder-xyz/a"));
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_NO_VALID_FOLDER);
  EXPECT_EQ(error.dlResult, DL_INVALID_VALUE);
  EXPECT_EQ(error.errNbr, 0u);
  EXPECT_EQ(error.detail, "No valid folder found in 'pst-no-such-folder-xyz/a'");
}

TEST_F(FileSystemHelperTest, CreateDirBelowAFileRecordsMkdirWithSystemError) {
  writeFile(at("file"), "x");
  // The parent exists but is a regular file, so mkdir fails with ENOTDIR. The record holds both
  // the number and the system's text for it.
  EXPECT_FALSE(Fs::createDir(at("file/sub")));
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_MKDIR);
  EXPECT_EQ(error.dlResult, DL_CREATION_FAILED);
  EXPECT_EQ(error.errNbr, static_cast<uint32_t>(ENOTDIR));
  EXPECT_EQ(error.detail, Fs::getErrorAsString(ENOTDIR, ""));
}

TEST_F(FileSystemHelperTest, WriteReplacesContentCompletelyAndLeavesNoTemporaryFile) {
  // The long content goes first on purpose: overwriting in place without truncating would leave
  // its tail behind "short". The folder is then read through namesOnDisk, because findFiles would
  // hide a leftover temporary file.
  ASSERT_TRUE(Fs::createAndWriteFile(at("sub/f.json"), "a much longer first content"));
  ASSERT_TRUE(Fs::createAndWriteFile(at("sub/f.json"), "short"));
  EXPECT_EQ(readFile(at("sub/f.json")), "short");
  EXPECT_EQ(namesOnDisk(at("sub")), std::vector<std::string>{"f.json"});
}

TEST_F(FileSystemHelperTest, WrittenFilesFollowTheUmaskAndPrivateFilesAreOwnerOnly) {
  // With umask 027, a shared file gets 0666 & ~027 = 0640 and a folder 0777 & ~027 = 0750, while a
  // private file is 0600. The mask applies to the whole process, so the former one is put back.
  const mode_t previous = ::umask(027);
  ASSERT_TRUE(Fs::createAndWriteFile(at("shared"), "x"));
  ASSERT_TRUE(Fs::createAndWriteFile(at("private"), "secret", FileAccess::Private));
  ASSERT_TRUE(Fs::createDir(at("folder")));
  ::umask(previous);
  EXPECT_EQ(modeOf(at("shared")), 0640u);
  EXPECT_EQ(modeOf(at("private")), 0600u);
  EXPECT_EQ(modeOf(at("folder")), 0750u);
}

// The private mode must hold for an existing file too. Keeping the old file's 0644 would leave the
// new content readable by others.
TEST_F(FileSystemHelperTest, RewriteOfAWiderFileAsPrivateNarrowsIt) {
  writeFile(at("cred.json"), "old");
  ::chmod(at("cred.json").c_str(), 0644);
  ASSERT_TRUE(Fs::createAndWriteFile(at("cred.json"), "new", FileAccess::Private));
  EXPECT_EQ(modeOf(at("cred.json")), 0600u);
}

// The text "before" acts as a marker: a size of zero or a null pointer gives false without
// recording anything, so the last error can then stem from an earlier call. No file is created
// either.
TEST_F(FileSystemHelperTest, BinaryWriteWithoutDataFailsAndKeepsTheLastError) {
  PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "before");
  const char byte = 'x';
  EXPECT_FALSE(Fs::createAndWriteFileBinary(at("f"), &byte, 0));
  EXPECT_FALSE(Fs::createAndWriteFileBinary(at("f"), nullptr, 1));
  EXPECT_EQ(lastError().detail, "before");
  EXPECT_FALSE(Fs::fileExists(at("f")));
}

TEST_F(FileSystemHelperTest, ReadKeepsEveryByte) {
  // The length is given because the content has a NUL inside. Line ends must pass unchanged, and
  // the old text in out is replaced, not appended to.
  const std::string content("a\r\nb\0c", 6);
  ASSERT_TRUE(Fs::createAndWriteFileBinary(at("bin"), content.data(), content.size()));
  std::string out = "old";
  ASSERT_TRUE(Fs::readFileAsString(at("bin"), out));
  EXPECT_EQ(out, content);
}

// The output is assigned only once reading succeeds, so a caller can preset a default and keep it
// when the file is missing.
TEST_F(FileSystemHelperTest, ReadOfMissingFileRecordsOpenFileAndKeepsOutput) {
  std::string out = "old";
  EXPECT_FALSE(Fs::readFileAsString(at("missing"), out));
  EXPECT_EQ(out, "old");
  const auto error = lastError();
  EXPECT_EQ(error.code, PST_ERR_OPEN_FILE);
  EXPECT_EQ(error.dlResult, DL_INVALID_VALUE);
  EXPECT_EQ(error.errNbr, static_cast<uint32_t>(ENOENT));
}

// Inserting an empty stream buffer with << sets failbit, so a stream-based copy must not take an
// empty source for a failure. The destination is the first argument, and its missing folder is
// created.
TEST_F(FileSystemHelperTest, CopyOfEmptySourceCreatesEmptyDestination) {
  writeFile(at("empty"), "");
  ASSERT_TRUE(Fs::fileCopy(at("out/copy").c_str(), at("empty").c_str()));
  EXPECT_TRUE(Fs::fileExists(at("out/copy")));
  EXPECT_EQ(readFile(at("out/copy")), "");
}

// A copy that cannot open its source, or cannot put its destination in
// place, records the stream's error text beside the system's error number.
TEST_F(FileSystemHelperTest, CopyFailuresRecordOpenFileWithTheStreamText) {
  writeFile(at("source"), "data");
  Fs::createDir(at("folder"));
  struct Case {
    const char* destination;
    const char* source;
    int errNbr;
  };
  // The cases fail at opposite ends: opening a missing source gives ENOENT, while putting a file
  // in place of an existing folder gives EISDIR. Clearing the record first proves that each
  // failure writes its own.
  for (const Case& c : {Case{"copy", "missing", ENOENT}, Case{"folder", "source", EISDIR}}) {
    PersistenceDiag::instance()->clearLastError();
    EXPECT_FALSE(Fs::fileCopy(at(c.destination).c_str(), at(c.source).c_str())) << c.destination;
    const PersistenceDetailDiag failed = lastError();
    EXPECT_EQ(failed.code, PST_ERR_OPEN_FILE) << c.destination;
    EXPECT_EQ(failed.dlResult, DL_CREATION_FAILED) << c.destination;
    EXPECT_EQ(failed.errNbr, static_cast<uint32_t>(c.errNbr)) << c.destination;
    EXPECT_EQ(failed.detail, std::make_error_code(std::io_errc::stream).message()) << c.destination;
  }
  EXPECT_TRUE(Fs::dirExists(at("folder")));
}

// The star also matches hidden names, unlike in a shell, but not "." and "..". The last argument
// decides whether folders are listed, and each call replaces the former entries.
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
  // Only the last part of the path is a pattern. As a wildcard, "a?" would match both ab and ac. A
  // missing folder gives true with an empty list, and the stale entry is removed.
  EXPECT_TRUE(Fs::findFiles(at("a?/*"), entries, true));  // no folder named "a?"
  EXPECT_TRUE(entries.empty());
  writeFile(at("a?/z"), "");
  writeFile(at("~/t"), "");
  ASSERT_TRUE(Fs::findFiles(at("a?/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("a?/z")});
  ASSERT_TRUE(Fs::findFiles(at("~/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("~/t")});
}

// An existing folder without entries gives false, unlike a missing one, but leaves no error. After
// a false result, PST_ERR_NONE therefore means that nothing was found, provided the record was
// cleared beforehand.
TEST_F(FileSystemHelperTest, FindFilesOnEmptyFolderFailsWithoutNewLastError) {
  Fs::createDir(at("empty"));
  PersistenceDiag::instance()->clearLastError();
  std::vector<std::string> entries;
  EXPECT_FALSE(Fs::findFiles(at("empty/*"), entries, true));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
}

TEST_F(FileSystemHelperTest, FindFilesLeavesOutExactlyTheNamesOfTemporaryFiles) {
  // The form is a dot, the target's name, ".tmp-", a pid, a dash and a counter. The name may
  // itself contain the marker or start with a dot. The long numbers are the largest signed 32-bit
  // and unsigned 64-bit values, which are still accepted.
  const std::vector<std::string> temporary{
      ".cfg.json.tmp-12-0", ".c.tmp-2147483647-18446744073709551615", ".a.tmp-1.tmp-7-3", "..x.tmp-9-9"};
  // Each of these misses the form in some point and must stay visible. A looser match would hide
  // ordinary files from listings.
  const std::vector<std::string> listed{
      "cfg.json.tmp-12-0",           // not hidden
      "..tmp-12-0",                   // no name before the marker
      ".tmp-12-0",                    // marker only
      ".cfg.tmp-012-0",               // pid with a leading zero
      ".cfg.tmp-0-0",                 // no process has pid 0
      ".cfg.tmp-12-00",               // counter with a leading zero
      ".cfg.tmp-12-",                 // no counter
      ".cfg.tmp--3",                  // no pid
      ".cfg.tmp-12",                  // one number only
      ".cfg.tmp-12-3x",               // trailing text
      ".cfg.tmp-12-3.bak",            // trailing suffix
      ".cfg.tmp-+12-3",               // sign
      ".cfg.TMP-12-3",                // other marker
      ".cfg.tmp-2147483648-0",        // pid beyond any pid
      ".cfg.tmp-1-18446744073709551616",  // counter beyond 64 bits
      ".hidden",
  };
  for (const auto& name : temporary) {
    writeFile(at("d/" + name), "");
  }
  std::vector<std::string> expected;
  for (const auto& name : listed) {
    writeFile(at("d/" + name), "");
    expected.push_back(at("d/" + name));
  }
  // findFiles returns sorted paths, so the expected ones need the same order.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> entries;
  ASSERT_TRUE(Fs::findFiles(at("d/*"), entries, true));
  EXPECT_EQ(entries, expected);
  // A folder of only temporary files lists as empty.
  writeFile(at("t/.f.tmp-5-1"), "");
  // After the temporary file is left out nothing remains, and the result is the false of an empty
  // folder.
  EXPECT_FALSE(Fs::findFiles(at("t/*"), entries, true));
  EXPECT_TRUE(entries.empty());
  // A folder carrying such a name is no temporary file.
  Fs::createDir(at("f/.f.tmp-5-1"));
  ASSERT_TRUE(Fs::findFiles(at("f/*"), entries, true));
  EXPECT_EQ(entries, std::vector<std::string>{at("f/.f.tmp-5-1")});
}

// A leftover may go only when its writer can no longer rename it. The names below cover a writer
// that is gone, one that is alive and a name that merely looks similar.
TEST_F(FileSystemHelperTest, WriteRemovesTemporaryFilesOfGoneWritersAndKeepsThoseOfLiveOnes) {
  LiveChild live;
  const pid_t gone = goneProcessPid();
  const std::string ofGone = temporaryName("cfg.json", gone, 3);
  // The pid is alive because it is our own, but this process has not come near that counter. The
  // file must stem from an earlier process with the same pid, so it is removed as well.
  const std::string ofEarlierRun = temporaryName("cfg.json", ::getpid(), 1'000'000'000);
  const std::string ofLive = temporaryName("cfg.json", live.pid(), 4);
  const std::string ofInit = temporaryName("other", 1, 5);  // alive, and not ours to signal
  const std::string lookalike = ".cfg.json.tmp-" + std::to_string(gone) + "-3.bak";
  for (const auto& name : {ofGone, ofEarlierRun, ofLive, ofInit, lookalike}) {
    writeFile(at("d/" + name), "partial");
  }
  Fs::createDir(at("d/" + temporaryName("sub", gone, 6)));  // a folder, not a file of ours
  writeFile(at("other/" + ofGone), "partial");             // a folder nobody writes into

  // Reading and listing change nothing.
  std::vector<std::string> entries;
  ASSERT_TRUE(Fs::findFiles(at("d/*"), entries, true));
  // The five files and the folder with a temporary name are all still there: cleaning belongs to
  // writing, so a listing only hides such files.
  EXPECT_EQ(namesOnDisk(at("d")).size(), 6u);

  ASSERT_TRUE(Fs::createAndWriteFile(at("d/cfg.json"), "new"));
  // Only the files of the gone writer and of the earlier run have disappeared. The folder stays
  // although its pid is gone, since only files are removed.
  std::vector<std::string> expected{"cfg.json", ofLive, ofInit, lookalike, temporaryName("sub", gone, 6)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesOnDisk(at("d")), expected);
  EXPECT_EQ(readFile(at("d/" + ofLive)), "partial");
  // Cleaning is limited to the folder being written into, so the same name elsewhere survives.
  EXPECT_EQ(namesOnDisk(at("other")), std::vector<std::string>{ofGone});

  // A copy into the folder cleans as well.
  writeFile(at("d/" + ofGone), "partial");
  writeFile(at("source"), "copied");
  // The removed file was meant for cfg.json, but the copy writes another name. Cleaning thus
  // covers the whole folder and not just leftovers of the same target.
  ASSERT_TRUE(Fs::fileCopy(at("d/copy").c_str(), at("source").c_str()));
  EXPECT_FALSE(Fs::fileExists(at("d/" + ofGone)));
  EXPECT_TRUE(Fs::fileExists(at("d/" + ofLive)));
}

TEST_F(FileSystemHelperTest, ConcurrentWritersIntoOneFolderNeverRemoveEachOthersFiles) {
  constexpr int kWrites = 150;
  // Two processes and, in each, two threads; a removed file in flight
  // would fail its rename.
  const auto writeMany = [this](const std::string& tag) {
    bool ok = true;
    for (int i = 0; i < kWrites; ++i) {
      // Each thread rewrites three names in turn, 50 times each. The call stands before "&& ok",
      // so writing goes on after a failure and the other writers stay under load.
      ok = Fs::createAndWriteFile(at("d/" + tag + std::to_string(i % 3)), std::string(4096, 'x')) && ok;
    }
    return ok;
  };
  const auto twoThreads = [&writeMany](const std::string& tag) {
    bool first = false;
    // Both threads have the same pid, so only the counter keeps their temporary names apart. The
    // join has to come before first is read, because the other thread sets it.
    std::thread other([&] { first = writeMany(tag + "a"); });
    const bool second = writeMany(tag + "b");
    other.join();
    return first && second;
  };
  ASSERT_TRUE(Fs::createDir(at("d")));
  // The fork comes before this test starts its threads, since a child process inherits only the
  // thread that called fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips the fixture's destructors and GoogleTest's own
  // ending. Its result travels back only as the exit status.
  if (child == 0) {
    ::_exit(twoThreads("child") ? 0 : 1);
  }
  EXPECT_TRUE(twoThreads("parent"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only after a normal exit, so WIFEXITED is asserted before
  // WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const auto& name : namesOnDisk(at("d"))) {
    EXPECT_FALSE(looksTemporary(name)) << name;
  }
}

// Even a live writer's temporary file goes when its folder is deleted. Since findFiles hides such
// names, a delete relying on that listing would leave the file behind, and the folder could not be
// removed.
TEST_F(FileSystemHelperTest, FolderDeleteRemovesTemporaryFilesWithTheFolder) {
  LiveChild live;
  writeFile(at("t/a"), "");
  writeFile(at("t/" + temporaryName("a", live.pid(), 1)), "");
  ASSERT_TRUE(Fs::folderDelete(at("t").c_str(), false));
  EXPECT_FALSE(Fs::dirExists(at("t")));
}

// The destination's missing parent is created too, and files two folders down keep their relative
// paths.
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
  // The link points to the folder that contains it, so following it would copy src into itself
  // over and over. The copy leaves no folder named loop.
  ASSERT_EQ(::symlink(at("src").c_str(), at("src/loop").c_str()), 0);
  ASSERT_TRUE(Fs::folderCopy(at("dst").c_str(), at("src").c_str()));
  EXPECT_EQ(readFile(at("dst/a")), "1");
  EXPECT_FALSE(Fs::dirExists(at("dst/loop")));
}

// With true, only the contents go and the empty folder stays, so the listing below gives false.
// With false, the folder goes as well.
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

// A link to a folder is removed as a link. Descending into it would delete files outside the tree.
TEST_F(FileSystemHelperTest, FolderDeleteRemovesLinksButNotWhatTheyPointTo) {
  writeFile(at("precious/keep"), "data");
  writeFile(at("t/a"), "");
  ASSERT_EQ(::symlink(at("precious").c_str(), at("t/link").c_str()), 0);
  ASSERT_TRUE(Fs::folderDelete(at("t").c_str(), false));
  EXPECT_FALSE(Fs::dirExists(at("t")));
  EXPECT_EQ(readFile(at("precious/keep")), "data");
}

// True means that nothing went wrong, not that the path is gone: a folder is left in place and
// still gives true.
TEST_F(FileSystemHelperTest, FileDeleteOfMissingPathOrFolderSucceedsAndDeletesNothing) {
  Fs::createDir(at("folder"));
  EXPECT_TRUE(Fs::fileDelete(at("missing").c_str()));
  EXPECT_TRUE(Fs::fileDelete(at("folder").c_str()));
  EXPECT_TRUE(Fs::dirExists(at("folder")));
}

// For a known number the result is the system's text alone, without the text passed in. A number
// that the system does not know must keep to the limit too.
TEST_F(FileSystemHelperTest, ErrorTextIsTheSystemTextCutTo127Characters) {
  EXPECT_EQ(Fs::getErrorAsString(ENOENT, "Open file failed"), std::string(std::strerror(ENOENT)));
  EXPECT_LE(Fs::getErrorAsString(123456, "x").size(), 127u);
}

// ---- last error per thread ------------------------------------------------

TEST(PersistenceDiagTest, FreshThreadReadsAnEmptyRecord) {
  // The detail is filled beforehand to show that reading an empty record overwrites the fields and
  // does not skip them. After join, the thread's results can be read here.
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
    // The record belongs to the thread, so it has to be copied out before the thread ends.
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
  // Error number 5 is stored first, so the three-argument call below has to reset it to 0 and
  // cannot just leave it alone.
  diag->setLastError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, 5, "x");
  EXPECT_EQ(lastError().errNbr, 5u);
  // A result value without a name is stored unchanged; only its text falls back to "unknown".
  diag->setLastError(PST_ERR_GLOB, DlResult(0x12345678u), "unnamed result");
  const auto error = lastError();
  EXPECT_EQ(error.errNbr, 0u);
  EXPECT_EQ(error.dlResult, DlResult(0x12345678u));
  EXPECT_STREQ(error.dlResult.toString(), "unknown");
  diag->clearLastError();
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
  EXPECT_EQ(lastError().detail, "");
}

// A record handed to another thread is read whole while its own thread sets
// it: the set and the read take the record's lock. (Only the owning thread
// clears its record, without the lock.)
TEST(PersistenceDiagTest, ARecordReadFromAnotherThreadIsNeverHalfSet) {
  // The reader captures this pointer. Calling instance() inside the reader would give it a record
  // of its own, and the test would prove nothing.
  PersistenceDiag* diag = PersistenceDiag::instance();
  // The texts differ in length as well as in letters, so a read that mixes the two states matches
  // neither.
  const std::string first(200, 'd'), second(300, 'e');
  // The record is filled before the reader starts; otherwise the reader could see the empty record
  // and count it as torn.
  diag->setLastError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, 7, first);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      PersistenceDetailDiag seen;
      diag->getLastError(seen);
      // A read is whole only if code, number and text come from the same call. Code and number of
      // one with the text of the other count as torn.
      const bool one = seen.code == PST_ERR_GLOB && seen.errNbr == 7u && seen.detail == first;
      const bool other = seen.code == PST_ERR_RMDIR && seen.errNbr == 9u && seen.detail == second;
      if (!one && !other) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    diag->setLastError(PST_ERR_RMDIR, DL_FAILED, 9, second);
    diag->setLastError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, 7, first);
  }
  // The reader must have ended before the record is cleared below, because clearing takes no lock.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  diag->clearLastError();
}

TEST(PersistenceDiagTest, EndedThreadLeavesTheNextThreadAFreshRecord) {
  // The first thread is joined before the second starts, so the system may reuse its thread id. A
  // record kept under that id would show "old" to the second thread.
  std::thread([] { PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "old"); }).join();
  PersistenceDetailDiag seen;
  std::thread([&seen] { PersistenceDiag::instance()->getLastError(seen); }).join();
  EXPECT_EQ(seen.code, PST_ERR_NONE);
}

}  // namespace
}  // namespace persistence_test
