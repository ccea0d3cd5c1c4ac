/*
 * Answers property requests from files and from another data layer node, and deletes stored files
 * at a reset to origin. File access goes through the table of function pointers that persistence()
 * returns; the table or single entries may be null, in which case the readers fall back to an
 * empty or default answer. Sync properties run from a directory search through loading and
 * verifying to answerSyncInfo, while the boot application list is rebuilt at each request. The
 * installed version is the one answer remembered between requests.
 */
#include "properties.h"

#include <flatbuffers/flatbuffers.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "boot_applications_generated.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "sync_info_generated.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;
namespace fbs = plc::cmp::datalayer::fbs;

namespace {

// `minimum` is a lower bound on the length of the whole text. The callers pass the length of the
// suffix itself, so an entry called just ".app" also matches.
bool endsWith(const std::string& text, const std::string& end, size_t minimum) {
  return text.size() >= minimum && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const PersistenceHelperItf* persistence() { return CmpDataLayer::instance().m_persistence.load(); }

// Shared end of the sync requests. The builder lives until the callback has returned, so the
// serialized bytes are there while the receiver reads them.
void answerSyncInfo(const fbs::SyncInfoT& info, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::SyncInfo::Pack(b, &info));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  callback(comm::datalayer::DL_OK, &v);
}

}  // namespace

namespace {
PropertiesProvider* g_propertiesProvider = nullptr;
}  // namespace

PropertiesProvider* PropertiesProvider::instance() {
  // Deletes the instance at exit and clears the pointer.
  static struct PropertiesProviderGuard {
    PropertiesProviderGuard() { g_propertiesProvider = new PropertiesProvider(); }
    ~PropertiesProviderGuard() {
      delete g_propertiesProvider;
      g_propertiesProvider = nullptr;
    }
  } guard;
  return g_propertiesProvider;
}

// Runs at the first instance() call, so bundleRootPath() must be usable by then: the schema is
// read this once. If the file cannot be opened, m_syncInfoSchema stays a default Variant.
PropertiesProvider::PropertiesProvider() {
  const std::string path = CmpDataLayer::instance().bundleRootPath() + BFBS_PATH_TREE + "sync_info.bfbs";
  std::ifstream in(path, std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_syncInfoSchema.setFlatbuffers(bytes.data(), bytes.size());
  }
}

// A failed read is not reported: the version remembered from the last good read is answered with
// DL_OK, or a default Variant when none has succeeded yet. A value that is no string is refused
// and leaves the remembered version untouched.
void PropertiesProvider::getInstalledProperties(const ResponseCallback& callback) {
  Variant value;
  bool read = false;
  if (auto* factory = CmpDataLayer::instance().m_dataLayerFactory.load()) {
    // The factory's shared client: lent, never deleted here.
    comm::datalayer::IClient* client = factory->createClient("intern");
    read = client != nullptr && client->readSync(m_versionAddress, &value, "") == comm::datalayer::DL_OK;
  }
  if (read) {
    if (value.getType() != comm::datalayer::VariantType::STRING) {
      PLC_NODES_TRACE_ERROR("Converting version name is not a string.");
      callback(comm::datalayer::DL_TYPE_MISMATCH, nullptr);
      return;
    }
    m_installedVersion = value;
  }
  const Variant answer = m_installedVersion;
  callback(comm::datalayer::DL_OK, &answer);
}

void PropertiesProvider::onReadSyncProperties(const std::string& address, const std::string& file, const Variant*,
                                              const ResponseCallback& callback) {
  fbs::SyncInfoT info;
  const PersistenceHelperItf* pst = persistence();
  if (pst != nullptr && pst->PST_fileExists != nullptr && pst->PST_fileExists(pst->handle, &file)) {
    // PST_loadData takes the schema through a non-const pointer, so it gets a copy and the member
    // stays as loaded.
    Variant schema = m_syncInfoSchema;
    Variant loaded;
    const comm::datalayer::DlResult r =
        pst->PST_loadData != nullptr ? pst->PST_loadData(pst->handle, &file, &schema, &loaded) : comm::datalayer::DL_FAILED;
    bool valid = static_cast<int32_t>(r) >= 0 && loaded.getType() == comm::datalayer::VariantType::FLATBUFFERS &&
                 loaded.getData() != nullptr && loaded.getSize() >= 12;
    // GetRoot and UnPackTo follow the offsets in the buffer without checking them, so the verifier
    // has to run first. Content that fails leaves `info` at its defaults, and the request is still
    // answered with DL_OK.
    if (valid) {
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(loaded.getData()), loaded.getSize());
      valid = verifier.VerifyBuffer<fbs::SyncInfo>(nullptr);
    }
    if (valid) {
      PLC_NODES_TRACE_MESSAGE("Unpack SyncInfo from: %s.", file.c_str());
      flatbuffers::GetRoot<fbs::SyncInfo>(loaded.getData())->UnPackTo(&info);
    } else {
      PLC_NODES_TRACE_MESSAGE("No sync properties to read on address request %s...", address.c_str());
    }
  } else {
    PLC_NODES_TRACE_MESSAGE("File to sync not found: %s...", file.c_str());
  }
  answerSyncInfo(info, callback);
}

// Answers with the first entry that exists and ends in ".Sync.json"; the return after it keeps the
// callback from running a second time. Without a match a default SyncInfo is sent.
void PropertiesProvider::getSyncedApps(const ResponseCallback& callback) {
  const PersistenceHelperItf* pst = persistence();
  if (pst != nullptr && pst->PST_browseDirectory != nullptr) {
    PST_FILE_LIST entries;
    const std::string dir = "plc/src";
    const DLR_RESULT r = pst->PST_browseDirectory(pst->handle, &dir, false, &entries);
    for (const std::string& entry : entries) {
      PLC_NODES_TRACE_MESSAGE("Res: %d File found: %s", static_cast<int>(r), entry.c_str());
      if (pst->PST_fileExists(pst->handle, &entry) && endsWith(entry, ".Sync.json", 10)) {
        PLC_NODES_TRACE_MESSAGE("Starting on read...");
        std::string root;
        if (pst->PST_getRootPath != nullptr) (void)pst->PST_getRootPath(pst->handle, &root);
        onReadSyncProperties("", root + entry, nullptr, callback);
        return;
      }
    }
  }
  answerSyncInfo(fbs::SyncInfoT(), callback);
}

void PropertiesProvider::onReadBootApplications(const std::string&, const Variant*, const ResponseCallback& callback) {
  m_bootApps.clear();
  m_bootAppsFound = false;
  const PersistenceHelperItf* pst = persistence();
  if (pst != nullptr && pst->PST_directoryExists != nullptr) {
    // The first existing directory wins. If none exists, m_dataDirectory keeps its value, which is
    // "plc/run/" until a platform directory has been found.
    for (const std::string& d : m_platformDirectories) {
      if (pst->PST_directoryExists(pst->handle, &d)) {
        m_dataDirectory = d;
        break;
      }
    }
  }
  if (pst != nullptr && pst->PST_browseDirectory != nullptr) {
    PST_FILE_LIST entries;
    const DLR_RESULT r = pst->PST_browseDirectory(pst->handle, &m_dataDirectory, false, &entries);
    for (const std::string& entry : entries) {
      PLC_NODES_TRACE_MESSAGE("Res: %d File found: %s", static_cast<int>(r), entry.c_str());
      if (!pst->PST_fileExists(pst->handle, &entry) || !endsWith(entry, ".app", 4)) continue;
      m_bootAppsFound = true;
      std::string root;
      if (pst->PST_getRootPath != nullptr) (void)pst->PST_getRootPath(pst->handle, &root);
      struct stat st {};
      const int64_t seconds = ::stat((root + entry).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
      auto app = std::make_unique<fbs::BootAppInfoT>();
      app->name = entry;
      // Turns seconds since 1970 into 100 ns ticks, with the same offset as EPOCH_1970_TICKS in
      // sym.cpp: 1 s gives 116444736010000000. A failed stat counts as 0 s and so shows as the
      // start of 1970.
      app->modificationTime = seconds * 10000000 + 116444736000000000;
      m_bootApps.push_back(std::move(app));
    }
  }
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fbs::BootAppInfo>> list;
  for (const auto& a : m_bootApps) list.push_back(fbs::BootAppInfo::Pack(b, a.get()));
  // A null offset leaves the vector field out of the table, so an empty list is answered as an
  // absent field rather than a vector of length 0.
  const auto vector = list.empty() ? flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::BootAppInfo>>>()
                                   : b.CreateVector(list);
  b.Finish(fbs::CreateBootApplications(b, m_bootAppsFound, vector));
  Variant v;
  // The Variant is set through setNotOwned on the builder's own buffer, so `b` must outlive the
  // callback.
  v.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, b.GetBufferPointer(), b.GetSize());
  callback(comm::datalayer::DL_OK, &v);
}

// Deletes the .json files only while exactly one application is installed. With two, the files
// stay for the one that remains; a count of 0 or a failed query also ends here.
void PropertiesProvider::deleteOrigin() {
  uint32_t count = 0;
  const uint32_t r = CmpDataLayer::instance().getNumberOfApplications(count);
  if (r != 0 || count != 1) {
    PLC_NODES_TRACE_MESSAGE("There are %i installed applications left... (%s)", static_cast<int>(count),
                            plc::system::rtsResultToString(r));
    return;
  }
  const PersistenceHelperItf* pst = persistence();
  if (pst == nullptr || pst->PST_browseDirectory == nullptr || pst->PST_deleteFile == nullptr) return;
  PST_FILE_LIST entries;
  (void)pst->PST_browseDirectory(pst->handle, &m_originDirectory, false, &entries);
  for (const std::string& entry : entries) {
    if (!pst->PST_fileExists(pst->handle, &entry) || !endsWith(entry, ".json", 5)) continue;
    PLC_NODES_TRACE_MESSAGE("Deleting file: %s", entry.c_str());
    // One file that cannot be deleted is traced and the loop goes on with the rest.
    if (comm::datalayer::DlResult(pst->PST_deleteFile(pst->handle, &entry)) != comm::datalayer::DL_OK)
      PLC_NODES_TRACE_ERROR("Failed to delete file!");
  }
}

}  // namespace plc::cmp::datalayer
