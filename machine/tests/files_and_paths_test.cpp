// What the whole controller leaves on disk and what its save and load nodes
// answer, through a TCP client on a booted machine: under umask 000 nothing
// it makes is writable by others unless meant to be, and every save and
// load node refuses a folder it does not take with an error, writing
// nothing outside its folders.

#include "machine_steps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace machine_test {
namespace {

namespace fs = std::filesystem;

class FilesAndPathsTest : public MachineSteps {};

// Everything below `dir` that somebody but the host's user may write, with
// its mode; the ipc endpoints are meant for the host's group (0660).
std::vector<std::string> writableByOthers(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code failed;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, failed), end;
       it != end; it.increment(failed)) {
    if (failed) break;
    struct stat st {};
    const std::string path = it->path().string();
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 022) == 0) continue;
    const bool endpoint = S_ISSOCK(st.st_mode) && (st.st_mode & 0777) == 0660 &&
                          (path.find("/.datalayer/frontend/") != std::string::npos ||
                           path.find("/.datalayer/backend/") != std::string::npos);
    if (endpoint) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    found.push_back(path + " " + mode);
  }
  return found;
}

TEST_F(FilesAndPathsTest, UnderUmaskZeroNothingTheMachineMakesIsWritableByOthers) {
  ASSERT_TRUE(machine.prepare()) << machine.dir();
  const mode_t previous = umask(0);
  const bool started = machine.start(&readyMs);
  umask(previous);
  ASSERT_TRUE(started) << machine.output();
  ASSERT_TRUE(machine.connect()) << machine.output();
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  // The saves make the files of every area.
  const std::string save = R"({"configurationPath": "", "id": "umask", "phase": "save"})";
  for (const char* area : {"datalayer", "motion", "axisprofile", "oscilloscope"}) {
    const Answer saved = machine.create(std::string(area) + "/admin/cfg/save", save);
    EXPECT_TRUE(saved.ok()) << area << ": " << saved.text;
  }
  // What the stop writes (the retain memory's image, ...) counts too.
  EXPECT_EQ(machine.stop(), 0) << machine.output();
  const std::vector<std::string> found = writableByOthers(machine.dir());
  std::string list;
  for (const std::string& entry : found) list += "\n  " + entry;
  EXPECT_TRUE(found.empty()) << "writable by others:" << list;
}

struct Refused {
  std::string address;
  bool text;  // the folder as a string value, else in a persistence request
};

TEST_F(FilesAndPathsTest, SaveAndLoadNodesRefuseFoldersTheyDoNotTake) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  char pattern[] = "/tmp/machine_outside_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string outside = pattern;
  const std::string link = machine.dir() + "/common/solutions/elsewhere";
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  // A folder of the configuration whose files are links to elsewhere.
  const std::string holding = machine.dir() + "/common/solutions/holding-links";
  for (const char* area : {"datalayer", "oscilloscope", "motion", "motion/Axis", "axisprofile"}) {
    fs::create_directories(holding + "/" + area);
  }
  for (const char* file : {"datalayer/server_settings.json", "oscilloscope/s1.json", "motion/system.json",
                           "motion/Axis/X1.json", "axisprofile/X1.json"}) {
    ASSERT_EQ(symlink((outside + "/taken.json").c_str(), (holding + "/" + file).c_str()), 0) << file;
  }

  const std::vector<Refused> nodes = {
      {"datalayer/admin/cfg/save", false},      {"datalayer/admin/cfg/load", false},
      {"oscilloscope/admin/cfg/save", false},   {"oscilloscope/admin/cfg/load", false},
      {"oscilloscope/system/cfg/save", false},  {"oscilloscope/system/cfg/load", false},
      {"oscilloscope/system/cfg/save", true},   {"oscilloscope/system/cfg/load", true},
      {"motion/admin/cfg/save", false},         {"motion/admin/cfg/load", false},
      {"motion/cfg/save", false},               {"motion/cfg/load", false},
      {"motion/axs/X1/cfg/save", false},        {"motion/axs/X1/cfg/load", false},
      {"motion/cfg/save-all", true},            {"motion/cfg/load-all", true},
      {"axisprofile/admin/cfg/save", false},    {"axisprofile/admin/cfg/load", false},
  };
  const std::vector<std::string> folders = {"/etc", "../../..", outside, std::string(5000, 'n'), link, holding};
  for (const Refused& node : nodes) {
    const bool save = node.address.find("/save") != std::string::npos;
    for (const std::string& folder : folders) {
      const std::string shown = node.address + (node.text ? " (text) " : " ") + folder.substr(0, 40);
      Answer a;
      if (node.text) {
        Variant value;
        value.setValue(folder);
        a.result = machine.client().createSync(node.address, &value, "");
      } else {
        const Json request = {{"configurationPath", folder}, {"id", "refused"}, {"phase", save ? "save" : "load"}};
        a = machine.create(node.address, request.dump());
      }
      // A name too long for any folder is no refusal of the persistence's
      // reads: such a folder is missing. The data layer's load resets what
      // it finds no file for, the motion system load resets the system to
      // its defaults. The oscilloscope's save must clear the folder first,
      // which the persistence refuses for such a name: a failed save.
      if (folder.size() > 4096 && !node.text &&
          (node.address == "datalayer/admin/cfg/load" || node.address == "motion/cfg/load")) {
        EXPECT_EQ(a.result, DlResult(comm::datalayer::DL_OK)) << shown << ": " << a.text;
        continue;
      }
      if (!node.text && node.address.rfind("oscilloscope/system/", 0) == 0) {
        // These nodes read their folder from a string only: a persistence
        // request names none, and the oscilloscope's own folder is saved
        // and loaded.
        EXPECT_EQ(a.result, DlResult(comm::datalayer::DL_OK)) << shown << ": " << a.text;
        continue;
      }
      if (node.address == "datalayer/admin/cfg/save") {
        // The data layer's save writes its active configuration whatever
        // folder the request names.
        EXPECT_EQ(a.result, DlResult(comm::datalayer::DL_OK)) << shown << ": " << a.text;
        continue;
      }
      if (folder == holding) {
        // A save writes its own files in place of links (or fails); a load
        // would have passed the linked files over.
        if (!save) {
          EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << shown << ": " << a.value.dump();
        }
        if (!save && node.address.rfind("datalayer/", 0) == 0) {
          EXPECT_EQ(a.result, DlResult(comm::datalayer::DL_INVALID_VALUE)) << shown << ": " << a.text;
        }
        if (!save && node.address.rfind("oscilloscope/", 0) == 0) {
          EXPECT_EQ(a.result, DlResult(comm::datalayer::DL_SUBMODULE_FAILURE)) << shown << ": " << a.text;
        }
        continue;
      }
      EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << shown << ": " << a.value.dump();
      // Nothing was done, for a cause in the request; the motion, axis
      // profile and oscilloscope nodes answer by their failure tables: the
      // whole save and load as a failed step, the other loads of motion as
      // a refusal with its reason, the other saves of motion by the
      // persistence's refusal (a folder it would not delete comes without
      // a detail text, a file it would not write with its error as the
      // detail), every failed oscilloscope save or load alike.
      const bool motion = node.address.rfind("motion/", 0) == 0;
      const bool axisProfile =
          node.address.rfind("axisprofile/", 0) == 0 || node.address.rfind("oscilloscope/", 0) == 0;
      const bool whole = node.address == "motion/cfg/save-all" || node.address == "motion/cfg/load-all";
      // The system save deletes the old folder beside the file first: a
      // name without a folder leaves that delete inside, and the file's
      // refusal brings its error text.
      const bool fileRefused = node.address == "motion/axs/X1/cfg/save" ||
                               (node.address == "motion/cfg/save" && folder.find('/') == std::string::npos);
      const bool folderSave = save && !fileRefused;
      const DlResult expected = axisProfile ? DlResult(comm::datalayer::DL_SUBMODULE_FAILURE)
                                : !motion   ? DlResult(comm::datalayer::DL_INVALID_VALUE)
                                : whole || folderSave ? DlResult(comm::datalayer::DL_SUBMODULE_FAILURE)
                                            : DlResult(comm::datalayer::DL_ALREADY_EXISTS);
      EXPECT_EQ(a.result, expected) << shown << ": " << a.text;
    }
  }
  std::error_code ignored;
  EXPECT_FALSE(fs::exists(outside + "/taken.json")) << "written through a link";
  EXPECT_TRUE(fs::is_empty(outside, ignored)) << outside;
  fs::remove_all(outside, ignored);
  EXPECT_EQ(machine.stop(), 0) << machine.output();
}

}  // namespace
}  // namespace machine_test
