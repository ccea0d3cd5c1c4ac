/*
 * Checks how CsvTable turns semicolon-separated text into a header and rows. The parameterized
 * suite parses a literal text, rebuilds the table through rowName and cell and compares it with
 * the expected columns and rows, while two plain tests cover refused input and the lookup of a
 * repeated column name. The first header cell never shows up in columns(), because the first cell
 * of a row is its name.
 */
#include <gtest/gtest.h>

#include "csv_reader.h"

namespace comm::datalayer {
namespace {

struct CsvCase {
  const char* name;
  std::string text;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // row name first
};

class CsvParse : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvParse, ReadsHeaderAndRows) {
  CsvTable table;
  std::string error;
  ASSERT_TRUE(table.parse(GetParam().text, error)) << error;
  EXPECT_EQ(table.columns(), GetParam().columns);
  std::vector<std::vector<std::string>> rows;
  // rowName and cell split a line between them: column 0 is the second cell. In the Plain case
  // "r1;1;2" comes back as rowName "r1", cell 0 "1" and cell 1 "2".
  for (size_t r = 0; r < table.rowCount(); ++r) {
    std::vector<std::string> row{table.rowName(r)};
    for (size_t c = 0; c < table.columns().size(); ++c) row.push_back(table.cell(r, c));
    rows.push_back(row);
  }
  EXPECT_EQ(rows, GetParam().rows);
}

const CsvCase kCsvCases[] = {
    {"Plain", "x;a;b\nr1;1;2\n", {"a", "b"}, {{"r1", "1", "2"}}},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBFx;a\nr;1\n", {"a"}, {{"r", "1"}}},
    {"CarriageReturnsDropped", "x;a\r\nr;1\r\n", {"a"}, {{"r", "1"}}},
    {"EmptyLinesSkipped", "x;a\n\nr;1\n\n\ns;2", {"a"}, {{"r", "1"}, {"s", "2"}}},
    {"HashLinesAreData", "x;a\n#r;1\n", {"a"}, {{"#r", "1"}}},
    {"QuotedSeparatorAndDoubledQuote", "x;a\nr;\"p;q \"\"z\"\"\"\n", {"a"}, {{"r", "p;q \"z\""}}},
    {"NoTrimming", "x; a \n r ; 1 \n", {" a "}, {{" r ", " 1 "}}},
    {"NoLineBreakInsideQuotes", "x;a\nr;\"1\ns;2\"\n", {"a"}, {{"r", "\"1"}, {"s", "2\""}}},
    {"LongerRowKeepsHeaderCells", "x;a\nr;1;extra\n", {"a"}, {{"r", "1"}}},
    {"EmptyCells", "x;a;b\n;;\n", {"a", "b"}, {{"", "", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CsvParse, ::testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvRefusal, NoHeaderShortRowAndMissingFile) {
  CsvTable table;
  std::string error;
  EXPECT_FALSE(table.parse("", error));
  EXPECT_EQ(error, "no header line");
  // Both lines are empty once the carriage return is dropped, so skipping them leaves no header.
  EXPECT_FALSE(table.parse("\n\r\n", error));
  EXPECT_FALSE(table.parse("x;a;b\nr;1\n", error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  EXPECT_FALSE(table.load("/nonexistent/table.csv", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(CsvColumns, LastColumnOfANameWins) {
  CsvTable table;
  std::string error;
  // Indexes count from the second header cell: a is 0, b is 1 and the second a is 2. A header
  // without rows still parses.
  ASSERT_TRUE(table.parse("x;a;b;a\n", error));
  EXPECT_EQ(table.columnIndex("a"), 2);
  EXPECT_EQ(table.columnIndex("b"), 1);
  EXPECT_EQ(table.columnIndex("x"), -1);
}

}  // namespace
}  // namespace comm::datalayer
