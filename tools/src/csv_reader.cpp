/*
 * Reads a semicolon-separated text into column names and rows of cells. load fetches the whole
 * file and passes it to parse, which cuts it into lines, has splitLine cut each into cells and
 * unquote strip their quotes. Both replace the table's earlier content once parsing begins, so
 * references handed out before are no longer valid.
 */
#include "csv_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>

namespace comm::datalayer {

namespace {

std::string unquote(std::string cell) {
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
    std::string inner;
    inner.reserve(cell.size() - 2);
    for (size_t i = 1; i + 1 < cell.size(); ++i) {
      inner.push_back(cell[i]);
      // Skips the second quote of a pair: "a""b" becomes a"b. The bound keeps the closing quote
      // from being taken as a partner.
      if (cell[i] == '"' && i + 2 < cell.size() && cell[i + 1] == '"') ++i;
    }
    return inner;
  }
  return cell;
}

std::vector<std::string> splitLine(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      // Quotes stay in the cell for unquote to see; a doubled quote flips the flag twice and so
      // leaves it unchanged.
      quoted = !quoted;
      cell.push_back(c);
    } else if (c == ';' && !quoted) {
      cells.push_back(unquote(std::move(cell)));
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  cells.push_back(unquote(std::move(cell)));
  return cells;
}

}  // namespace

bool CsvTable::load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read \"" + path + "\"";
    return false;
  }
  return parse(std::move(text), error);
}

bool CsvTable::parse(std::string text, std::string& error) {
  m_columns.clear();
  m_rows.clear();
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  bool header = true;
  size_t lineNumber = 0;
  std::string line;
  // A text that ends in a line break yields one more, empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    line.assign(text, pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.empty()) continue;
    std::vector<std::string> cells = splitLine(line);
    if (header) {
      cells.erase(cells.begin());
      m_columns = std::move(cells);
      header = false;
      continue;
    }
    // The label cell is not in m_columns, hence the 1. Surplus cells are kept.
    if (cells.size() < m_columns.size() + 1) {
      error = "line " + std::to_string(lineNumber) + " has " + std::to_string(cells.size()) + " cells, the header " +
              std::to_string(m_columns.size() + 1);
      m_rows.clear();
      return false;
    }
    m_rows.push_back(std::move(cells));
  }
  if (header) {
    error = "no header line";
    return false;
  }
  return true;
}

long CsvTable::columnIndex(const std::string& name) const {
  for (size_t i = m_columns.size(); i > 0; --i) {
    if (m_columns[i - 1] == name) return static_cast<long>(i - 1);
  }
  return -1;
}

}  // namespace comm::datalayer
