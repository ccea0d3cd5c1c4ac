// The PST_* table: every slot through the table, null handles, reserved
// slots, and a table that reads as empty once the helper is gone.

#include "comm/datalayer/persistence_helper_itf.h"
#include "persistence_test_util.h"

namespace persistence_test {
namespace {

// Checks the C function table that a persistence helper hands out, mostly by calling through its
// pointers and comparing the outcome with files on disk, the fake client's nodes or direct helper
// calls. Callers take the table from getCInterface and pass its handle as the first argument of
// each call. The calls ending in 2 also take a request, whose path selects another configuration
// folder. Within the long test the steps build on each other: files saved early are loaded, listed
// and deleted later, so the order matters.
constexpr const char* kTypeName = "comm/datalayer/persistence_param.bfbs";

class PersistenceTableTest : public HelperFixture {
 protected:
  // The base fixture is constructed before this initializer runs, so sut already exists when its
  // table is fetched.
  PersistenceTableTest() : table(sut.getCInterface()) {}
  // Borrowed from sut, so it must not be freed here or used after sut is gone.
  PersistenceHelperItf* table;
};

// Reads the table as a plain pointer array to pin its layout: slot 0 is the handle, slots 1 to
// PST_FUNCTION_COUNT hold functions, and the rest up to PST_TABLE_SLOTS stay null.
TEST_F(PersistenceTableTest, TableHoldsTheHandleAndTheExportedFunctionsThenNulls) {
  const auto* slots = reinterpret_cast<void* const*>(table);
  EXPECT_EQ(slots[0], static_cast<void*>(&sut));
  for (size_t i = 1; i <= PST_FUNCTION_COUNT; ++i) {
    EXPECT_NE(slots[i], nullptr) << i;
  }
  for (size_t i = PST_FUNCTION_COUNT + 1; i < PST_TABLE_SLOTS; ++i) {
    EXPECT_EQ(slots[i], nullptr) << i;
  }
  // The loop above only proves that slots are filled. These samples show that a named member
  // points to the exported function of the same name.
  EXPECT_EQ(table->PST_saveDataType, &PST_saveDataType);
  EXPECT_EQ(table->PST_browseDirectoryRegex, &PST_browseDirectoryRegex);
  EXPECT_EQ(table->PST_getPersistenceHeader, &PST_getPersistenceHeader);
  // A second request returns the same table rather than a new one.
  EXPECT_EQ(sut.getCInterface(), table);
}

TEST_F(PersistenceTableTest, EverySlotRefusesANullHandle) {
  const Variant v = makeParam("x");
  Variant out;
  const std::string s = "path";
  std::string o;
  const PST_FILE_MAP map{{"a", "b"}};
  PST_FILE_LIST list;
  // Plants a known last error, so the check at the end can tell whether a refused call overwrote
  // it.
  PersistenceDiag::instance()->setLastError(PST_ERR_GLOB, DL_FAILED, "mine");
  PersistenceDetailDiag diag;
  // Marker text that PST_getLastError must leave alone when it refuses the null handle.
  diag.detail = "caller's";
  // Braced initializers are evaluated in order, so the index printed on failure is the call's
  // position in this list, counted from 0: index 21 is PST_saveDataType2.
  const std::vector<DLR_RESULT> results = {
      table->PST_saveDataType(nullptr, &v, &v, &s, &s),
      table->PST_saveDataTypeaddress(nullptr, &v, &s, &s),
      table->PST_saveDataaddress(nullptr, &s, &s),
      table->PST_saveJson(nullptr, &s, &s),
      table->PST_loadData(nullptr, &s, &v, &out),
      table->PST_loadDataType(nullptr, &s, &out, &out),
      table->PST_loadDataaddress(nullptr, &s, &s),
      table->PST_loadJson(nullptr, &s, &o),
      table->PST_saveFile(nullptr, &s, &s),
      table->PST_saveFiles(nullptr, &map),
      table->PST_saveDirectory(nullptr, &s, &s),
      table->PST_loadFile(nullptr, &s, &s),
      table->PST_loadFiles(nullptr, &map),
      table->PST_loadDirectory(nullptr, &s, &s),
      table->PST_deleteFile(nullptr, &s),
      table->PST_deleteFiles(nullptr, &list),
      table->PST_deleteDirectory(nullptr, &s),
      table->PST_getRootPath(nullptr, &o),
      table->PST_getLastError(nullptr, &diag),
      table->PST_browseDirectory(nullptr, &s, true, &list),
      table->PST_browseDirectoryRegex(nullptr, &s, true, &s, &list),
      table->PST_saveDataType2(nullptr, &v, &v, &v, &s, &s),
      table->PST_saveDataTypeaddress2(nullptr, &v, &v, &s, &s),
      table->PST_saveDataaddress2(nullptr, &v, &s, &s),
      table->PST_saveJson2(nullptr, &v, &s, &s),
      table->PST_loadData2(nullptr, &v, &s, &v, &out),
      table->PST_loadDataType2(nullptr, &v, &s, &out, &out),
      table->PST_loadDataaddress2(nullptr, &v, &s, &s),
      table->PST_loadJson2(nullptr, &v, &s, &o),
      table->PST_saveFile2(nullptr, &v, &s, &s),
      table->PST_saveFiles2(nullptr, &v, &map),
      table->PST_saveDirectory2(nullptr, &v, &s, &s),
      table->PST_loadFile2(nullptr, &v, &s, &s),
      table->PST_loadFiles2(nullptr, &v, &map),
      table->PST_loadDirectory2(nullptr, &v, &s, &s),
      table->PST_deleteFile2(nullptr, &v, &s),
      table->PST_deleteFiles2(nullptr, &v, &list),
      table->PST_deleteDirectory2(nullptr, &v, &s),
      table->PST_browseDirectory2(nullptr, &v, &s, true, &list),
      table->PST_browseDirectoryRegex2(nullptr, &v, &s, true, &s, &list),
      table->PST_getAbsolutePath(nullptr, &v, &s, &o),
      table->PST_persistNvram(nullptr),
      table->PST_getPersistenceHeader(nullptr, &s, &o, &o),
  };
  // Four functions return bool and are checked separately below. When PST_FUNCTION_COUNT grows,
  // this fails until the new function gets a call here too.
  EXPECT_EQ(results.size(), PST_FUNCTION_COUNT - 4);
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], DL_INVALID_HANDLE) << i;
  }
  // A bool result has no room for an error code, so a null handle reads as "does not exist".
  EXPECT_FALSE(table->PST_directoryExists(nullptr, &s));
  EXPECT_FALSE(table->PST_fileExists(nullptr, &s));
  EXPECT_FALSE(table->PST_directoryExists2(nullptr, &v, &s));
  EXPECT_FALSE(table->PST_fileExists2(nullptr, &v, &s));
  EXPECT_EQ(diag.detail, "caller's");
  EXPECT_EQ(lastError().detail, "mine");
  // The refused PST_saveJson calls were given "path", which a working call would have stored as
  // path.json.
  EXPECT_FALSE(FileSystemHelper::fileExists(root() + "path.json"));
}

// Walks through saving, loading, files and directories, browsing and errors in the active
// configuration, then repeats most of it with a request.
TEST_F(PersistenceTableTest, EverySlotReachesItsHelperOperation) {
  void* h = table->handle;
  const Variant value = makeParam("viaTable");
  const Variant type = paramType();
  const Variant none;
  const std::string typeName = kTypeName;
  std::string path = "c/v.json";
  // Asserted rather than expected, because later loads read this file.
  ASSERT_EQ(table->PST_saveDataType(h, &value, &type, &typeName, &path), DL_OK);

  // Saving by type address looks the type up under types/pp. Saving by data address names only the
  // node, whose metadata leads to the same type.
  client.nodes["types/pp"] = type;
  client.nodes["node"] = value;
  client.metadata["node"] = makeMetadata("types/pp");
  const std::string typeAddress = "types/pp";
  const std::string node = "node";
  std::string p2 = "c/byaddr.json";
  EXPECT_EQ(table->PST_saveDataTypeaddress(h, &value, &typeAddress, &p2), DL_OK);
  std::string p3 = "c/bynode.json";
  EXPECT_EQ(table->PST_saveDataaddress(h, &node, &p3), DL_OK);
  const std::string json = "{\"a\": 1}";
  // Given without an extension: the file appears as c/text.json in the listing below, yet loads
  // again under this same short name.
  std::string jsonPath = "c/text";
  EXPECT_EQ(table->PST_saveJson(h, &json, &jsonPath), DL_OK);

  Variant out;
  Variant outType;
  EXPECT_EQ(table->PST_loadData(h, &path, &type, &out), DL_OK);
  EXPECT_EQ(paramPath(out), "viaTable");
  // Unlike PST_loadData, this call is not given the type but returns it along with the value.
  EXPECT_EQ(table->PST_loadDataType(h, &p3, &out, &outType), DL_OK);
  EXPECT_EQ(outType, type);
  const std::string target = "written";
  // Loads the file and writes its value to the node "written", which the fake client records.
  EXPECT_EQ(table->PST_loadDataaddress(h, &path, &target), DL_OK);
  EXPECT_EQ(paramPath(client.written.at("written")), "viaTable");
  std::string text;
  EXPECT_EQ(table->PST_loadJson(h, &jsonPath, &text), DL_OK);
  EXPECT_EQ(text, json);

  writeFile(dir.path() + "/ext/f", "F");
  const std::string extFile = dir.path() + "/ext/f";
  const std::string extDir = dir.path() + "/ext";
  const std::string inFile = "files/f";
  // The destination comes first in both directions: the inner name when saving, the outer path
  // when loading. The maps follow suit, with the destination as key.
  EXPECT_EQ(table->PST_saveFile(h, &inFile, &extFile), DL_OK);
  const PST_FILE_MAP saveMap{{"files/g", extFile}};
  EXPECT_EQ(table->PST_saveFiles(h, &saveMap), DL_OK);
  const std::string inDir = "dirs/ext";
  EXPECT_EQ(table->PST_saveDirectory(h, &inDir, &extDir), DL_OK);
  const std::string outFile = dir.path() + "/out/f";
  EXPECT_EQ(table->PST_loadFile(h, &outFile, &inFile), DL_OK);
  const PST_FILE_MAP loadMap{{dir.path() + "/out/g", "files/g"}};
  EXPECT_EQ(table->PST_loadFiles(h, &loadMap), DL_OK);
  const std::string outDir = dir.path() + "/outdir";
  EXPECT_EQ(table->PST_loadDirectory(h, &outDir, &inDir), DL_OK);
  EXPECT_EQ(readFile(dir.path() + "/outdir/f"), "F");
  EXPECT_TRUE(table->PST_directoryExists(h, &inDir));
  EXPECT_TRUE(table->PST_fileExists(h, &inFile));
  // Deletion has to wait until the loads above have read these files.
  EXPECT_EQ(table->PST_deleteFile(h, &inFile), DL_OK);
  const PST_FILE_LIST deleteList{"files/g"};
  EXPECT_EQ(table->PST_deleteFiles(h, &deleteList), DL_OK);
  EXPECT_FALSE(table->PST_fileExists(h, &inFile));
  EXPECT_EQ(table->PST_deleteDirectory(h, &inDir), DL_OK);
  EXPECT_FALSE(table->PST_directoryExists(h, &inDir));

  std::string root;
  EXPECT_EQ(table->PST_getRootPath(h, &root), DL_OK);
  // The local string hides the fixture's root(), hence the explicit this.
  EXPECT_EQ(root, this->root());
  const std::string folder = "c";
  PST_FILE_LIST listed;
  EXPECT_EQ(table->PST_browseDirectory(h, &folder, false, &listed), DL_OK);
  // One entry for each of the four saves above, sorted and with the folder prefix kept.
  EXPECT_EQ(listed, (PST_FILE_LIST{"c/byaddr.json", "c/bynode.json", "c/text.json", "c/v.json"}));
  const std::string regex = "(.*).json";
  PST_FILE_LIST viaTable;
  PST_FILE_LIST direct;
  EXPECT_EQ(table->PST_browseDirectoryRegex(h, &folder, false, &regex, &viaTable), DL_OK);
  // Compares with a direct call, so the test checks the forwarding of the arguments rather than
  // the regex rules.
  EXPECT_EQ(sut.browseDirectory(folder, false, regex, direct), DL_OK);
  EXPECT_EQ(viaTable, direct);

  std::string missing = "c/none";
  // Fails on purpose, so that PST_getLastError has a fresh error to report. No other call may come
  // between the two.
  EXPECT_EQ(table->PST_loadJson(h, &missing, &text), DL_INVALID_VALUE);
  PersistenceDetailDiag diag;
  EXPECT_EQ(table->PST_getLastError(h, &diag), DL_OK);
  EXPECT_EQ(diag.code, PST_ERR_OPEN_FILE);

  // Request forms, below the configuration folder "solutions/backup".
  const Variant request = makeParam("solutions/backup");
  const std::string base = dir.path() + "/solutions/backup/";
  EXPECT_EQ(table->PST_saveDataType2(h, &request, &value, &type, &typeName, &path), DL_OK);
  // c/v.json already exists in the active configuration, so only a look below the backup folder
  // shows that the request was honoured.
  EXPECT_TRUE(FileSystemHelper::fileExists(base + "c/v.json"));
  EXPECT_EQ(table->PST_saveDataTypeaddress2(h, &request, &value, &typeAddress, &p2), DL_OK);
  EXPECT_EQ(table->PST_saveDataaddress2(h, &request, &node, &p3), DL_OK);
  EXPECT_EQ(table->PST_saveJson2(h, &request, &json, &jsonPath), DL_OK);
  EXPECT_EQ(table->PST_loadData2(h, &request, &path, &type, &out), DL_OK);
  EXPECT_EQ(table->PST_loadDataType2(h, &request, &p3, &out, &outType), DL_OK);
  EXPECT_EQ(table->PST_loadDataaddress2(h, &request, &path, &target), DL_OK);
  EXPECT_EQ(table->PST_loadJson2(h, &request, &jsonPath, &text), DL_OK);
  EXPECT_EQ(text, json);
  EXPECT_EQ(table->PST_saveFile2(h, &request, &inFile, &extFile), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(base + "files/f"));
  EXPECT_EQ(table->PST_saveFiles2(h, &request, &saveMap), DL_OK);
  EXPECT_EQ(table->PST_saveDirectory2(h, &request, &inDir, &extDir), DL_OK);
  const std::string outFile2 = dir.path() + "/out2/f";
  EXPECT_EQ(table->PST_loadFile2(h, &request, &outFile2, &inFile), DL_OK);
  const PST_FILE_MAP loadMap2{{dir.path() + "/out2/g", "files/g"}};
  EXPECT_EQ(table->PST_loadFiles2(h, &request, &loadMap2), DL_OK);
  const std::string outDir2 = dir.path() + "/outdir2";
  EXPECT_EQ(table->PST_loadDirectory2(h, &request, &outDir2, &inDir), DL_OK);
  EXPECT_TRUE(table->PST_directoryExists2(h, &request, &inDir));
  EXPECT_TRUE(table->PST_fileExists2(h, &request, &inFile));
  PST_FILE_LIST listed2;
  EXPECT_EQ(table->PST_browseDirectory2(h, &request, &folder, false, &listed2), DL_OK);
  // The same four relative paths were saved again, this time below the backup folder.
  EXPECT_EQ(listed2.size(), 4u);
  PST_FILE_LIST filtered2;
  EXPECT_EQ(table->PST_browseDirectoryRegex2(h, &request, &folder, false, &regex, &filtered2), DL_OK);
  // All four names end in .json, so the filter drops nothing.
  EXPECT_EQ(filtered2, listed2);
  EXPECT_EQ(table->PST_deleteFile2(h, &request, &inFile), DL_OK);
  EXPECT_EQ(table->PST_deleteFiles2(h, &request, &deleteList), DL_OK);
  EXPECT_FALSE(table->PST_fileExists2(h, &request, &inFile));
  EXPECT_EQ(table->PST_deleteDirectory2(h, &request, &inDir), DL_OK);
  EXPECT_FALSE(table->PST_directoryExists2(h, &request, &inDir));

  std::string absolute;
  const std::string relative = "datalayer/x.json";
  // An empty request resolves against the active configuration. Nothing in this test creates the
  // file, as only the path is computed.
  EXPECT_EQ(table->PST_getAbsolutePath(h, &none, &relative, &absolute), DL_OK);
  EXPECT_EQ(absolute, this->root() + relative);
  // This code differs from DL_INVALID_HANDLE, so the call got past the handle check.
  EXPECT_EQ(table->PST_persistNvram(h), DL_RT_INVALID_RETAIN);
  std::string bfbs;
  std::string version;
  EXPECT_EQ(table->PST_getPersistenceHeader(h, &path, &bfbs, &version), DL_OK);
  EXPECT_EQ(version, "0.0.2");
}

// A file in the solutions folder beside the active configuration (the PLC's
// restore marker) is out of reach of the plain calls, which stay inside the
// active configuration; a request naming the solutions folder reaches it.
TEST_F(PersistenceTableTest, AFileBesideTheActiveConfigurationIsReachedOnlyThroughItsFolder) {
  void* h = table->handle;
  const std::string solutions = dir.path() + "/solutions";
  writeFile(solutions + "/plc.restore.marker", "");
  const std::string absolute = solutions + "/plc.restore.marker";
  // The second way out of the active configuration: climbing with a relative path instead of
  // naming the absolute one.
  const std::string climbing = "../plc.restore.marker";
  EXPECT_FALSE(table->PST_fileExists(h, &absolute));
  EXPECT_FALSE(table->PST_fileExists(h, &climbing));
  // Any error code will do; what counts is that the file survives, as the next line checks.
  EXPECT_NE(table->PST_deleteFile(h, &absolute), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(absolute));

  // The request holds an absolute folder here, while the test above used one relative to the base
  // directory.
  const Variant request = makeParam(solutions);
  const std::string name = "plc.restore.marker";
  EXPECT_TRUE(table->PST_fileExists2(h, &request, &name));
  const std::string copy = dir.path() + "/data/plc.restore.marker";
  EXPECT_EQ(table->PST_loadFile2(h, &request, &copy, &name), DL_OK);
  EXPECT_TRUE(FileSystemHelper::fileExists(copy));
  EXPECT_EQ(table->PST_deleteFile2(h, &request, &name), DL_OK);
  EXPECT_FALSE(FileSystemHelper::fileExists(absolute));
}

TEST(PersistenceTableLifetimeTest, TableReadsEmptyOnceTheHelperIsDestroyed) {
  TempDir dir;
  // Storage owned by the test outlasts the helper, so the table can be inspected after
  // destruction. The alignas is needed because a plain byte array does not guarantee the helper's
  // alignment.
  alignas(PersistenceHelper) unsigned char storage[sizeof(PersistenceHelper)];
  SystemFor system(dir.path());
  auto* helper = new (storage) PersistenceHelper(system);
  PersistenceHelperItf* table = helper->getCInterface();
  // Placement new has no matching delete here, so the destructor is called by hand, exactly once.
  helper->~PersistenceHelper();
  // The memory is still ours: the table in it must be all null.
  const auto* slots = reinterpret_cast<void* const*>(table);
  // Starts at 0, unlike the layout test, because the handle must be cleared along with the
  // functions.
  for (size_t i = 0; i < PST_TABLE_SLOTS; ++i) {
    EXPECT_EQ(slots[i], nullptr) << i;
  }
}

}  // namespace
}  // namespace persistence_test
