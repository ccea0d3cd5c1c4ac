/*
 * Compiles a metadata CSV table into a FlatBuffers database. readFile resets all state, loads the
 * table and has readTable build one metadata table per row, recorded by address; buildDatabase
 * then joins these into a tree of address segments. Strings and operation sets are shared through
 * maps of offsets into the one builder. FlatBuffers cannot nest objects under construction, so
 * whatever a table refers to is finished before that table is opened. Errors are counted rather
 * than thrown where possible, and saveFile writes only after a finished read with a count of zero.
 */
#include "mddb_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace comm::datalayer {

namespace {

// The order must match the enum Needed below, whose values index the arrays that readTable fills
// from this list.
const char* const kNeeded[] = {"nodeClass",         "operations.read",   "operations.write", "operations.create",
                               "operations.remove", "operations.browse", "description",      "descriptionURL",
                               "displayName",       "displayFormat",     "unit"};
constexpr size_t kNeededCount = sizeof kNeeded / sizeof kNeeded[0];
enum Needed : size_t {
  kNodeClass,
  kRead,
  kWrite,
  kCreate,
  kRemove,
  kBrowse,
  kDescription,
  kDescriptionUrl,
  kDisplayName,
  kDisplayFormat,
  kUnit
};

// Upper bounds of what one table, vector entry or string adds beyond its
// payload (vtable, offsets, alignment padding).
constexpr size_t kTableBytes = 256;
constexpr size_t kEntryBytes = 48;
constexpr size_t kStringBytes = 16;

using StringOffset = flatbuffers::Offset<flatbuffers::String>;

flatbuffers::Offset<Extension> _CreateExtension(flatbuffers::FlatBufferBuilder& builder, StringOffset key,
                                                StringOffset value) {
  // Both strings must already be in the buffer, because none can be created while this table is
  // open. A null offset leaves its field out. The two functions below have the same shape, so that
  // getKeyValues can take any of the three as its maker.
  ExtensionBuilder table(builder);
  if (!value.IsNull()) table.add_value(value);
  if (!key.IsNull()) table.add_key(key);
  return table.Finish();
}

flatbuffers::Offset<Reference> _CreateReference(flatbuffers::FlatBufferBuilder& builder, StringOffset type,
                                                StringOffset target) {
  ReferenceBuilder table(builder);
  if (!target.IsNull()) table.add_targetAddress(target);
  if (!type.IsNull()) table.add_type(type);
  return table.Finish();
}

flatbuffers::Offset<LocaleText> _CreateLocaleText(flatbuffers::FlatBufferBuilder& builder, StringOffset id,
                                                  StringOffset text) {
  LocaleTextBuilder table(builder);
  if (!text.IsNull()) table.add_text(text);
  if (!id.IsNull()) table.add_id(id);
  return table.Finish();
}

// Empty segments (leading, doubled or trailing "/") cannot be looked up.
bool hasEmptySegment(const std::string& address) {
  // front and back need a non-empty text; readTable skips rows without an address before it asks.
  return address.front() == '/' || address.back() == '/' || address.find("//") != std::string::npos;
}

}  // namespace

MddbGenerator::MddbGenerator() : m_builder(1024) { m_rows.reserve(10000); }

void MddbGenerator::log(const std::string& text) const {
  if (m_verbose) std::cout << text;
}

void MddbGenerator::fail(const std::string& text) {
  // Reports regardless of the verbose setting. The count is what stops readTable from building
  // further rows and saveFile from writing; readFile sets it back to zero.
  std::cerr << text;
  ++m_errors;
}

bool MddbGenerator::utf8CheckIsValid(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    // The lead byte tells how many continuation bytes must follow, so a continuation byte in lead
    // position ends in the last branch.
    const unsigned char lead = bytes[i];
    size_t follow;
    if (lead < 0x80) {
      follow = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      follow = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3;
    } else {
      return false;
    }
    // Refuses the UTF-16 surrogates, whose second byte is A0 to BF: ED A0 80 fails, while ED 9F BF
    // passes, since 9F & A0 is only 80.
    if (lead == 0xED && i + 1 < size && (bytes[i + 1] & 0xA0) == 0xA0) return false;
    for (size_t k = 1; k <= follow; ++k) {
      if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

std::vector<std::string> MddbGenerator::split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t pos = 0;
  while (true) {
    // Empty pieces between separators are kept: "a,,b" gives three pieces, but "a,b," gives two.
    const size_t found = text.find(separator, pos);
    if (found == std::string::npos) {
      // The empty piece after a last separator is dropped.
      if (pos < text.size() || pieces.empty()) pieces.push_back(text.substr(pos));
      break;
    }
    pieces.push_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  return pieces;
}

long MddbGenerator::filesize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

std::string MddbGenerator::kilobytes(size_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(bytes) / 1024.0);
  std::string out = text;
  // Cuts after two decimals without rounding: 2047 bytes print as 1.999023 and become 1.99.
  const size_t dot = out.find('.');
  if (dot != std::string::npos && out.size() > dot + 3) out.resize(dot + 3);
  return out;
}

StringOffset MddbGenerator::addString(const std::string& text) {
  if (!utf8CheckIsValid(text)) {
    std::cerr << "\terror: \"" << text << "\" is no valid utf8 string - please convert your csv file to an UTF8 file\n";
    throw InvalidUtf8{};
  }
  // Each distinct text is stored once and later calls return the same offset. A new text writes to
  // the builder, so no table may be open during a call. Invalid UTF-8 throws before anything is
  // stored, and readFile then ends the program.
  const auto found = m_strings.find(text);
  if (found != m_strings.end()) return found->second;
  checkSize(text.size() + kStringBytes);
  const StringOffset offset = m_builder.CreateString(text);
  m_strings.emplace(text, offset);
  return offset;
}

void MddbGenerator::checkSize(size_t adding) {
  // Called with an upper estimate before data is added. The first test keeps the subtraction in
  // the second from wrapping around; filling the limit exactly is allowed.
  if (adding > m_maxBufferSize || m_builder.GetSize() > m_maxBufferSize - adding) throw TooLarge{};
}

NodeClass MddbGenerator::getNodeClass(const std::string& text) {
  for (int value = NodeClass_MIN; value <= NodeClass_MAX; ++value) {
    // The comparison is exact, including case. An unknown name still returns a value so that the
    // row can be completed, but the counted error prevents the file from being saved.
    if (text == EnumNamesNodeClass()[value]) return static_cast<NodeClass>(value);
  }
  fail("\terror: invalid nodeClass \"" + text + "\"\n");
  return NodeClass_Node;
}

DisplayFormat MddbGenerator::getDisplayFormat(const std::string& text) {
  // An empty cell is valid here and means Auto; getNodeClass makes no such exception.
  if (text.empty()) return DisplayFormat_Auto;
  for (int value = DisplayFormat_MIN; value <= DisplayFormat_MAX; ++value) {
    if (text == EnumNamesDisplayFormat()[value]) return static_cast<DisplayFormat>(value);
  }
  fail("\terror: invalid displayFormat \"" + text + "\"\n");
  return DisplayFormat_Auto;
}

const std::string& MddbGenerator::getCell(const CsvTable& table, long column, size_t row) const {
  // The column must be a real index, not the -1 of columnIndex; for the needed columns checkNeeded
  // has ensured that. The reference points into the table.
  const std::string& cell = table.cell(row, static_cast<size_t>(column));
  if (!cell.empty()) log("\t" + table.columns()[static_cast<size_t>(column)] + ": " + cell + "\n");
  return cell;
}

void MddbGenerator::findColumns(const CsvTable& table, std::vector<size_t>& columns, const std::string& prefix) {
  log("get columns for prefix \"" + prefix + "\"\n");
  for (size_t i = 0; i < table.columns().size(); ++i) {
    const std::string& name = table.columns()[i];
    // The prefixes end in a dot, so "descriptions." matches "descriptions.en" but neither
    // "description" nor "descriptionURL".
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    log("\tfound column: " + name + "\n");
    columns.push_back(i);
    // Stores the key now, so that the rows find it in m_strings.
    addString(m_keys[i]);
  }
}

bool MddbGenerator::checkNeeded(const CsvTable& table) {
  log("check header line\n");
  // Names are struck off as they turn up; what remains is reported in one go, so one run shows all
  // missing columns. A repeated column does no harm, as the second erase finds nothing.
  std::set<std::string> missing(std::begin(kNeeded), std::end(kNeeded));
  for (const std::string& name : table.columns()) {
    if (missing.erase(name) != 0) log("\tfound needed column " + name + "\n");
  }
  for (const std::string& name : missing) fail("\terror: column \"" + name + "\" is missing\n");
  if (m_errors != 0) return false;
  log("\tall needed columns found \n");
  return true;
}

std::map<std::string, std::string> MddbGenerator::getCsv(const CsvTable& table, const std::vector<size_t>& columns,
                                                          size_t row) {
  std::map<std::string, std::string> values;
  for (const size_t column : columns) {
    const std::string& cell = getCell(table, static_cast<long>(column), row);
    if (cell.empty()) continue;
    addString(cell);
    // When two columns share a key, the later non-empty cell replaces the earlier one.
    values[m_keys[column]] = cell;
  }
  return values;
}

template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> MddbGenerator::getKeyValues(
    const CsvTable& table, const std::vector<size_t>& columns, size_t row,
    flatbuffers::Offset<T> (*maker)(flatbuffers::FlatBufferBuilder&, StringOffset, StringOffset)) {
  const std::map<std::string, std::string> values = getCsv(table, columns, row);
  // A null offset tells readTable to leave the whole field out instead of storing an empty vector.
  if (values.empty()) return 0;
  // The map's byte order of keys is the key order of the vector.
  std::vector<flatbuffers::Offset<T>> tables;
  tables.reserve(values.size());
  // Both addString calls are evaluated before maker runs, thus before its table is opened.
  for (const auto& [key, value] : values) tables.push_back(maker(m_builder, addString(key), addString(value)));
  return m_builder.CreateVector(tables);
}

void MddbGenerator::addOperations(const std::string& key) {
  // Rows with the same five values share one table. The key lists read, write, create, remove and
  // browse in that order, as readTable joins them.
  if (m_operations.count(key) != 0) return;
  const std::vector<std::string> pieces = split(key, ",");
  // split drops an empty last piece, so an empty browse cell gives four pieces and fails here; an
  // empty cell further forward gives an empty piece and fails in the loop below.
  if (pieces.size() != 5) {
    fail("\terror: " + m_address + ": wrong count of operations (expecting 5 boolean values): \"" + key + "\"\n");
    return;
  }
  for (const std::string& piece : pieces) {
    if (piece != "true" && piece != "false") {
      fail("\terror: " + m_address + ": invalid value for operation expected true or false - got: " + piece + "\n");
      return;
    }
  }
  checkSize(kTableBytes);
  AllowedOperationsBuilder operations(m_builder);
  operations.add_browse(pieces[4] == "true");
  operations.add_delete_(pieces[3] == "true");
  operations.add_create(pieces[2] == "true");
  operations.add_write(pieces[1] == "true");
  operations.add_read(pieces[0] == "true");
  m_operations.emplace(key, operations.Finish());
}

flatbuffers::Offset<MetadataDB> MddbGenerator::buildDatabase(const std::string& parent, const std::string& segment) {
  // A walk with its own stack: the depth of the tree is the segment count of
  // the longest address, which the input chooses. One running prefix text
  // serves every level, so the memory stays linear in the address length.
  struct Level {
    StringOffset name;
    bool isWildcard = false;
    size_t prefixSize = 0;  // length of the running prefix below this node
    flatbuffers::Offset<Metadata> metadata;
    std::vector<std::string> segments;  // the distinct child segments, sorted
    size_t next = 0;
    flatbuffers::Offset<MetadataDB> wildcard;
    std::vector<flatbuffers::Offset<MetadataDB>> children;
  };
  std::string prefix = parent.empty() ? std::string() : parent + "/";
  std::vector<Level> stack;
  // Enters a node named `child` below the running prefix.
  const auto enter = [&](const std::string& child) {
    Level level;
    level.name = addString(child);
    level.isWildcard = child == "*";
    // With parent and child both empty the prefix stays empty, so the run below covers all
    // addresses; a "/" added here would match none of them.
    const bool root = prefix.empty() && child.empty();
    if (!root) {
      prefix += child;
      // Looked up before the "/" is appended, because the addresses are stored without a trailing
      // one.
      const auto own = m_addresses.find(prefix);
      if (own != m_addresses.end()) level.metadata = m_rows[own->second];
      prefix += '/';
    }
    level.prefixSize = prefix.size();
    // The addresses below this node are one run of the sorted map.
    std::set<std::string> segments;
    for (auto it = m_addresses.lower_bound(prefix); it != m_addresses.end(); ++it) {
      const std::string& address = it->first;
      if (address.compare(0, prefix.size(), prefix) != 0) break;
      if (address.size() == prefix.size()) continue;
      const size_t slash = address.find('/', prefix.size());
      // The set merges addresses that share a segment: below "a/", both "a/b/c" and "a/b/d" yield
      // just "b". It also puts the children in byte order.
      segments.insert(
          address.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size()));
    }
    level.segments.assign(segments.begin(), segments.end());
    stack.push_back(std::move(level));
  };
  enter(segment);
  flatbuffers::Offset<MetadataDB> finished;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next < level.segments.size()) {
      const std::string child = level.segments[level.next++];
      // Drops what the previous child left behind, for example "a/b/" back to "a/".
      prefix.resize(level.prefixSize);
      enter(child);
      // enter has pushed to the stack and may have moved its storage, so level must not be used
      // any more; the next round fetches it again.
      continue;
    }
    checkSize(kTableBytes + level.children.size() * kEntryBytes);
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<MetadataDB>>> childVector;
    // The vector has to be complete before the node's table is opened on the next line.
    if (!level.children.empty()) childVector = m_builder.CreateVector(level.children);
    MetadataDBBuilder node(m_builder);
    if (!level.metadata.IsNull()) node.add_metadata(level.metadata);
    if (!level.wildcard.IsNull()) node.add_wildcard(level.wildcard);
    if (!childVector.IsNull()) node.add_childs(childVector);
    node.add_name(level.name);
    finished = node.Finish();
    // Copied out because pop_back destroys the level.
    const bool isWildcard = level.isWildcard;
    stack.pop_back();
    if (stack.empty()) break;
    if (isWildcard) {
      stack.back().wildcard = finished;
    } else {
      stack.back().children.push_back(finished);
    }
  }
  return finished;
}

// Clears the maps together with the builder, since their offsets are only meaningful in the buffer
// they were made in. m_finished stays false on each early return, so a failed read leaves nothing
// for saveFile to write.
void MddbGenerator::readFile(const std::string& path) {
  m_errors = 0;
  m_finished = false;
  m_builder.Clear();
  m_strings.clear();
  m_operations.clear();
  m_rows.clear();
  m_addresses.clear();
  const long bytes = filesize(path);
  CsvTable table;
  std::string problem;
  if (!table.load(path, problem)) {
    fail("\terror: " + problem + "\n");
    return;
  }
  try {
    // Missing needed columns end the read before anything is built.
    if (!readTable(table)) return;
  } catch (const InvalidUtf8&) {
    // Its message is out: the program ends here, writing nothing.
    std::exit(1);
  } catch (const TooLarge&) {
    fail("\terror: the database would be larger than one buffer can hold (" + std::to_string(m_maxBufferSize) +
         " bytes)\n");
    return;
  } catch (const std::exception& failure) {
    fail(std::string("\terror: ") + failure.what() + "\n");
    return;
  }
  log("read  " + std::to_string(bytes) + " bytes (" + kilobytes(static_cast<size_t>(bytes < 0 ? 0 : bytes)) +
      "kb) of " + path + "\n");
}

bool MddbGenerator::readTable(const CsvTable& table) {
  m_keys.clear();
  for (const std::string& name : table.columns()) {
    const size_t dot = name.find('.');
    // m_keys runs parallel to the columns and holds the text after the first dot: "extensions.a.b"
    // gives "a.b", a name without a dot gives an empty key.
    m_keys.push_back(dot == std::string::npos ? std::string() : name.substr(dot + 1));
  }
  if (!checkNeeded(table)) return false;
  std::vector<size_t> references;
  std::vector<size_t> extensions;
  std::vector<size_t> descriptions;
  std::vector<size_t> displayNames;
  findColumns(table, references, "references.");
  findColumns(table, extensions, "extensions.");
  findColumns(table, descriptions, "descriptions.");
  findColumns(table, displayNames, "displayNames.");
  addString("");
  long needed[kNeededCount];
  // No index is -1 here, since checkNeeded has found every name. Where a name occurs twice, the
  // last column counts.
  for (size_t i = 0; i < kNeededCount; ++i) needed[i] = table.columnIndex(kNeeded[i]);

  for (size_t row = 0; row < table.rowCount(); ++row) {
    const std::string& address = table.rowName(row);
    log(address + "\n");
    const std::string* cells[kNeededCount];
    // Pointers into the table's cells; the table is not changed while the rows are read.
    for (size_t i = 0; i < kNeededCount; ++i) cells[i] = &getCell(table, needed[i], row);
    if (address.empty()) continue;
    m_address = address;
    const std::string operationsKey =
        *cells[kRead] + "," + *cells[kWrite] + "," + *cells[kCreate] + "," + *cells[kRemove] + "," + *cells[kBrowse];
    addOperations(operationsKey);
    const StringOffset description = addString(*cells[kDescription]);
    const StringOffset descriptionUrl = addString(*cells[kDescriptionUrl]);
    const StringOffset displayName = addString(*cells[kDisplayName]);
    const StringOffset unit = addString(*cells[kUnit]);
    // Texts that cannot be looked up or compared never reach the tree.
    if (hasEmptySegment(address)) {
      // Row numbers in messages count the header as row 1, so index 0 is reported as 2.
      fail("\terror: row " + std::to_string(row + 2) + ": address \"" + address + "\" has an empty segment\n");
    }
    if (address.find('\0') != std::string::npos) {
      fail("\terror: row " + std::to_string(row + 2) + ": the address holds a zero byte\n");
    }
    // The count covers the whole file: after the first error, later rows are still checked up to
    // this point but no longer built. It also guarantees that addOperations has stored an entry
    // for this key, which the m_operations lookup below relies on.
    if (m_errors != 0) continue;
    // Covers the row's table and the entries of its four vectors; addString checks the strings
    // themselves.
    checkSize(kTableBytes + (references.size() + extensions.size() + descriptions.size() + displayNames.size()) *
                                kEntryBytes);
    const auto referenceVector = getKeyValues<Reference>(table, references, row, _CreateReference);
    const auto extensionVector = getKeyValues<Extension>(table, extensions, row, _CreateExtension);
    const auto descriptionVector = getKeyValues<LocaleText>(table, descriptions, row, _CreateLocaleText);
    const auto displayNameVector = getKeyValues<LocaleText>(table, displayNames, row, _CreateLocaleText);
    const NodeClass nodeClass = getNodeClass(*cells[kNodeClass]);
    const DisplayFormat displayFormat = getDisplayFormat(*cells[kDisplayFormat]);
    // From here to Finish only fields may be added: all strings, vectors and the operations table
    // already exist.
    MetadataBuilder metadata(m_builder);
    metadata.add_operations(m_operations[operationsKey]);
    metadata.add_description(description);
    metadata.add_descriptionUrl(descriptionUrl);
    // Node and Auto are left unset, and a reader then gets the schema's default. The description
    // and its URL are set even when empty, while the display name and unit are set only when they
    // have text.
    if (nodeClass != NodeClass_Node) metadata.add_nodeClass(nodeClass);
    if (displayFormat != DisplayFormat_Auto) metadata.add_displayFormat(displayFormat);
    if (!cells[kDisplayName]->empty()) metadata.add_displayName(displayName);
    if (!cells[kUnit]->empty()) metadata.add_unit(unit);
    if (!referenceVector.IsNull()) metadata.add_references(referenceVector);
    if (!extensionVector.IsNull()) metadata.add_extensions(extensionVector);
    if (!descriptionVector.IsNull()) metadata.add_descriptions(descriptionVector);
    if (!displayNameVector.IsNull()) metadata.add_displayNames(displayNameVector);
    m_rows.push_back(metadata.Finish());
    if (m_addresses.count(address) != 0) {
      fail("error: Node \"" + address + "\" is twice in csv\n");
    } else {
      // Maps the address to the row just pushed. For a duplicate the first row keeps the address.
      m_addresses.emplace(address, m_rows.size() - 1);
    }
  }
  const flatbuffers::Offset<MetadataDB> root = buildDatabase("", "");
  checkSize(kTableBytes);
  m_builder.Finish(root, "MDDB");
  m_finished = true;
  // True means that the table was processed to its end, not that it was free of errors; saveFile
  // tests the count separately.
  return true;
}

void MddbGenerator::saveFile(const std::string& path) {
  if (m_errors != 0 || !m_finished) return;
  const size_t bytes = m_builder.GetSize();
  // Temporary file beside the target, synced, renamed over it, folder synced.
  std::string temporary = path + ".XXXXXX";
  // mkstemp replaces the X characters in place, so temporary holds the real name for the rename or
  // unlink below. Its file is readable by the owner alone, hence the change of mode before
  // writing.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    fail("\terror: cannot write \"" + path + "\": " + std::strerror(errno) + "\n");
    return;
  }
  log("write " + std::to_string(bytes) + " bytes (" + kilobytes(bytes) + "kb) to " + path + "\n");
  ::fchmod(fd, 0644);
  const auto* data = m_builder.GetBufferPointer();
  size_t done = 0;
  bool ok = true;
  // write may take only part of the data, so the loop goes on from done. An interrupted call is
  // repeated; a result of zero counts as failure, which keeps the loop from spinning.
  while (done < bytes) {
    const ssize_t wrote = ::write(fd, data + done, bytes - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  const int savedErrno = errno;
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failed write.
  ok = (::close(fd) == 0) && ok;
  // The rename runs only if all steps before it succeeded. Until then the target keeps its old
  // content, and on failure the temporary file is removed.
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = ok ? errno : savedErrno;
    ::unlink(temporary.c_str());
    fail("\terror: cannot write \"" + path + "\": " + std::strerror(code) + "\n");
    return;
  }
  const size_t slash = path.rfind('/');
  // "out/x" gives "out", "/x" gives "/" and a bare name gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The target is already in place, so a folder that cannot be opened is not reported as an error.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace comm::datalayer
