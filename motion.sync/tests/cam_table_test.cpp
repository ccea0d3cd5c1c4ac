// Cam tables and their manager: the coefficient record, the slot states
// between configuration and the motion-law library, and the cycle reading a
// table while other tables change.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "journal_double.h"
#include "motion/flexprofile/law_table.h"
#include "motion/sync/cam_table.h"
#include "motion/sync/cam_table_mgr.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {

using flexprofile::rFML_CAM_KOEFFI;

// The library reads the record by pointer: the four arrays and then the
// point count, nothing in between.
static_assert(offsetof(rFML_CAM_KOEFFI, b) == sizeof(double) * flexprofile::kCamMaxValues);
// Fixes the total length before the count: one array sized by values and three sized by intervals.
// A new member or a resized array in front of pointCount breaks the build here instead of shifting
// what the library reads.
static_assert(offsetof(rFML_CAM_KOEFFI, pointCount) ==
              sizeof(double) * (flexprofile::kCamMaxValues + 3 * flexprofile::kCamMaxIntervals));

// Gives the table's live record, not a copy. A reference taken once shows the result of later
// setCamTableUserData calls, which several tests below rely on.
rFML_CAM_KOEFFI& record(CamTable& table) {
  rFML_CAM_KOEFFI* r = nullptr;
  table.getCoefficient(&r);
  return *r;
}

// Sets only the points; text and interpolation type keep their defaults, so tests that check those
// fill them in themselves.
CamTableUserData points(std::vector<std::int32_t> values) {
  CamTableUserData data;
  data.points = std::move(values);
  return data;
}

// The local position t runs from 0 to 1 within each segment, whatever the number of points. So b,
// c and d are per segment: for a straight line b is simply the difference between the two
// neighbouring points.
double segment(const rFML_CAM_KOEFFI& k, unsigned i, double t) {
  return k.a[i] + k.b[i] * t + k.c[i] * t * t + k.d[i] * t * t * t;
}

using CamTableTest = testing_support::FpCleanTest;

TEST_F(CamTableTest, AnEmptyTableZeroesTheWholeRecord) {
  CamTable table("t");
  // Filled first, so that zeros afterwards prove clearing: this spline leaves 0.75 in b[0], -0.75
  // in c[1] and 0.25 in d[1].
  ASSERT_EQ(table.setCamTableUserData(points({0, 50000000, 0})), CAM_TABLE_OK);
  ASSERT_EQ(table.setCamTableUserData(points({})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  EXPECT_EQ(k.pointCount, 0);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(k.a[i], 0.0);
    EXPECT_EQ(k.b[i], 0.0);
    EXPECT_EQ(k.c[i], 0.0);
    EXPECT_EQ(k.d[i], 0.0);
  }
}

TEST_F(CamTableTest, TwoPointsGiveAStraightLine) {
  CamTable table("t");
  // Raw values are scaled by 100000000, so these are 0.1 and 0.4 and the slope is 0.3.
  ASSERT_EQ(table.setCamTableUserData(points({10000000, 40000000})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  EXPECT_EQ(k.pointCount, 2);
  EXPECT_DOUBLE_EQ(k.b[0], 0.3);
  EXPECT_EQ(k.c[0], 0.0);
  EXPECT_EQ(k.c[1], 0.0);
  EXPECT_EQ(k.d[0], 0.0);
}

TEST_F(CamTableTest, ThreePointsGiveTheNaturalSpline) {
  // A step of exactly half the range is no wrap.
  CamTable table("t");
  ASSERT_EQ(table.setCamTableUserData(points({0, 50000000, 0})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  // The ends have c = 0, which leaves one equation for the middle knot: 4 * c[1] = 3 * ((0 - 0.5)
  // - (0.5 - 0)) = -3, so c[1] = -0.75. Then b[0] = 0.5 + 0.75 / 3 = 0.75 and d[0] = -0.75 / 3 =
  // -0.25. For the second segment b[1] = -0.5 + 2 * 0.75 / 3 = 0 and d[1] = 0.25.
  EXPECT_DOUBLE_EQ(k.c[1], -0.75);
  EXPECT_DOUBLE_EQ(k.b[0], 0.75);
  EXPECT_DOUBLE_EQ(k.d[0], -0.25);
  EXPECT_DOUBLE_EQ(k.b[1], 0.0);
  EXPECT_DOUBLE_EQ(k.d[1], 0.25);
  EXPECT_DOUBLE_EQ(segment(k, 0, 1.0), k.a[1]);
  EXPECT_DOUBLE_EQ(segment(k, 1, 1.0), k.a[2]);
}

TEST_F(CamTableTest, ARiseOfMoreThanHalfPassesTheStartOfTheRange) {
  CamTable table("t");
  ASSERT_EQ(table.setCamTableUserData(points({10000000, 90000000})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  EXPECT_DOUBLE_EQ(k.a[1], 0.9);
  // The rise from 0.1 to 0.9 is 0.8, more than half the range, so the shorter way is taken: 0.8 -
  // 1 = -0.2. The segment ends at -0.1, which is 0.9 one turn lower, while a[1] keeps 0.9.
  EXPECT_DOUBLE_EQ(k.b[0], -0.2);
}

TEST_F(CamTableTest, ADropOfMoreThanHalfPassesTheEndOfTheRange) {
  CamTable table("t");
  ASSERT_EQ(table.setCamTableUserData(points({90000000, 10000000})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  // The record keeps the configured values; the segment runs 0.9 to 1.1.
  EXPECT_DOUBLE_EQ(k.a[0], 0.9);
  EXPECT_DOUBLE_EQ(k.a[1], 0.1);
  // The drop of 0.8 becomes -0.8 + 1 = 0.2, the mirror image of the rise above.
  EXPECT_DOUBLE_EQ(k.b[0], 0.2);
  EXPECT_DOUBLE_EQ(segment(k, 0, 1.0), 1.1);
}

TEST_F(CamTableTest, EverySegmentEndsOnTheNextPointAndJoinsSmoothly) {
  std::vector<std::int32_t> raw;
  // A sine between 0 and 1 whose steps stay below about 0.15, so none of these forty points causes
  // a wrap among themselves.
  for (int i = 0; i < 40; ++i) raw.push_back(static_cast<std::int32_t>(50000000 * std::sin(i * 0.3)) + 50000000);
  // The last sine point is near 0.12, so this rise of about 0.83 also goes the short way,
  // downwards by about 0.17. The next point then wraps upwards: 0.95 to 0.03 is taken as +0.08,
  // and its segment ends at 1.03. Both directions are covered.
  raw.push_back(95000000);
  raw.push_back(3000000);  // wraps
  CamTable table("t");
  ASSERT_EQ(table.setCamTableUserData(points(raw)), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  const unsigned n = static_cast<unsigned>(raw.size()) - 1;
  for (unsigned i = 0; i < n; ++i) {
    const double end = segment(k, i, 1.0);
    // Reduced to the range at a wrap, as the user of the value does.
    const double reduced = end - std::floor(end + 1e-12);
    // The small offset keeps rounding from splitting equal values: an end a hair below 1 is
    // reduced to about 0, like an exact 1, and not left near 1.
    const double next = k.a[i + 1] - std::floor(k.a[i + 1] + 1e-12);
    EXPECT_NEAR(reduced, next, 1e-12) << "segment " << i;
    if (i + 1 < n) {
      // First derivative continuous at the knot.
      EXPECT_NEAR(k.b[i] + 2 * k.c[i] + 3 * k.d[i], k.b[i + 1], 1e-12) << "knot " << i + 1;
    }
    EXPECT_EQ(k.a[i], raw[i] / 100000000.0);
  }
  // The curvature is zero at both ends; n is the number of segments and so also the index of the
  // last point.
  EXPECT_EQ(k.c[0], 0.0);
  EXPECT_EQ(k.c[n], 0.0);
}

TEST_F(CamTableTest, TablesBeyondOneHundredPointsKeepTheirEarlierCoefficients) {
  CamTable table("t");
  std::vector<std::int32_t> hundred(100);
  // Alternating 0 and 0.4 bends the curve at each inner point, which makes c[1] differ from zero
  // and usable as a marker below.
  for (int i = 0; i < 100; ++i) hundred[i] = i % 2 == 0 ? 0 : 40000000;
  ASSERT_EQ(table.setCamTableUserData(points(hundred)), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  EXPECT_EQ(k.pointCount, 100);
  const double c1 = k.c[1];
  EXPECT_NE(c1, 0.0);  // 100 points still get the spline

  // Equal points would give c[1] = 0 if a spline were computed. Finding the old value again shows
  // that beyond 100 points only the values and the count are written, and the other coefficients
  // stay from the previous content.
  std::vector<std::int32_t> more(101, 20000000);
  ASSERT_EQ(table.setCamTableUserData(points(more)), CAM_TABLE_OK);
  EXPECT_EQ(k.pointCount, 101);
  EXPECT_DOUBLE_EQ(k.a[100], 0.2);
  EXPECT_EQ(k.c[1], c1);
}

TEST_F(CamTableTest, LengthsCountBytesAndPoints) {
  CamTable table("t");
  // Starts at a value none of the calls should give, so that a length of 0 is seen to be written
  // and not just left over.
  std::uint16_t value = 99;
  table.getActTableLength(&value);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(table.setCamTableUserData(points({1, 2})), CAM_TABLE_OK);
  table.getLength(&value);
  // Two points of four bytes each.
  EXPECT_EQ(value, 8);
  table.getLengthCount(&value);
  EXPECT_EQ(value, 2);
  table.getActTableLength(&value);
  EXPECT_EQ(value, 2);
}

TEST_F(CamTableTest, OnePointFillsOnlyItsValue) {
  CamTable table("t");
  // Leaves non-zero coefficients behind, so the zeros checked below show that one point clears the
  // old spline and does not merely skip the calculation.
  ASSERT_EQ(table.setCamTableUserData(points({0, 50000000, 0})), CAM_TABLE_OK);
  ASSERT_EQ(table.setCamTableUserData(points({30000000})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  EXPECT_EQ(k.pointCount, 1);
  EXPECT_DOUBLE_EQ(k.a[0], 0.3);
  EXPECT_EQ(k.b[0], 0.0);
  EXPECT_EQ(k.c[1], 0.0);
  EXPECT_EQ(k.d[1], 0.0);
}

TEST_F(CamTableTest, MoreThan1024PointsAreRefusedAndNothingChanges) {
  CamTable table("t");
  CamTableUserData good = points({5, 6, 7});
  good.text = "kept";
  ASSERT_EQ(table.setCamTableUserData(good), CAM_TABLE_OK);
  // Taken while the table holds three points, so the comparison further down spans the growth from
  // 3 to 1024 points. If the content had to be reallocated on the way, a pointer held elsewhere
  // would dangle.
  std::int32_t* before = nullptr;
  table.getData(&before);

  // The refusal must come before anything is written: points, text and the coefficient record are
  // each checked for their old content.
  EXPECT_EQ(table.setCamTableUserData(points(std::vector<std::int32_t>(1025, 1))), CAM_TABLE_FAILED);
  CamTableUserData out;
  table.getCamTableUserData(out);
  EXPECT_EQ(out.points, good.points);
  EXPECT_EQ(out.text, "kept");
  EXPECT_EQ(record(table).pointCount, 3);

  // 1024 points fit without moving the data the library may hold.
  ASSERT_EQ(table.setCamTableUserData(points(std::vector<std::int32_t>(1024, 1))), CAM_TABLE_OK);
  std::int32_t* after = nullptr;
  table.getData(&after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(record(table).pointCount, 1024);
}

TEST_F(CamTableTest, ValuesAtTheEndsOfTheRawRangeStayFinite) {
  CamTable table("t");
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  // The step from lowest to highest is 4294967295, too large for a 32-bit integer, so differences
  // have to be formed in a wider type. The test asks only for finite coefficients, not for
  // particular ones.
  ASSERT_EQ(table.setCamTableUserData(points({lo, hi, lo, hi})), CAM_TABLE_OK);
  const rFML_CAM_KOEFFI& k = record(table);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(k.b[i]) && std::isfinite(k.c[i]) && std::isfinite(k.d[i])) << i;
  }
}

TEST_F(CamTableTest, SetCamTableSizeOnlyReservesRoom) {
  CamTable table("t");
  ASSERT_EQ(table.setCamTableUserData(points({1, 2, 3})), CAM_TABLE_OK);
  const std::uint16_t n = record(table).pointCount;
  // Smaller than the three points held: the call succeeds and cuts nothing off.
  EXPECT_EQ(table.setCamTableSize(2), CAM_TABLE_OK);
  EXPECT_EQ(table.setCamTableSize(500), CAM_TABLE_OK);
  // Room beyond the content's bound may be reserved; the points stay.
  EXPECT_EQ(table.setCamTableSize(5000), CAM_TABLE_OK);
  CamTableUserData out;
  table.getCamTableUserData(out);
  EXPECT_EQ(out.points, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(record(table).pointCount, n);
}

// --- the manager ----------------------------------------------------------------------

using CamTableMgrTest = testing_support::FpCleanTest;

TEST_F(CamTableMgrTest, NinetyNineTablesFitAndFreedSlotsAreReused) {
  CamTableMgr mgr;
  // Names carry the slot number: t0 lies in slot 0 and has ID 1, t98 in slot 98 and has ID 99. IDs
  // count from 1, slot indexes from 0.
  for (int i = 0; i < 99; ++i) ASSERT_EQ(mgr.addCamTable("t" + std::to_string(i)), CAM_TABLE_OK) << i;
  EXPECT_EQ(mgr.addCamTable("one-more"), CAM_TABLE_FAILED);
  EXPECT_EQ(mgr.camTablesAvailable(), 99u);

  unsigned id = 0;
  ASSERT_TRUE(mgr.getIdForName("t0", id));
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(mgr.removeCamTable("t2"), CAM_TABLE_OK);  // id 3, slot 2
  // The list was full before the removal, so the only free place is slot 2 and the new table must
  // take over ID 3. An ID therefore names a slot, not a particular table.
  ASSERT_EQ(mgr.addCamTable("new"), CAM_TABLE_OK);
  ASSERT_TRUE(mgr.getIdForName("new", id));
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(mgr.addCamTable("new"), CAM_TABLE_FAILED);
  EXPECT_FALSE(mgr.getIdForName("t2", id));
  EXPECT_EQ(mgr.removeCamTable("t2"), CAM_TABLE_FAILED);
}

TEST_F(CamTableMgrTest, ATableInUseCannotBeEditedAndATableBeingEditedCannotBeTaken) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.setCamTable("cam", points({0, 100000000})), CAM_TABLE_OK);
  // The count does not go below zero: a decrement without a matching increment is refused.
  EXPECT_FALSE(mgr.bDecrementUsageCounter(0));  // free table
  ASSERT_TRUE(mgr.bIncrementUsageCounter(0));
  EXPECT_FALSE(mgr.camTableEditable("cam"));
  EXPECT_EQ(mgr.setCamTable("cam", points({1, 2, 3})), CAM_TABLE_FAILED);
  EXPECT_EQ(mgr.setCamTableSize("cam", 10), CAM_TABLE_FAILED);
  EXPECT_EQ(mgr.removeCamTable("cam"), CAM_TABLE_FAILED);
  CamTableUserData out;
  // Reading stays possible while the table is in use, and shows that the three refused calls left
  // both points in place.
  ASSERT_EQ(mgr.getCamTable("cam", out), CAM_TABLE_OK);
  EXPECT_EQ(out.points.size(), 2u);

  ASSERT_TRUE(mgr.bDecrementUsageCounter(0));
  EXPECT_TRUE(mgr.camTableEditable("cam"));
  EXPECT_EQ(mgr.setCamTable("cam", points({1, 2, 3})), CAM_TABLE_OK);

  // The edit lock excludes users and a second editor alike, and is given back exactly once. Each
  // successful lockForEdit needs its releaseAfterEdit, or the table can no longer be taken by a
  // law.
  ASSERT_TRUE(mgr.lockForEdit(0));
  EXPECT_FALSE(mgr.bIncrementUsageCounter(0));
  EXPECT_FALSE(mgr.lockForEdit(0));
  ASSERT_TRUE(mgr.releaseAfterEdit(0));
  EXPECT_FALSE(mgr.releaseAfterEdit(0));
  EXPECT_FALSE(mgr.camTableEditable("absent"));
}

TEST_F(CamTableMgrTest, SlotIndexesOutsideTheListAndEmptySlotsAreRefused) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("cam"), CAM_TABLE_OK);
  unsigned short value = 77;
  // Marker addresses that are only compared, never read through. They show that a refused call
  // leaves the caller's output untouched.
  int* raw = reinterpret_cast<int*>(0x1);
  rFML_CAM_KOEFFI* rec = reinterpret_cast<rFML_CAM_KOEFFI*>(0x1);
  // Cam number 0 arrives as index 0xFFFFFFFF.
  for (unsigned index : {99u, 1000u, 0xFFFFFFFFu, 1u}) {
    // Index 1 is inside the list but holds no table; the other three lie outside it. Both cases
    // get the same answer, so a caller need not tell them apart.
    EXPECT_EQ(mgr.ulGetActTableLength(index, &value), flexprofile::kCamTableMissing) << index;
    EXPECT_EQ(mgr.ulGetLength(index, &value), flexprofile::kCamTableMissing) << index;
    EXPECT_EQ(mgr.ulGetData(index, &raw), flexprofile::kCamTableMissing) << index;
    EXPECT_EQ(mgr.ulGetCoefficient(index, &rec), flexprofile::kCamTableMissing) << index;
    EXPECT_FALSE(mgr.bIncrementUsageCounter(index)) << index;
    EXPECT_FALSE(mgr.bDecrementUsageCounter(index)) << index;
    EXPECT_FALSE(mgr.lockForEdit(index)) << index;
  }
  EXPECT_EQ(value, 77);
  EXPECT_EQ(raw, reinterpret_cast<int*>(0x1));
  EXPECT_EQ(rec, reinterpret_cast<rFML_CAM_KOEFFI*>(0x1));
  // The counterpart: the one filled slot answers 1, so the refusals above do not come from the
  // calls failing in general.
  EXPECT_EQ(mgr.ulGetCoefficient(0, &rec), 1u);
}

TEST_F(CamTableMgrTest, ClearKeepsATableInUse) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("a"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.addCamTable("b"), CAM_TABLE_OK);
  // Index 1 is the slot of "b", the second table added.
  ASSERT_TRUE(mgr.bIncrementUsageCounter(1));
  mgr.clearCamTables();
  EXPECT_EQ(mgr.getCamTableNames(), std::vector<std::string>{"b"});
  EXPECT_EQ(mgr.camTablesAvailable(), 1u);
  // Clearing does not remember the table it skipped; once the use ends, a second clear is needed
  // to remove it.
  ASSERT_TRUE(mgr.bDecrementUsageCounter(1));
  mgr.clearCamTables();
  EXPECT_TRUE(mgr.getCamTableNames().empty());
  EXPECT_EQ(mgr.camTablesAvailable(), 0u);
  unsigned short value = 5;
  EXPECT_EQ(mgr.ulGetActTableLength(1, &value), flexprofile::kCamTableMissing);
}

TEST_F(CamTableMgrTest, ACopyKeepsEveryTableInItsSlot) {
  CamTableMgr source;
  for (int i = 0; i < 6; ++i) ASSERT_EQ(source.addCamTable("t" + std::to_string(i)), CAM_TABLE_OK);
  // Leaves a gap: t0 in slot 0 and t5 in slot 5. A copy that packed the tables would give t5 ID 2
  // instead of 6, and laws holding the ID would then read another table or none.
  for (int i = 1; i < 5; ++i) ASSERT_EQ(source.removeCamTable("t" + std::to_string(i)), CAM_TABLE_OK);
  CamTableUserData five = points({0, 30000000, 60000000});
  five.text = "five";
  five.interpolationType = 2;
  ASSERT_EQ(source.setCamTable("t5", five), CAM_TABLE_OK);

  CamTableMgr copy;
  // A table of the target that is not in use disappears with the copy, as the name list below
  // shows.
  ASSERT_EQ(copy.addCamTable("old"), CAM_TABLE_OK);
  copy.copyAllCamTablesFrom(source);
  EXPECT_EQ(copy.getCamTableNames(), (std::vector<std::string>{"t0", "t5"}));
  EXPECT_EQ(copy.camTablesAvailable(), 2u);
  unsigned id = 0;
  ASSERT_TRUE(copy.getIdForName("t5", id));
  EXPECT_EQ(id, 6u);
  CamTableUserData out;
  ASSERT_EQ(copy.getCamTable("t5", out), CAM_TABLE_OK);
  EXPECT_EQ(out.points, five.points);
  EXPECT_EQ(out.text, "five");
  EXPECT_EQ(out.interpolationType, 2u);
  rFML_CAM_KOEFFI* rec = nullptr;
  // Slot 5 belongs to ID 6. The coefficients must be there as well as the points, since this
  // record is what a law evaluates.
  ASSERT_EQ(copy.ulGetCoefficient(5, &rec), 1u);
  EXPECT_EQ(rec->pointCount, 3);
  EXPECT_DOUBLE_EQ(rec->a[2], 0.6);
}

TEST_F(CamTableMgrTest, ACopyDoesNotReplaceATableInUse) {
  CamTableMgr source;
  ASSERT_EQ(source.addCamTable("fresh"), CAM_TABLE_OK);
  CamTableMgr target;
  ASSERT_EQ(target.addCamTable("used"), CAM_TABLE_OK);
  ASSERT_EQ(target.setCamTable("used", points({1, 2})), CAM_TABLE_OK);
  // Slot 0 is also where "fresh", the source's ID 1, would go. Being in use, the target's table
  // wins and the source's table is left out.
  ASSERT_TRUE(target.bIncrementUsageCounter(0));
  int* before = nullptr;
  target.ulGetData(0, &before);
  motion::sync::test::JournalDouble journal;
  target.copyAllCamTablesFrom(source);
  EXPECT_EQ(target.getCamTableNames(), std::vector<std::string>{"used"});
  EXPECT_EQ(journal.count("cam table data"), 0u) << "the kept table is skipped without a trace";
  int* after = nullptr;
  target.ulGetData(0, &after);
  EXPECT_EQ(before, after);
  // The same address alone could hide changed content, so the second point is checked too.
  EXPECT_EQ(after[1], 2);
}

// A copy onto itself would clear the tables before reading them: it
// changes nothing.
TEST_F(CamTableMgrTest, ACopyOntoItselfKeepsTheTables) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("a"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.setCamTable("a", points({0, 50000000, 100000000})), CAM_TABLE_OK);
  // Three points make the loss visible: a copy that cleared first would find an empty source and
  // end with no table at all.
  mgr.copyAllCamTablesFrom(mgr);
  EXPECT_EQ(mgr.getCamTableNames(), std::vector<std::string>{"a"});
  CamTableUserData out;
  ASSERT_EQ(mgr.getCamTable("a", out), CAM_TABLE_OK);
  EXPECT_EQ(out.points, (std::vector<std::int32_t>{0, 50000000, 100000000}));
}

// Another manager's face may name any ID: one outside 1 ... 99 fills no
// slot (slot ID - 1 would lie outside the list), the others are copied.
class IdsOfAnotherKind : public ICamTableMgr {
 public:
  std::vector<std::string> getCamTableNames() const override { return {"zero", "far", "ok"}; }
  std::uint32_t getCamTable(const std::string&, CamTableUserData& out) const override {
    // Hands out usable points for each name, so that only the ID decides which tables the copy
    // takes.
    out = points({0, 100000000});
    return CAM_TABLE_OK;
  }
  std::uint32_t setCamTable(const std::string&, const CamTableUserData&) override { return CAM_TABLE_FAILED; }
  std::uint32_t removeCamTable(const std::string&) override { return CAM_TABLE_FAILED; }
  std::uint32_t addCamTable(const std::string&) override { return CAM_TABLE_FAILED; }
  std::uint32_t setCamTableSize(const std::string&, const unsigned int&) override { return CAM_TABLE_FAILED; }
  void clearCamTables() override {}
  std::uint32_t camTablesAvailable() override { return 3; }
  bool getIdForName(const std::string& name, unsigned int& id) const override {
    // One ID below the allowed range, one above it and one inside it.
    id = name == "zero" ? 0u : name == "far" ? 150u : 7u;
    return true;
  }
  bool camTableEditable(const std::string&) override { return true; }
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  void setDirtyFlag() override {}
  void copyAllCamTablesFrom(const ICamTableMgr&) override {}
};

TEST_F(CamTableMgrTest, ACopyFillsNoSlotOutsideTheList) {
  IdsOfAnotherKind source;
  CamTableMgr copy;
  motion::sync::test::JournalDouble journal;
  copy.copyAllCamTablesFrom(source);
  EXPECT_EQ(copy.getCamTableNames(), std::vector<std::string>{"ok"});
  // ID 0 is the read failure the copy traces; an ID past the list is skipped silently.
  EXPECT_EQ(journal.count("Failed to get cam table data for table zero; res 0x210000; id=0"), 1u);
  // The broader text is counted as well: just one trace in total means that "far" left none.
  EXPECT_EQ(journal.count("cam table data"), 1u);
  EXPECT_EQ(copy.camTablesAvailable(), 1u);
  unsigned id = 0;
  ASSERT_TRUE(copy.getIdForName("ok", id));
  // The ID is kept although the table is the only one copied, so it sits in slot 6 with empty
  // slots before it.
  EXPECT_EQ(id, 7u);
}

TEST_F(CamTableMgrTest, TheDirtyFlagIsOnlyTheCallersToSet) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("a"), CAM_TABLE_OK);
  // Adding a table does not mark the manager as changed; code that alters tables and wants them
  // saved has to set the flag itself.
  EXPECT_FALSE(mgr.getDirtyFlag());
  mgr.setDirtyFlag();
  EXPECT_TRUE(mgr.getDirtyFlag());
  mgr.clearDirtyFlag();
  EXPECT_FALSE(mgr.getDirtyFlag());
}

// A real cam law of the motion-law library reads the manager's table.
TEST_F(CamTableMgrTest, ACamLawReadsTheTableAndHoldsItAgainstEdits) {
  CamTableMgr mgr;
  // Takes slot 0, so that "cam" gets ID 2 and slot 1. Mixing up ID and slot index would then reach
  // the wrong table and be noticed.
  ASSERT_EQ(mgr.addCamTable("spare"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.setCamTable("cam", points({0, 20000000, 70000000, 100000000})), CAM_TABLE_OK);
  unsigned id = 0;
  ASSERT_TRUE(mgr.getIdForName("cam", id));

  flexprofile::LawTableCam law(&mgr);
  law.setCamID(id);
  FML_SegmentValidStatus status = 0;
  law.checkValid(&status);
  EXPECT_EQ(status, K_FML_VALID);
  ASSERT_EQ(law.init(), K_FML_S_OK);
  // From here to unlock the law counts as a user of its table, which blocks edits of "cam" but not
  // of "spare".
  ASSERT_EQ(law.lock(), K_FML_S_OK);
  EXPECT_FALSE(mgr.camTableEditable("cam"));
  EXPECT_EQ(mgr.setCamTable("cam", points({0, 1})), CAM_TABLE_FAILED);
  EXPECT_TRUE(mgr.camTableEditable("spare"));
  EXPECT_NEAR(law.calculateNF(0, 0.0), 0.0, 1e-12);
  // The end of the curve stays at 1 and is not reduced to 0. The step from 0.2 to 0.7 is exactly
  // half the range and so does not wrap.
  EXPECT_NEAR(law.calculateNF(0, 1.0), 1.0, 1e-12);

  ASSERT_EQ(law.unlock(), K_FML_S_OK);
  EXPECT_TRUE(mgr.camTableEditable("cam"));
  EXPECT_EQ(mgr.setCamTable("cam", points({0, 1})), CAM_TABLE_OK);
}

// The cycle evaluates a law over one table while the configuration side
// edits, removes and re-adds the others, tries the used one and clears.
TEST(CamTableMgrThreads, TheCycleNeverSeesAFreedOrHalfWrittenTable) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("cam"), CAM_TABLE_OK);
  ASSERT_EQ(mgr.setCamTable("cam", points({0, 25000000, 50000000, 100000000})), CAM_TABLE_OK);
  flexprofile::LawTableCam law(&mgr);
  // "cam" is the first table, so it has ID 1 and slot 0; the table added and removed below goes to
  // slot 1.
  law.setCamID(1);
  ASSERT_EQ(law.init(), K_FML_S_OK);
  ASSERT_EQ(law.lock(), K_FML_S_OK);
  // Taken before the other thread starts. The same coefficients give the same result, so the cycle
  // can compare exactly, without a tolerance.
  const double expected = law.calculateNF(0, 0.4);

  std::atomic<bool> stop{false};
  std::atomic<long> mismatches{0};
  std::atomic<long> cycles{0};
  // Until the join below, use EXPECT and not ASSERT in this test: a failed ASSERT returns at once,
  // and destroying a thread that is still joinable ends the program.
  std::thread cycle([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (law.calculateNF(0, 0.4) != expected) mismatches.fetch_add(1);
      rFML_CAM_KOEFFI* rec = nullptr;
      // An unused slot may come and go; what is read of it is complete.
      if (mgr.bIncrementUsageCounter(1)) {
        // A freshly added table has no points and a configured one has three; any other count
        // would be a half-written record. The usage count taken before keeps the table in place
        // until the matching decrement.
        if (mgr.ulGetCoefficient(1, &rec) == 1u && rec->pointCount != 0 && rec->pointCount != 3) mismatches.fetch_add(1);
        mgr.bDecrementUsageCounter(1);
      }
      cycles.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int round = 0; round < 300; ++round) {
    // The results for "other" are ignored on purpose: whether they succeed depends on whether the
    // cycle holds slot 1 at that moment. Only "cam", held by the law throughout, has a fixed
    // answer.
    mgr.addCamTable("other");
    mgr.setCamTable("other", points({1, 2, 3}));
    EXPECT_EQ(mgr.setCamTable("cam", points({9, 9})), CAM_TABLE_FAILED);
    mgr.removeCamTable("other");
    // Happens in six of the rounds, starting with the first; the table held by the law must
    // survive each time.
    if (round % 50 == 0) mgr.clearCamTables();
  }
  while (cycles.load() < 1000) std::this_thread::yield();
  stop = true;
  cycle.join();
  EXPECT_EQ(mismatches.load(), 0);
  // A removal the cycle's count refused leaves "other"; with the cycle gone
  // it goes.
  mgr.removeCamTable("other");
  EXPECT_EQ(mgr.getCamTableNames(), std::vector<std::string>{"cam"});
  ASSERT_EQ(law.unlock(), K_FML_S_OK);
}

// The name lookups that the nodes and the load make from their threads
// read the slots while another thread adds and removes tables: they take
// the manager's lock, so a name is never read while its table goes.
TEST(CamTableMgrThreads, NameLookupsWhileTablesComeAndGo) {
  CamTableMgr mgr;
  ASSERT_EQ(mgr.addCamTable("stays"), CAM_TABLE_OK);
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0};
  std::thread reader([&] {
    while (!stop.load()) {
      unsigned id = 0;
      // This table is never touched, so both its presence and its ID 1 must hold at each moment,
      // however often its neighbour changes.
      if (!mgr.getIdForName("stays", id) || id != 1u) wrong.fetch_add(1);
      (void)mgr.camTableEditable("a rather long table name that does not fit a short string");
      (void)mgr.getIdForName("a rather long table name that does not fit a short string", id);
    }
  });
  // The long name is stored on the heap and freed with its table. A lookup reading it without the
  // lock could then touch freed memory, which a short name kept inside the string object might
  // hide.
  for (int round = 0; round < 2000; ++round) {
    mgr.addCamTable("a rather long table name that does not fit a short string");
    mgr.removeCamTable("a rather long table name that does not fit a short string");
  }
  stop = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace motion::sync
