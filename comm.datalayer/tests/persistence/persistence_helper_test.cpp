// The helper's checked operations, its request forms and the store's
// file and folder operations behind them.

#include "persistence.h"
#include "persistence_test_util.h"
#include "support/traced_unit.h"

namespace persistence_test {
namespace {

constexpr const char* kTypeName = "comm/datalayer/persistence_param.bfbs";

using HelperTest = HelperFixture;

// Calls with several empty arguments pin the order of the checks: save reports the type name
// before the path, saveJson the text before the path, and saveFile the destination before the
// source. Swapping two checks changes the reported code or message, even though the result stays
// DL_INVALID_VALUE.
TEST_F(HelperTest, EmptyArgumentsAreRefusedInTheirCheckOrder) {
  struct Case {
    const char* name;
    std::function<DlResult()> call;
    PersistenceErrorCodes code;
    const char* message;
  };
  const Variant value = makeParam("x");
  // A filled Variant that is not a flatbuffer. Together with the non-empty "t" and "p" it leaves
  // the data type as the thing to refuse.
  const Variant text = [] {
    Variant v;
    v.setValue(std::string("text"));
    return v;
  }();
  // The outputs are declared ahead of the table because its lambdas capture them by reference and
  // run later, in the loop.
  Variant out;
  Variant outType;
  std::string json;
  std::vector<std::string> list;
  // The explicit std::string() arguments select the overloads that take addresses, such as save by
  // type address, save from a node and load into a node.
  const std::vector<Case> cases = {
      {"save both empty", [&] { return sut.save(value, paramType(), "", ""); }, PST_ERR_NO_TYPE_NAME,
       "No type name set"},
      {"save no path", [&] { return sut.save(value, paramType(), "t", ""); }, PST_ERR_NO_PATH, "No path set"},
      {"save string value", [&] { return sut.save(text, paramType(), "t", "p"); }, PST_ERR_TYPE_NOT_SUPPORTED,
       "Only flatbuffer datatype supported"},
      {"save by address", [&] { return sut.save(value, std::string(), std::string()); }, PST_ERR_NO_TYPE_ADDRESS,
       "No type address set"},
      {"save from node", [&] { return sut.save(std::string(), std::string()); }, PST_ERR_NO_DATA_ADDRESS,
       "No data address set"},
      {"load into node", [&] { return sut.load(std::string(), std::string()); }, PST_ERR_NO_PATH, "No path set"},
      {"load into node no address", [&] { return sut.load("p", std::string()); }, PST_ERR_NO_DATA_ADDRESS,
       "No data address set"},
      {"saveJson", [&] { return sut.saveJson("", ""); }, PST_ERR_NO_JSON, "No json string set"},
      {"saveFile", [&] { return sut.saveFile("", ""); }, PST_ERR_NO_PATH, "No destination path set"},
      {"saveFile no source", [&] { return sut.saveFile("d", ""); }, PST_ERR_NO_PATH, "No source path set"},
      {"saveFiles", [&] { return sut.saveFiles({}); }, PST_ERR_NO_FILES, "No files to save set"},
      {"loadFiles", [&] { return sut.loadFiles({}); }, PST_ERR_NO_FILES, "No files to load set"},
      {"saveDirectory", [&] { return sut.saveDirectory("", "s"); }, PST_ERR_NO_PATH, "No destination directory set"},
      {"loadDirectory", [&] { return sut.loadDirectory("d", ""); }, PST_ERR_NO_PATH, "No source directory set"},
      {"loadJson", [&] { return sut.loadJson("", json); }, PST_ERR_NO_PATH, "No path set"},
      {"loadData", [&] { return sut.loadData("", paramType(), out); }, PST_ERR_NO_PATH, "No path set"},
      {"load", [&] { return sut.load("", out, outType); }, PST_ERR_NO_PATH, "No path set"},
      {"deleteDirectory", [&] { return sut.deleteDirectory(""); }, PST_ERR_NO_PATH, "No directory set"},
      {"browseDirectory", [&] { return sut.browseDirectory("", true, list); }, PST_ERR_NO_PATH, "No directory set"},
      {"getPersistenceHeader", [&] { return sut.getPersistenceHeader("", json, json); }, PST_ERR_NO_PATH,
       "No path set"},
  };
  for (const auto& c : cases) {
    // Neighbouring cases expect the same code and text, for example loadData and load with "No
    // path set". Without clearing, an error left by the previous case could pass for the one
    // expected here.
    PersistenceDiag::instance()->clearLastError();
    EXPECT_EQ(c.call(), DL_INVALID_VALUE) << c.name;
    const auto error = lastError();
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_EQ(error.dlResult, DL_INVALID_VALUE) << c.name;
    EXPECT_EQ(error.detail, c.message) << c.name;
  }
}

TEST_F(HelperTest, SuccessClearsAnEarlierFailureButFileExistsDoesNot) {
  // An empty file list is a cheap way to set a known last error; the test repeats it whenever an
  // earlier step has cleared or replaced it.
  EXPECT_EQ(sut.saveFiles({}), DL_INVALID_VALUE);
  EXPECT_FALSE(sut.fileExists(""));
  EXPECT_EQ(lastError().code, PST_ERR_NO_FILES);  // an empty fileExists leaves it
  EXPECT_FALSE(sut.fileExists("missing.json"));
  EXPECT_EQ(lastError().code, PST_ERR_NO_FILES);
  EXPECT_FALSE(sut.directoryExists(""));
  // Unlike fileExists, directoryExists reports an empty name, so the earlier "no files" error is
  // replaced.
  EXPECT_EQ(lastError().detail, "No directory set");
  ASSERT_EQ(sut.save(makeParam("x"), paramType(), kTypeName, "ok.json"), DL_OK);
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
  EXPECT_EQ(sut.saveFiles({}), DL_INVALID_VALUE);
  // Asking for the C interface counts as a success too and clears the error, although no file is
  // touched.
  sut.getCInterface();
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
  // A request form clears it once its path is built, before its own operation answers.
  EXPECT_EQ(sut.saveFiles({}), DL_INVALID_VALUE);
  EXPECT_FALSE(sut.fileExists2(Variant(), "missing.json"));
  EXPECT_EQ(lastError().code, PST_ERR_NONE);
  EXPECT_EQ(sut.saveFiles({}), DL_INVALID_VALUE);
  // Here the path is refused before the existence test, so the error of the preceding saveFiles is
  // still in place.
  EXPECT_FALSE(sut.directoryExists2(Variant(), "../outside"));
  EXPECT_NE(lastError().code, PST_ERR_NONE);  // no path built: nothing cleared
}

TEST_F(HelperTest, JsonTextRoundTripsByteForByteUnderItsJsonName) {
  // The uneven blanks and the "\r\n" would not survive parsing and writing again, so equality
  // below shows that the text is stored unchanged.
  const std::string text = "{ \"free\" :\r\n [1,2] }";
  ASSERT_EQ(sut.saveJson(text, "texts/a"), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(root() + "texts/a.json"));
  std::string back;
  ASSERT_EQ(sut.loadJson("texts/a", back), DL_OK);
  EXPECT_EQ(back, text);
}

TEST_F(HelperTest, OperationsThatNeedTheClientRefuseWithoutOne) {
  sut.stop();
  std::string json;
  Variant v;
  Variant t;
  // A marker: the refusals below return DL_NOT_INITIALIZED without recording an error, so "before"
  // must still be there afterwards. Callers have to look at the result, since the last error may
  // belong to an earlier call.
  PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "before");
  EXPECT_EQ(sut.saveJson("{}", "a"), DL_NOT_INITIALIZED);
  EXPECT_EQ(sut.loadJson("a", json), DL_NOT_INITIALIZED);
  EXPECT_EQ(sut.load("a", v, t), DL_NOT_INITIALIZED);
  EXPECT_EQ(sut.save(makeParam("x"), std::string("types/x"), "a"), DL_NOT_INITIALIZED);
  EXPECT_EQ(sut.save(std::string("node"), "a"), DL_NOT_INITIALIZED);
  EXPECT_EQ(lastError().detail, "before");
  // Typed saves and file work need no client.
  EXPECT_EQ(sut.save(makeParam("x"), paramType(), kTypeName, "a"), DL_OK);
  EXPECT_TRUE(sut.fileExists("a.json"));
  // Without a factory the helper cannot open a client of its own.
  sut.setDatalayerClient(nullptr);
  // Passing nullptr makes the helper look for a client in the system, which has not been started
  // here and so has none to give.
  EXPECT_EQ(sut.loadJson("a", json), DL_NOT_INITIALIZED);
  sut.setDatalayerClient(&client);
  EXPECT_EQ(sut.loadJson("a", json), DL_OK);
}

TEST_F(HelperTest, StartTakesTheInternalClientOfTheSystem) {
  // Before the system has its factory there is no client to take.
  PersistenceHelper early(system);
  std::string json;
  // start does not fail loudly when the system has no factory yet; the helper just stays without a
  // client, as the next call shows.
  early.start();
  EXPECT_EQ(early.loadJson("x", json), DL_NOT_INITIALIZED);
  // A started system hands out its in-process client.
  (*system).start(false);
  PersistenceHelper helper(system);
  // A started system is not enough: the helper takes the client in its own start, so constructing
  // it later changes nothing.
  EXPECT_EQ(helper.loadJson("x", json), DL_NOT_INITIALIZED);
  helper.start();
  // Saved first so that the load after it has a file to find and its result depends on the client
  // alone.
  ASSERT_EQ(helper.saveJson("{}", "x"), DL_OK);
  EXPECT_EQ(helper.loadJson("x", json), DL_OK);
  helper.stop();
  EXPECT_EQ(helper.loadJson("x", json), DL_NOT_INITIALIZED);
  helper.setDatalayerClient(nullptr);  // reopens like start
  EXPECT_EQ(helper.loadJson("x", json), DL_OK);
  (*system).stop(false);
}

TEST_F(HelperTest, SaveByTypeAddressReadsTheSchemaAndNamesTheTypeByItsLastSegment) {
  // The test client answers reads from this map, so the schema is found under the address given to
  // save.
  client.nodes["types/datalayer/persistence_param"] = paramType();
  ASSERT_EQ(sut.save(makeParam("c"), std::string("types/datalayer/persistence_param"), "byaddr.json"), DL_OK);
  // The last segment of "types/datalayer/persistence_param" becomes the type name, without the
  // folders before it. The data file lies directly in the root folder, and so does its "bfbs"
  // folder.
  EXPECT_TRUE(FileSystemHelper::fileExists(root() + "bfbs/persistence_param.bfbs"));
  // The client's own status is passed through as the result, while the error code says that
  // reading a node failed and the detail names the address.
  EXPECT_EQ(sut.save(makeParam("c"), std::string("types/none"), "x.json"), DL_INVALID_ADDRESS);
  EXPECT_EQ(lastError().code, PST_ERR_READ_NODE);
  EXPECT_EQ(lastError().detail, "Read address 'types/none' failed with status 'DL_INVALID_ADDRESS'");
}

TEST_F(HelperTest, SaveFromNodeFollowsTheReadTypeOfItsMetadata) {
  // Three reads have to fit together: the node gives the value, its metadata names the address of
  // the read type, and that address gives the schema. The load below needs no client node, since
  // the schema was saved beside the file.
  client.nodes["motion/cfg"] = makeParam("fromnode");
  client.nodes["types/datalayer/persistence_param"] = paramType();
  client.metadata["motion/cfg"] = makeMetadata("types/datalayer/persistence_param");
  ASSERT_EQ(sut.save(std::string("motion/cfg"), "node.json"), DL_OK);
  Variant v;
  Variant t;
  ASSERT_EQ(sut.load("node.json", v, t), DL_OK);
  EXPECT_EQ(paramPath(v), "fromnode");

  client.nodes["bad"] = makeParam("x");
  Variant junk;
  // Sixteen bytes that do not form valid metadata. They are refused as a type mismatch before a
  // type address is taken from them.
  junk.setFlatbuffers("0123456789abcdef", 16);
  client.metadata["bad"] = junk;
  EXPECT_EQ(sut.save(std::string("bad"), "bad.json"), DL_TYPE_MISMATCH);
  EXPECT_EQ(lastError().code, PST_ERR_READ_METADATA);
  // The metadata is valid now but names a type the client does not have, so the failure moves on
  // to the read of the type node.
  client.metadata["bad"] = makeMetadata("types/none");
  EXPECT_EQ(sut.save(std::string("bad"), "bad.json"), DL_INVALID_ADDRESS);
  EXPECT_EQ(lastError().code, PST_ERR_READ_NODE);
}

TEST_F(HelperTest, LoadIntoNodeWritesTheValueOrReportsInvalidValue) {
  ASSERT_EQ(sut.save(makeParam("tonode"), paramType(), kTypeName, "n.json"), DL_OK);
  ASSERT_EQ(sut.load("n.json", std::string("motion/cfg")), DL_OK);
  // The test client records writes by address, which shows that the value itself reached the node.
  EXPECT_EQ(paramPath(client.written.at("motion/cfg")), "tonode");
  // The result is the general DL_INVALID_VALUE; that the file could not be opened is told by the
  // error code alone.
  EXPECT_EQ(sut.load("missing.json", std::string("motion/cfg")), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_OPEN_FILE);
  // A write refused by the client keeps its own status, here DL_TIMEOUT, in contrast to the
  // missing file above.
  client.writeResult = DL_TIMEOUT;
  EXPECT_EQ(sut.load("n.json", std::string("motion/cfg")), DL_TIMEOUT);
  EXPECT_EQ(lastError().code, PST_ERR_WRITE_NODE);
}

TEST_F(HelperTest, PersistenceHeaderIsReadFromTheFileOfTheNameGiven) {
  // The name is given without a suffix, so the data lands in hdr/v.json and no file called hdr/v
  // exists yet.
  ASSERT_EQ(sut.save(makeParam("h"), paramType(), kTypeName, "hdr/v"), DL_OK);
  std::string bfbs;
  std::string version;
  ASSERT_EQ(sut.getPersistenceHeader("hdr/v.json", bfbs, version), DL_OK);
  EXPECT_EQ(bfbs, "./bfbs/comm/datalayer/persistence_param.bfbs");
  EXPECT_EQ(version, "0.0.2");
  // The existence test takes the name as given: without ".json" no file of that name exists.
  EXPECT_EQ(sut.getPersistenceHeader("hdr/v", bfbs, version), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_SOURCE_MISSING);
  EXPECT_EQ(lastError().detail, "File '" + root() + "hdr/v' doesn't exist ");
  // A file of exactly that name passes the test; the header is then read from its ".json".
  writeFile(root() + "hdr/v", "x");
  ASSERT_EQ(sut.getPersistenceHeader("hdr/v", bfbs, version), DL_OK);
  EXPECT_EQ(version, "0.0.2");
  EXPECT_EQ(sut.getPersistenceHeader("hdr/none.json", bfbs, version), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_SOURCE_MISSING);
  EXPECT_EQ(lastError().detail, "File '" + root() + "hdr/none.json' doesn't exist ");
  // This header has a reference but no version. Both are needed here, so the call fails instead of
  // returning half an answer.
  writeFile(root() + "hdr/nover.json", R"({"$persistence_header": {"bfbs": "b"}})");
  EXPECT_EQ(sut.getPersistenceHeader("hdr/nover.json", bfbs, version), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().detail, "No version key found");
}

TEST_F(HelperTest, FileCopiesStopAtTheFirstFailureInDestinationOrder) {
  writeFile(dir.path() + "/in/a", "A");
  writeFile(dir.path() + "/in/c", "C");
  // The map's keys are the destinations, which sets the order of copying. The missing source sits
  // in the middle so that one copy lies before the failure and one after it.
  const PersistenceHelper::FileMap files = {{"copy/1", dir.path() + "/in/a"},
                                            {"copy/2", dir.path() + "/in/missing"},
                                            {"copy/3", dir.path() + "/in/c"}};
  EXPECT_EQ(sut.saveFiles(files), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_SOURCE_MISSING);
  EXPECT_EQ(lastError().detail, "Source file '" + dir.path() + "/in/missing' doesn't exist ");
  // What was copied before the failure stays: copy/1 is not taken back, while copy/3 is not
  // reached. A caller that gets an error must expect part of the files to be there.
  EXPECT_EQ(readFile(root() + "copy/1"), "A");
  EXPECT_FALSE(sut.fileExists("copy/3"));

  // The destination comes first, as in saveFile, but now it is the outside path and the source
  // lies below the root folder. The missing "out" folder is created on the way.
  ASSERT_EQ(sut.loadFile(dir.path() + "/out/a", "copy/1"), DL_OK);
  EXPECT_EQ(readFile(dir.path() + "/out/a"), "A");
}

TEST_F(HelperTest, DirectoriesAreCopiedInAndOutAndDeleted) {
  writeFile(dir.path() + "/tree/x/y", "Y");
  EXPECT_EQ(sut.saveDirectory("saved", dir.path() + "/nothing"), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().detail, "Source directory '" + dir.path() + "/nothing' doesn't exist ");
  // The content of the source is copied, not the folder itself: tree/x/y arrives as saved/x/y,
  // without a "tree" level.
  ASSERT_EQ(sut.saveDirectory("saved", dir.path() + "/tree"), DL_OK);
  EXPECT_EQ(readFile(root() + "saved/x/y"), "Y");
  ASSERT_EQ(sut.loadDirectory(dir.path() + "/back", "saved"), DL_OK);
  EXPECT_EQ(readFile(dir.path() + "/back/x/y"), "Y");
  EXPECT_TRUE(sut.directoryExists("saved"));
  // The name exists but is a folder, so the file test denies it.
  EXPECT_FALSE(sut.fileExists("saved"));
  ASSERT_EQ(sut.deleteDirectory("saved"), DL_OK);
  EXPECT_FALSE(sut.directoryExists("saved"));
  // Deleting what is already gone succeeds, for folders and for files, so callers need no
  // existence test beforehand.
  EXPECT_EQ(sut.deleteDirectory("saved"), DL_OK);
  EXPECT_EQ(sut.deleteFile("never.json"), DL_OK);
}

// A copy whose folder in the persistence area cannot be made says so in
// the unit's error trace, as every failed copy and deletion does.
TEST_F(HelperTest, FailedCopiesAndDeletionsWriteTheirErrorTrace) {
  // Must exist before the calls below, because it collects the traces they write.
  comm::datalayer::test::TracedUnit traces(comm::datalayer::trace::PERSISTENCETRACE, "comm.datalayer.persistence",
                                           common::log::trace::EnablingState(true, true, true));
  // A regular file used as a parent folder: "plain.json/sub" can never be created while plain.json
  // is a file. This provokes the failure without changing permissions.
  writeFile(root() + "plain.json", "{}");
  writeFile(dir.path() + "/tree/x", "X");
  writeFile(dir.path() + "/file", "F");
  // Trace texts are built at run time from the temporary folder's path, so a case owns its strings
  // instead of pointing to literals.
  struct Case {
    std::string what;
    std::function<DlResult()> call;
    DlResult result;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {"save directory below a file", [&] { return sut.saveDirectory("plain.json/sub", dir.path() + "/tree"); },
       DL_CREATION_FAILED, "Failed to save directory '" + dir.path() + "/tree'"},
      {"save file below a file", [&] { return sut.saveFile("plain.json/a", dir.path() + "/file"); },
       DL_CREATION_FAILED, "Failed to save file '" + dir.path() + "/file'"},
      {"load file into a folder below a file", [&] { return sut.loadFile(dir.path() + "/file/a", "plain.json"); },
       DL_CREATION_FAILED, "Failed to load file '" + root() + "plain.json'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    // Exactly one match: a failure must not be traced again on its way up. The trace names the
    // source by its full path, even where the call gave it relative to the root folder.
    EXPECT_EQ(traces.count(c.trace), 1u) << c.what;
  }
}

TEST_F(HelperTest, CopyOfAFolderIntoItselfIsRefused) {
  writeFile(root() + "self/a", "x");
  // The destination lies inside the source. A copy that went ahead could meet its own output and
  // descend into self/inner/inner, whose absence is checked next.
  EXPECT_EQ(sut.saveDirectory("self/inner", root() + "self"), DL_INVALID_VALUE);
  EXPECT_FALSE(FileSystemHelper::dirExists(root() + "self/inner/inner"));
}

TEST_F(HelperTest, BrowseListsEntriesRelativeToTheRootAndFiltersByExpression) {
  writeFile(root() + "b/a.json", "");
  writeFile(root() + "b/z.txt", "");
  std::filesystem::create_directories(root() + "b/sub");
  std::vector<std::string> list;
  ASSERT_EQ(sut.browseDirectory("b", false, list), DL_OK);
  // Without folders "b/sub" is left out. The names are sorted and keep the "b/" in front, so they
  // can be passed straight back to the helper.
  EXPECT_EQ(list, (std::vector<std::string>{"b/a.json", "b/z.txt"}));
  ASSERT_EQ(sut.browseDirectory("b", true, list), DL_OK);
  // The list still held two entries from the call before; exactly three now means that this form
  // replaces its content.
  EXPECT_EQ(list, (std::vector<std::string>{"b/a.json", "b/sub", "b/z.txt"}));
  std::vector<std::string> filtered{"kept"};
  ASSERT_EQ(sut.browseDirectory("b", true, "(.*).json", filtered), DL_OK);
  // The form with an expression appends instead: "kept" stays in front of the match. A caller that
  // reuses a list here has to empty it first.
  EXPECT_EQ(filtered, (std::vector<std::string>{"kept", "b/a.json"}));
  EXPECT_EQ(sut.browseDirectory("b", true, "(", filtered), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_REGEX);
  std::filesystem::create_directories(root() + "empty");
  // The same broken expression goes unnoticed in an empty folder, so success does not prove that
  // an expression is valid.
  EXPECT_EQ(sut.browseDirectory("empty", true, "(", filtered), DL_OK);
  EXPECT_EQ(sut.browseDirectory("missing", true, list), DL_INVALID_VALUE);
}

TEST_F(HelperTest, AbsolutePathOfARequestLiesBelowItsConfigurationFolder) {
  std::string out;
  // A request without data stands for the root folder.
  ASSERT_EQ(sut.getAbsolutePath(Variant(), "datalayer/security/scopes.json", out), DL_OK);
  EXPECT_EQ(out, root() + "datalayer/security/scopes.json");
  // An absolute folder is accepted as long as it lies in the shared data folder, here dir.path().
  ASSERT_EQ(sut.getAbsolutePath(makeParam(dir.path() + "/solutions/cfg2"), "a.json", out), DL_OK);
  EXPECT_EQ(out, dir.path() + "/solutions/cfg2/a.json");
  ASSERT_EQ(sut.getAbsolutePath(makeParam(""), "a.json", out), DL_OK);
  EXPECT_EQ(out, root() + "a.json");

  PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "before");
  Variant number;
  // Neither a plain number nor a buffer of eleven bytes can be read as a request, and both are
  // refused before a path is built.
  number.setValue(uint32_t{5});
  EXPECT_EQ(sut.getAbsolutePath(number, "a.json", out), DL_INVALID_VALUE);
  Variant shortBuffer;
  shortBuffer.setFlatbuffers("01234567890", 11);
  EXPECT_EQ(sut.getAbsolutePath(shortBuffer, "a.json", out), DL_INVALID_VALUE);
  EXPECT_EQ(sut.getAbsolutePath(Variant(), "../a.json", out), DL_INVALID_VALUE);
  // The three refusals above report through their result alone and leave the marker untouched.
  EXPECT_EQ(lastError().detail, "before");
  // A request may not name a folder outside the shared data folder.
  EXPECT_EQ(sut.getAbsolutePath(makeParam("/etc"), "passwd", out), DL_INVALID_VALUE);
  // Step by step: "solutions" enters a folder, the first ".." returns to the shared folder, the
  // second leaves it, and "x" then lies outside. The check must work on the resolved path, not on
  // how it begins.
  EXPECT_EQ(sut.getAbsolutePath(makeParam("solutions/../../x"), "a", out), DL_INVALID_VALUE);
}

TEST_F(HelperTest, RequestFormsWorkBelowTheConfigurationFolder) {
  // A relative folder in the request is resolved against the shared data folder, not against the
  // root folder of the plain forms.
  const Variant request = makeParam("solutions/backup");
  ASSERT_EQ(sut.save2(request, makeParam("r"), paramType(), kTypeName, "m/v.json"), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(dir.path() + "/solutions/backup/m/v.json"));
  Variant v;
  Variant t;
  ASSERT_EQ(sut.load2(request, "m/v", v, t), DL_OK);
  EXPECT_EQ(paramPath(v), "r");
  ASSERT_EQ(sut.saveJson2(request, "{\"a\": 1}", "j"), DL_OK);
  std::string viaRequest;
  std::string viaPath;
  ASSERT_EQ(sut.loadJson2(request, "j", viaRequest), DL_OK);
  ASSERT_EQ(sut.loadJson(dir.path() + "/solutions/backup/j.json", viaPath), DL_INVALID_VALUE);  // not the root
  EXPECT_EQ(viaRequest, "{\"a\": 1}");
  EXPECT_TRUE(sut.fileExists2(request, "j.json"));
  // The folder named by the request is the limit here: even a neighbour within the shared data
  // folder is out of reach.
  EXPECT_FALSE(sut.fileExists2(request, "../j.json"));
  std::vector<std::string> list;
  ASSERT_EQ(sut.browseDirectory2(request, "m", false, list), DL_OK);
  // Entries outside the root folder are listed with their full path, while those below it are
  // listed relative to it, as in the browse test above.
  EXPECT_EQ(list, std::vector<std::string>{dir.path() + "/solutions/backup/m/v.json"});
}

TEST_F(HelperTest, ListFormsPlaceEveryEntryBeforeTouchingAnyFile) {
  writeFile(root() + "d/one", "1");
  writeFile(root() + "d/two", "2");
  // The second entry is absolute and therefore refused. Since placing happens for the whole list
  // first, d/one survives although it is valid and comes earlier. This differs from saveFiles,
  // where copies made before a missing source remain.
  EXPECT_EQ(sut.deleteFiles2(Variant(), {"d/one", root() + "d/two"}), DL_INVALID_VALUE);
  EXPECT_TRUE(sut.fileExists("d/one"));
  writeFile(dir.path() + "/src", "s");
  EXPECT_EQ(sut.saveFiles2(Variant(), {{"ok", dir.path() + "/src"}, {".hidden", dir.path() + "/src"}}),
            DL_INVALID_VALUE);
  EXPECT_FALSE(sut.fileExists("ok"));
  ASSERT_EQ(sut.deleteFiles2(Variant(), {"d/one", "d/two"}), DL_OK);
  EXPECT_FALSE(sut.fileExists("d/one"));
  // An empty list is fine for deleting, whereas saveFiles and loadFiles refuse one.
  EXPECT_EQ(sut.deleteFiles({}), DL_OK);
}

// The forwarding saves its credential files for the owner alone; every
// other save writes a file that others may read.
TEST_F(HelperTest, PlainSavesWriteFilesOthersMayRead) {
  ASSERT_EQ(sut.save(makeParam("user:pw"), paramType(), kTypeName, "plain.json"), DL_OK);
  // 0644 lets the owner read and write and others read. The value looks like a credential on
  // purpose: the mode depends on the kind of save, not on the content.
  EXPECT_EQ(modeOf(root() + "plain.json"), 0644u);
  ASSERT_EQ(sut.saveJson("{}", "text"), DL_OK);
  EXPECT_EQ(modeOf(root() + "text.json"), 0644u);
}

TEST_F(HelperTest, PersistNvramWithoutRetainMemoryAnswersInvalidRetain) {
  EXPECT_EQ(sut.persistsNvram(), DL_RT_INVALID_RETAIN);
  // Once the system has its factory the answer is the system's.
  (*system).start(false);
  // Compared with the system's own answer instead of a fixed code, so the test holds whatever the
  // system returns.
  EXPECT_EQ(sut.persistsNvram(), (*system).persistNvram());
  (*system).stop(false);
}

TEST_F(HelperTest, ThreadsSavingSideBySideEachKeepTheirOwnLastError) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards. A thread writes to its own element,
  // so no lock is needed.
  std::vector<PersistenceDetailDiag> seen(4);
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while the threads are running; a
    // reference could make two threads use the same file and slot.
    threads.emplace_back([this, i, &seen] {
      for (int n = 0; n < 20; ++n) {
        // The data files are separate, but the type is the same, so the four threads keep
        // replacing the same companions in threads/bfbs and threads/types at the same time.
        const std::string name = "threads/" + std::to_string(i) + ".json";
        EXPECT_EQ(sut.save(makeParam(std::to_string(n)), paramType(), kTypeName, name), DL_OK);
      }
      // Threads 1 and 3 end with a load of a missing file, while 0 and 2 end with a successful
      // save. An error shared between threads would blur this pattern.
      if (i % 2 == 1) {
        std::string json;
        sut.loadJson("threads/none" + std::to_string(i), json);
      }
      // Has to be asked from within the thread, since the last error belongs to the thread that
      // caused it; the main thread would get its own.
      sut.getLastError(seen[static_cast<size_t>(i)]);
    });
  }
  for (auto& thread : threads) {
    // Joining ends the writes to seen, so the checks below may read it.
    thread.join();
  }
  EXPECT_EQ(seen[0].code, PST_ERR_NONE);
  EXPECT_EQ(seen[1].code, PST_ERR_OPEN_FILE);
  EXPECT_EQ(seen[2].code, PST_ERR_NONE);
  EXPECT_EQ(seen[3].code, PST_ERR_OPEN_FILE);
  Variant v;
  Variant t;
  ASSERT_EQ(sut.load("threads/0.json", v, t), DL_OK);
  // The loop runs n from 0 to 19, so the last value written is "19". That the file loads also
  // shows that the companions survived being replaced side by side.
  EXPECT_EQ(paramPath(v), "19");
}

}  // namespace
}  // namespace persistence_test
