#include "orvanet/repository/repository.h"

#include <algorithm>
#include <cstdio>

namespace orvanet::repository {
namespace {

using errors::Code;
using errors::Error;

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// What a failed store of devices.json says, by the step of the atomic write
// that failed (the OS functions' text begins with it): the file not made is
// the open, its bytes not written the write; a failed sync, close or rename
// is returned without a line.
void printStoreFailure(const std::string& file, const Error& e) {
  const std::string& text = e.message();
  if (startsWith(text, "write ")) {
    std::printf("Failed to write at beginning: %s\n", text.c_str());
  } else if (!startsWith(text, "fsync ") && !startsWith(text, "close ") && !startsWith(text, "rename ") &&
             !startsWith(text, "open folder of ") && !startsWith(text, "fsync folder of ")) {
    std::printf("Can't open file %s: %s\n", file.c_str(), text.c_str());
  } else {
    return;
  }
  std::fflush(stdout);
}

class fileBasedRepo final : public Repository {
 public:
  fileBasedRepo(std::string folder, std::string templatePath, const utils::OsFunctions& os)
      : path(std::move(folder)), filename("devices.json"), templatefile(std::move(templatePath)), os(os) {}

  Error GetDevices(std::vector<models::Device>& devices) const override {
    return readDevices(path + "/" + filename, devices);
  }

  Error StoreDevices(const std::vector<models::Device>& devices) const override {
    std::string text;
    std::string error;
    if (!models::marshalIndent(devices, text, error)) return Error(Code::Invalid, error);
    // Atomic, so that a crash or a failed write leaves the old or the new
    // file, never an emptied one.
    const std::string file = path + "/" + filename;
    Error e = os.WriteFile(file, text, 0644);
    if (e) printStoreFailure(file, e);
    return e;
  }

  Error GetDevicesTemplate(std::vector<models::Device>& devices) const override {
    return readDevices(templatefile, devices);
  }

  Error GetCommandHistory(std::vector<models::HistoryEntry>& history) const override {
    std::string text;
    if (Error e = os.ReadFile(path + "/commandhistory.yaml", text)) return e;
    std::vector<models::HistoryEntry> parsed;
    std::string error;
    if (!json::unmarshal(text, parsed, error)) return Error(Code::BadContent, error);
    history = std::move(parsed);
    return {};
  }

  Error StoreCommandHistory(std::vector<models::HistoryEntry>& history) const override {
    // Oldest first, in the caller's list; records of the same time keep their order.
    std::stable_sort(history.begin(), history.end(), [](const models::HistoryEntry& a, const models::HistoryEntry& b) {
      if (a.Timestamp.seconds != b.Timestamp.seconds) return a.Timestamp.seconds < b.Timestamp.seconds;
      return a.Timestamp.nanos < b.Timestamp.nanos;
    });
    std::string text;
    std::string error;
    if (!models::marshalIndent(history, text, error)) return Error(Code::Invalid, error);
    return os.WriteFile(path + "/commandhistory.yaml", text, 0644);
  }

  Error GetCommandPolicies(std::map<std::string, std::vector<models::Policy>>& policies) const override {
    std::string text;
    if (Error e = os.ReadFile(path + "/policies.yaml", text)) return e;
    std::map<std::string, std::vector<models::Policy>> parsed;
    std::string error;
    if (!json::unmarshal(text, parsed, error)) return Error(Code::BadContent, error);
    policies = std::move(parsed);
    return {};
  }

  Error StoreCommandPolicies(const std::map<std::string, std::vector<models::Policy>>& policies) const override {
    std::string text;
    std::string error;
    // A line break before each member and element, no indentation.
    if (!models::marshalIndent(policies, text, error, 0)) return Error(Code::Invalid, error);
    return os.WriteFile(path + "/policies.yaml", text, 0644);
  }

 private:
  Error readDevices(const std::string& file, std::vector<models::Device>& devices) const {
    std::string text;
    if (Error e = os.ReadFile(file, text)) return e;
    std::vector<models::Device> parsed;
    std::string error;
    if (!json::unmarshal(text, parsed, error)) return Error(Code::BadContent, error);
    devices = std::move(parsed);
    return {};
  }

  std::string path;
  std::string filename;
  std::string templatefile;
  const utils::OsFunctions& os;
};

}  // namespace

std::unique_ptr<Repository> NewFileBasedRepo(std::string folder, std::string templatePath,
                                             const utils::OsFunctions& os) {
  if (Error e = os.MkdirAll(folder, 0777))
    std::printf("Error creating new file based repository %s\n", e.message().c_str());
  return std::make_unique<fileBasedRepo>(std::move(folder), std::move(templatePath), os);
}

}  // namespace orvanet::repository
