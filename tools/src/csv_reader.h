#pragma once

// The CSV table of the metadata compiler: ";" separates cells, the first
// line holds the column names, the first column the row names. A line
// break always ends a row (none inside quotes); carriage returns are
// dropped, a leading UTF-8 byte-order mark is skipped, empty lines are
// skipped and "#" lines are data. Cells are not trimmed; a cell in double
// quotes loses them and a doubled quote inside becomes one.

#include <cstddef>
#include <string>
#include <vector>

namespace comm::datalayer {

class CsvTable {
 public:
  // False with a message when the file cannot be read, has no header line
  // or a row has fewer cells than the header.
  bool load(const std::string& path, std::string& error);
  bool parse(std::string text, std::string& error);

  // Column names after the label column, in header order.
  const std::vector<std::string>& columns() const { return m_columns; }
  // Index into columns() of the last column of that name, or -1.
  long columnIndex(const std::string& name) const;
  size_t rowCount() const { return m_rows.size(); }
  const std::string& rowName(size_t row) const { return m_rows[row].front(); }
  const std::string& cell(size_t row, size_t column) const { return m_rows[row][column + 1]; }

 private:
  std::vector<std::string> m_columns;
  std::vector<std::vector<std::string>> m_rows;
};

}  // namespace comm::datalayer
