/*
 * Answers address lookups from a set of named FlatBuffers databases and returns the metadata found
 * with placeholder texts filled in. A database enters the map only after its bytes pass
 * verification, and the lookup relies on that when it walks the stored buffers directly. A search
 * splits the address into segments, tries the databases until one matches, unpacks that node's
 * metadata, substitutes the texts and packs the result into a new buffer. The stored databases
 * stay unchanged, so a placeholder set later affects the next search without reloading anything.
 */
#include "metadata_database.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "metadata_db_generated.h"
#include "file_content.h"

namespace comm::datalayer {

namespace {

// Verification fails for trees nested deeper than 64 tables or holding more than a million of
// them, which bounds its recursion and run time.
constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;
constexpr size_t kInitialBuilderSize = 1024;

// Kind, size, identifier, root offset, then the verifier over the whole
// tree (childs, wildcard, metadata; name required in every node).
bool isValidDatabase(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS || value.getData() == nullptr) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(value.getData());
  const size_t size = value.getSize();
  // The size test has to come first: the identifier is read from bytes 4 to 7 and the root offset
  // from bytes 0 to 3.
  if (size < 12 || size > FLATBUFFERS_MAX_BUFFER_SIZE || std::memcmp(bytes + 4, "MDDB", 4) != 0) {
    return false;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  // With 12 bytes, root offsets 1 to 11 pass. The subtraction cannot wrap, as the size is at least
  // 12 here.
  if (root == 0 || root > size - 1) {
    return false;
  }
  flatbuffers::Verifier verifier(bytes, size, kVerifierDepth, kVerifierTables);
  return comm::datalayer::VerifyMetadataDBBuffer(verifier);
}

// Segments as the lookup splits them: a segment's first character belongs
// to it even when it is "/"; a trailing "/" closes the address.
std::vector<std::string> segments(const std::string& address) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < address.size()) {
    // Searching from pos + 1 keeps a leading "/" in its segment: "a/b/" gives "a", "b", while
    // "a//b" gives "a", "/b". An empty address gives no segments, and the lookup then ends at the
    // root node.
    size_t end = address.find('/', pos + 1);
    if (end == std::string::npos) {
      end = address.size();
    }
    out.push_back(address.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Walks all branches level by level, because an exact child may lead nowhere further down while
// the wildcard beside it still matches. Candidates stay in order of preference: for "a/b", the
// wildcard below "a" comes before "b" below the root's wildcard.
const MetadataDB* lookup(const MetadataDB* root, const std::vector<std::string>& path) {
  std::vector<const MetadataDB*> candidates{root};
  std::vector<const MetadataDB*> next;
  for (const auto& segment : path) {
    next.clear();
    for (const MetadataDB* candidate : candidates) {
      if (candidate->childs() != nullptr) {
        // LookupByKey is a binary search and depends on the childs being sorted by their key.
        if (const MetadataDB* child = candidate->childs()->LookupByKey(segment.c_str())) {
          next.push_back(child);
        }
      }
      if (candidate->wildcard() != nullptr) {
        next.push_back(candidate->wildcard());
      }
    }
    if (next.empty()) {
      return nullptr;
    }
    candidates.swap(next);
  }
  // The list cannot be empty here: it starts with the root and is swapped only for a non-empty
  // one.
  return candidates.front()->metadata() != nullptr ? candidates.front() : nullptr;
}

}  // namespace

DlResult MetadataDatabase::addDatabase(const std::string& name, const std::string& path) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  Variant content;
  // The reader's own code tells why: not opened, too large, cut short.
  const DlResult read = readFileContent(path, content);
  if (static_cast<int32_t>(read) < 0) {
    return read;
  }
  // Locks m_lock again on the same thread, which works only because the mutex is recursive.
  return addDatabase(name, content);
}

DlResult MetadataDatabase::addDatabase(const std::string& name, const Variant& value) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  // Content is checked before the name, so an invalid buffer under a taken name reports
  // DL_TYPE_MISMATCH. An existing database is not overwritten; it has to be removed first.
  if (!isValidDatabase(value)) {
    return DL_TYPE_MISMATCH;
  }
  if (m_databases.count(name) != 0) {
    return DL_INVALID_ADDRESS;
  }
  // The map is touched only after the copy has succeeded, so a failure leaves the set of databases
  // as it was.
  Variant copy;
  const DlResult stored = copy.setFlatbuffers(value.getData(), value.getSize());
  if (static_cast<int32_t>(stored) < 0) {
    return stored;
  }
  m_databases.emplace(name, std::move(copy));
  return DL_OK;
}

DlResult MetadataDatabase::removeDatabase(const std::string& name) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  return m_databases.erase(name) != 0 ? DlResult(DL_OK) : DlResult(DL_INVALID_ADDRESS);
}

bool MetadataDatabase::isPlaceholder(const std::string& name) {
  return name.size() > 2 && name.front() == '%' && name.back() == '%';
}

DlResult MetadataDatabase::setPlaceholder(const std::string& name, const std::string& text) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  if (!isPlaceholder(name)) {
    return DL_INVALID_ADDRESS;
  }
  // The key keeps its percent signs, so they disappear with the name: with "%axis%" set to "X",
  // "Axis %axis%" becomes "Axis X". Setting a name again overwrites its text.
  m_placeholders[name] = text;
  return DL_OK;
}

void MetadataDatabase::replace(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern matches at every position, and the loop below would not end.
  if (from.empty()) {
    return;
  }
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text; otherwise replacing "a" by "aa" would find its own output forever.
    pos += to.size();
  }
}

DlResult MetadataDatabase::find(const std::string& address, Variant& out) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  out = Variant();
  if (m_databases.empty()) {
    return DL_UNSUPPORTED;
  }
  const std::vector<std::string> path = segments(address);
  const MetadataDB* match = nullptr;
  for (const auto& entry : m_databases) {
    match = lookup(GetMetadataDB(entry.second.getData()), path);
    if (match != nullptr) {
      break;
    }
  }
  if (match == nullptr) {
    return DL_UNSUPPORTED;
  }

  // Unpacking creates a separate object tree whose strings can be edited without touching the
  // stored buffer.
  std::unique_ptr<MetadataT> metadata(match->metadata()->UnPack());
  // Placeholders are applied in name order, and a later one also sees text inserted by an earlier
  // one: if "%a%" stands for "%b%" and "%b%" for "x", "%a%" ends as "x". The other way round, the
  // inserted name stays as it is.
  for (const auto& [name, text] : m_placeholders) {
    replace(metadata->description, name, text);
    replace(metadata->descriptionUrl, name, text);
    replace(metadata->displayName, name, text);
    replace(metadata->unit, name, text);
    for (auto& extension : metadata->extensions) {
      if (extension) {
        replace(extension->value, name, text);
      }
    }
    for (auto& reference : metadata->references) {
      if (reference) {
        replace(reference->targetAddress, name, text);
      }
    }
    for (auto& locale : metadata->descriptions) {
      if (locale) {
        replace(locale->text, name, text);
      }
    }
    for (auto& locale : metadata->displayNames) {
      if (locale) {
        replace(locale->text, name, text);
      }
    }
  }
  flatbuffers::FlatBufferBuilder builder(kInitialBuilderSize);
  // Finished without a file identifier, so the result cannot be checked for one as the databases
  // are.
  builder.Finish(Metadata::Pack(builder, metadata.get()));
  return out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

DlResult MetadataDatabase::find(const std::string& address,
                                const std::function<void(DlResult, const Variant*)>& callback) {
  std::lock_guard<InheritRecursiveMutex> lock(m_lock);
  Variant value;
  const DlResult result = find(address, value);
  if (callback) {
    // Runs on failure as well. The pointer refers to a local value and is valid only during the
    // call.
    callback(result, &value);
  }
  return result;
}

}  // namespace comm::datalayer
