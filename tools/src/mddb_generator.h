#pragma once

// Compiles a CSV table of node metadata into a metadata database ("MDDB")
// buffer: one Metadata table per row, filed in a tree of address segments.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "metadata_db_generated.h"
#include "metadata_generated.h"

namespace comm::datalayer {

class MddbGenerator {
 public:
  MddbGenerator();
  virtual ~MddbGenerator() = default;

  void setVerbose(bool verbose) { m_verbose = verbose; }
  int32_t getErrors() const { return m_errors; }

  // A text that is not UTF-8 ends the program at once: no output, status 1.
  void readFile(const std::string& path);
  void saveFile(const std::string& path);

  static bool utf8CheckIsValid(const std::string& text);
  static std::vector<std::string> split(const std::string& text, const std::string& separator);
  static long filesize(const std::string& path);

 private:
  // Unit tests read the buffer and lower the limit.
  friend struct MddbGeneratorTestAccess;

  // The largest buffer the format's 32-bit signed offsets can address; a
  // table that would grow past it is refused instead of corrupting it.
  static constexpr size_t kDefaultMaxBufferSize = FLATBUFFERS_MAX_BUFFER_SIZE;

  // Bytes as kilobytes with two decimals, cut (not rounded).
  static std::string kilobytes(size_t bytes);

  struct InvalidUtf8 {};
  struct TooLarge {};

  void log(const std::string& text) const;
  void fail(const std::string& text);
  flatbuffers::Offset<flatbuffers::String> addString(const std::string& text);
  NodeClass getNodeClass(const std::string& text);
  DisplayFormat getDisplayFormat(const std::string& text);
  const std::string& getCell(const CsvTable& table, long column, size_t row) const;
  void findColumns(const CsvTable& table, std::vector<size_t>& columns, const std::string& prefix);
  bool checkNeeded(const CsvTable& table);
  std::map<std::string, std::string> getCsv(const CsvTable& table, const std::vector<size_t>& columns, size_t row);
  template <typename T>
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> getKeyValues(
      const CsvTable& table, const std::vector<size_t>& columns, size_t row,
      flatbuffers::Offset<T> (*maker)(flatbuffers::FlatBufferBuilder&, flatbuffers::Offset<flatbuffers::String>,
                                      flatbuffers::Offset<flatbuffers::String>));
  void addOperations(const std::string& key);
  flatbuffers::Offset<MetadataDB> buildDatabase(const std::string& parent, const std::string& segment);
  // Refuses (throws TooLarge) when `adding` more bytes would pass the limit.
  void checkSize(size_t adding);
  bool readTable(const CsvTable& table);

  bool m_verbose = false;
  bool m_finished = false;
  int32_t m_errors = 0;
  size_t m_maxBufferSize = kDefaultMaxBufferSize;
  std::map<std::string, flatbuffers::Offset<flatbuffers::String>> m_strings;
  std::map<std::string, flatbuffers::Offset<AllowedOperations>> m_operations;
  std::vector<flatbuffers::Offset<Metadata>> m_rows;
  // Address to index into m_rows; indices stay valid as the list grows.
  std::map<std::string, size_t> m_addresses;
  std::string m_address;
  std::vector<std::string> m_keys;  // per column: the text after its first "."
  flatbuffers::FlatBufferBuilder m_builder;
};

}  // namespace comm::datalayer
