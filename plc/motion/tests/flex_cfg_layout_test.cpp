// The library's copy of the sync extension's flex-profile configuration
// record against the extension's own declaration: the extension reads the
// library's record through its address, so every member must lie where the
// extension looks for it.
#include <gtest/gtest.h>

#include <cstddef>

#include "../src/impl/motion/ml_flex_cfg.h"
#include "motion/sync/axs_flex_data.h"

namespace {

namespace own = plc::cmp::motion::flexcfg;
namespace ext = motion::sync::data;

// Compares two declarations of one record, first at compile time by size and member offset, then
// at run time by filling a record through one type and reading it through the other. The macro
// turns an offset mismatch into a build error that names the member, so a shifted member stops the
// build before the test can run. Segment and event are checked on their own because the outer
// record holds containers of both.
#define SAME_AT(A, B, a, b) static_assert(offsetof(A, a) == offsetof(B, b), #a " lies elsewhere")

// Equal offsets do not fix the size: a longer tail would leave them intact yet move element 1 of a
// container, which starts sizeof bytes after element 0.
static_assert(sizeof(own::CfgSegment) == sizeof(ext::FlexProfileCfgSegment));
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, values, values);
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, stepMode, stepMode);
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, law, law);
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, pointTableName, pointTableName);
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, master, master);
SAME_AT(own::CfgSegment, ext::FlexProfileCfgSegment, segmentText, segmentText);

static_assert(sizeof(own::CfgEvent) == sizeof(ext::FlexProfileCfgEvent));
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, segment, segment);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, type, type);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, value, value);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, flag, flag);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, further, further);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, eventTag, eventTag);
SAME_AT(own::CfgEvent, ext::FlexProfileCfgEvent, eventText, eventText);

static_assert(sizeof(own::Cfg) == sizeof(ext::FlexProfileCfg));
SAME_AT(own::Cfg, ext::FlexProfileCfg, name, name);
SAME_AT(own::Cfg, ext::FlexProfileCfg, segments, segments);
SAME_AT(own::Cfg, ext::FlexProfileCfg, events, events);
SAME_AT(own::Cfg, ext::FlexProfileCfg, masterAxisRefVel, masterAxisRefVel);
SAME_AT(own::Cfg, ext::FlexProfileCfg, curveSmithProfileData, curveSmithProfileData);
SAME_AT(own::Cfg, ext::FlexProfileCfg, units, masterPosUnit);
// The array units stands against separately named members, so its two ends are pinned: units[0]
// must meet masterPosUnit and units[5] slaveJerkUnit.
SAME_AT(own::Cfg, ext::FlexProfileCfg, units[5], slaveJerkUnit);
SAME_AT(own::Cfg, ext::FlexProfileCfg, checkUnits, checkUnits);

// The record the extension sees through the library's address holds the
// library's values.
TEST(FlexCfgLayoutTest, TheExtensionReadsTheLibrarysRecord) {
  own::Cfg cfg;
  cfg.name = "Prof";
  cfg.segments.resize(2);
  // Element 1 is used rather than 0, so reading it back also depends on both types having the same
  // element size.
  cfg.segments[1].values[13] = 4.5;
  cfg.segments[1].pointTableName = "T";
  cfg.events.resize(1);
  cfg.events[0].further = 0xFFFFFFFFFFFFFFFBull;
  cfg.units[5] = "mm/s^3";
  cfg.checkUnits = true;
  // The cast converts nothing: both types look at the same bytes, so cfg must outlive seen.
  const auto* seen = reinterpret_cast<const ext::FlexProfileCfg*>(&cfg);
  EXPECT_STREQ(seen->name, "Prof");
  ASSERT_EQ(seen->segments.size(), 2u);
  EXPECT_EQ(seen->segments[1].values[13], 4.5);
  EXPECT_STREQ(seen->segments[1].pointTableName, "T");
  ASSERT_EQ(seen->events.size(), 1u);
  EXPECT_EQ(seen->events[0].further, 0xFFFFFFFFFFFFFFFBull);
  EXPECT_STREQ(seen->slaveJerkUnit, "mm/s^3");
  EXPECT_TRUE(seen->checkUnits);
}

}  // namespace
