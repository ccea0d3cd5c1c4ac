// The configuration nodes of a kinematics as a client meets them on the
// booted machine: the kinematics collection, its axes, path and retract
// limits, dynamics with the default feed group, preparation limits and the
// rotation-to-linear conversion, with the answers a refusal carries.

#include "config_node_rows.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <cstdint>
#include <string>
#include <vector>

namespace machine_test {
namespace {

using comm::datalayer::DlResult;
namespace dl = comm::datalayer;

// The main diagnosis code most refusals here carry, and the argument given to the row base class.
// Rows that end in a list of field names still spell it out, because the list comes after the main
// code in the positional initializer. A new row with such a list has to name the code too.
constexpr std::uint32_t KIN_CFG = 0x090F0052;
// The main code for refusals such as adding an object while Running, reusing the name K1, or
// removing a kinematics that is already gone. A missing kinematics doesn't always answer with it:
// K9 is refused with this code at its geometry node, while the rows for K9 itself and for its
// position units leave the main code out. Copy the code from a row for the same node, not from one
// with a similar error.
constexpr std::uint32_t SYS_CFG = 0x090F0053;
// The detail code of refusals that have no more specific one. Rows with their own detail, such as
// 0x0C560205 for a name already taken, tell apart causes that share the same result code, so
// replacing a specific detail with this constant would weaken the row.
constexpr std::uint32_t DEFAULT_DETAIL = 0x0C570101;

// Shared by both tests. GoogleTest builds a new fixture object for each TEST_F, so nothing kept in
// the fixture passes from one test to the other, and each test switches the state and creates the
// kinematics it needs itself.
class KinConfigNodesTest : public ConfigNodeRows<KIN_CFG> {
 protected:
  // A fatal assertion inside a helper only returns from that helper. ASSERT_NO_FATAL_FAILURE turns
  // it into a return from SetUp as well, and GoogleTest then skips the test body, so no row runs
  // against a machine that did not come up.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    // This must come after boot() and before the body, whose first row relies on the state reached
    // after booting: it expects a create to be refused because the machine is Running.
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }
};

// One long scenario on a single kinematics, K1. Two row tables create and change the
// configuration, then a metadata loop and a loop over empty values visit the same addresses. State
// is carried from row to row and from table to table, so moving, adding or deleting a row can
// change what later rows must expect.
TEST_F(KinConfigNodesTest, KinematicsNodesAnswerAsTheirClientsExpect) {
  // While Running the motion system adds no object.
  ASSERT_NO_FATAL_FAILURE(run({CREATE, "motion/kin", R"("K9")", dl::DL_INVALID_CONFIGURATION, 0x0C560203, "", "",
                               SYS_CFG}));
  // This has to follow the refused create of K9 and precede the tables, whose creates are expected
  // to succeed. K9 therefore never exists, and the later rows use it as the missing kinematics.
  // Had it been created, the browse expecting only K1 and K2 and the K9 refusals would fail.
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  // K1 is created by a row of the first table and is not removed again. The addresses built from
  // it are only strings, so they can be put together before the object exists.
  const std::string k1 = "motion/kin/K1";
  const std::string cfg = k1 + "/cfg";
  // An axis can be placed by index or by meaning, and the index wins: A2 is sent with acsIndex 2
  // and FREE_AXIS_9 and reads back as MAIN_AXIS_Z at index 2. Index 15 reads as FREE_AXIS_16, 16
  // is refused, and writing FREE_AXIS_7 gives index 6. An empty meaning is accepted, an empty
  // direction is not. A write with a valid meaning but direction "x" is refused as a whole: the
  // next row still finds index 0.
  const std::string axs = cfg + "/kin-axs";
  // The limits are stored one at a time, so a refused write can still change some of them. After
  // acc 3 and jrkDec 5 are set, a write of only acc 4 and dec 4 is refused because the missing vel
  // counts as 0. Even so, acc and dec read back as 4, jrkDec as 0, and vel keeps its 0.1. Zero is
  // refused for vel but accepted for the jerks.
  const std::string lim = cfg + "/lim";
  // These limits have the same fields as the path limits but are held separately: after vel 0.5
  // m/s is written here, the path limit still reads 0.1 m/s. The value is needed again in the
  // second table, where the enclosing error reaction reports it as 30000 mm/min, since 0.5 m/s is
  // 500 mm/s and 500 * 60 = 30000.
  const std::string retract = cfg + "/functions/belt-sync/error-reaction/retract-motion-limits";
  const std::string dyn = cfg + "/dynamics";
  // The same setting is reachable here and as a part of the dynamics node, and the rows write it
  // through one and read it through the other. Writing "{}" to the dynamics leaves FG_XYZ_O_A in
  // place, because the part is absent. Writing an empty defaultFeedgroup puts it back to FG_XYZ,
  // because the part is present without a value.
  const std::string feed = dyn + "/default-feedgroup";
  // A value below the minimum is corrected, not refused: 10 is answered with success and reads
  // back as 30, while 31 and 1000000 are kept as sent. A write of "{}" leaves the 1000000 alone,
  // unlike the path limits, where a missing velocity counts as zero.
  const std::string prep = cfg + "/prep-limits";
  // The rotational unit is checked first: with "xyz" and "bogus" sent together, the text complains
  // about "xyz". A known unit of the wrong kind is refused too, as "deg" is for the linear side.
  // An empty write is refused with its own detail code, and the following read shows that the
  // factor 0.5 is still there.
  const std::string r2l = cfg + "/geometry/orientation/rot-to-lin-conversion";
  // A read request that names units gets its numbers in those units, so the expected values don't
  // depend on the node's default ones. With these, a vel written as 100 mm/s reads back as 0.1.
  // That equals the value read before the write, so it is acc going from 2.0 to 3.0 that shows the
  // write took effect.
  const std::string si = R"({"velUnit": "m/s", "accUnit": "m/s^2", "decUnit": "m/s^2", "jrkAccUnit": "m/s^3",
      "jrkDecUnit": "m/s^3"})";
  // The columns are positional: operation, address, value sent, result, detail code, text,
  // expected answer, then optionally the main code and a list of fields. The first rows form a
  // chain: K2 and K1 are created, K2 fails to take the name K1, becomes K3 and is removed, and a
  // second removal is refused. That leaves only K1 for the axis and limit rows. In reads that ask
  // for some parts of a node, the closing list names parts that were not requested.
  const Row objects[] = {
      // The kinematics collection.
      {CREATE, "motion/kin", R"({"type": "uint32", "value": 5})", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Wrong type of data", ""},
      {CREATE, "motion/kin", R"("1K")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid address: motion/kin", ""},
      {CREATE, "motion/kin", R"("Abcdefghijklmnopq")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Invalid address: motion/kin", ""},
      {CREATE, "motion/kin", R"("K2")", dl::DL_OK, 0, "", ""},
      {CREATE, "motion/kin", R"("K1")", dl::DL_OK, 0, "", ""},
      {CREATE, "motion/kin", R"("K1")", dl::DL_INVALID_CONFIGURATION, 0x0C560205, "", "", SYS_CFG},
      {BROWSE, "motion/kin", "", dl::DL_OK, 0, "", R"(["K1", "K2"])"},
      {READ, k1, "", dl::DL_OK, 0, "", R"({"value": "K1"})"},
      {READ, "motion/kin/K9", "", dl::DL_INVALID_ADDRESS, 0x0C560201, "Address invalid", ""},
      {WRITE, "motion/kin/K2", "5.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "type of data no string", ""},
      {WRITE, "motion/kin/K2", R"("9x")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid new kinematics name: 9x", ""},
      {WRITE, "motion/kin/K2", R"("K1")", dl::DL_INVALID_CONFIGURATION, 0x0C560205, "old name: K2; new name: K1", "",
       SYS_CFG},
      {WRITE, "motion/kin/K9", R"("K8")", dl::DL_INVALID_ADDRESS, 0x0C560201, "Address invalid", ""},
      {WRITE, "motion/kin/K2", R"("K3")", dl::DL_OK, 0, "", R"({"type": "uint32", "value": 1048576})"},
      {READ, "motion/kin/K3", "", dl::DL_OK, 0, "", R"({"value": "K3"})"},
      {REMOVE, "motion/kin/*", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Can not remove kinematic: *", ""},
      {REMOVE, "motion/kin/K3", "", dl::DL_OK, 0, "", ""},
      {REMOVE, "motion/kin/K3", "", dl::DL_INVALID_CONFIGURATION, 0x0C560201, "", "", SYS_CFG},
      {BROWSE, "motion/kin", "", dl::DL_OK, 0, "", R"(["K1"])"},
      // The axes of a kinematics: a name, an ACS index or a meaning text, a direction.
      {CREATE, axs, R"("A1")", dl::DL_OK, 0, "", ""},
      {READ, axs + "/A1", "", dl::DL_OK, 0, "", R"({"name": "A1", "meaning": "MAIN_AXIS_X", "dir": "+", "acsIndex": 0})"},
      {CREATE, axs, R"({"name": "A2", "acsIndex": 2, "meaning": "FREE_AXIS_9", "dir": "-"})", dl::DL_OK, 0, "", ""},
      {READ, axs + "/A2", "", dl::DL_OK, 0, "", R"({"meaning": "MAIN_AXIS_Z", "dir": "-", "acsIndex": 2})"},
      {CREATE, axs, R"({"name": "A3", "acsIndex": 16})", dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "ACS index may not be greater or equal to 16.", ""},
      {CREATE, axs, R"({"name": "A3", "acsIndex": 15})", dl::DL_OK, 0, "", ""},
      {READ, axs + "/A3", "", dl::DL_OK, 0, "", R"({"meaning": "FREE_AXIS_16", "acsIndex": 15})"},
      {CREATE, axs, R"({"name": "A4", "meaning": "main_axis_x"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid axis meaning", ""},
      {CREATE, axs, R"({"name": "A4", "meaning": "MEANING_NOT_DEFINED"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid axis meaning", ""},
      {CREATE, axs, R"({"name": "A4", "dir": ""})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid axis direction", ""},
      {CREATE, axs, R"({"name": "A4", "dir": "++"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid axis direction",
       ""},
      {CREATE, axs, R"({"name": "A4", "meaning": ""})", dl::DL_OK, 0, "", ""},
      {CREATE, axs, R"("A1")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Axis name A1 invalid", ""},
      {CREATE, axs, R"("1A")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid address: " + axs, ""},
      {CREATE, axs, "5.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid data type: Flatbuffer expected", ""},
      {BROWSE, axs, "", dl::DL_OK, 0, "", R"(["A1", "A2", "A3", "A4"])"},
      {WRITE, axs + "/A1", R"({"name": "A2", "dir": "-"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Kinematic axis name from address and from flatbuffer are different", ""},
      {WRITE, axs + "/A1", R"({"dir": "-"})", dl::DL_OK, 0, "", ""},
      {WRITE, axs + "/A1", R"("A1")", dl::DL_OK, 0, "", ""},
      {WRITE, axs + "/A1", R"({"meaning": ""})", dl::DL_OK, 0, "", ""},
      {READ, axs + "/A1", "", dl::DL_OK, 0, "", R"({"meaning": "MAIN_AXIS_X", "dir": "-"})"},
      {WRITE, axs + "/A9", R"({"dir": "+"})", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Could not set axis direction",
       ""},
      {WRITE, axs + "/A1", R"({"meaning": "MAIN_AXIS_Y", "dir": "x"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid axis direction", ""},
      {READ, axs + "/A1", R"({"name": ""})", dl::DL_OK, 0, "", R"({"name": "A1", "acsIndex": 0})", KIN_CFG,
       {{"meaning", 1}, {"dir", 2}}},
      {READ, axs + "/A1", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics axis request data.", ""},
      {READ, axs + "/A9", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid address: " + axs + "/A9", ""},
      {READ, axs + "/A9/meaning", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Read failed", "", SYS_CFG},
      {WRITE, axs + "/A1/meaning", R"("FREE_AXIS_7")", dl::DL_OK, 0, "", ""},
      {READ, axs + "/A1/acs-index", "", dl::DL_OK, 0, "", R"({"value": 6})"},
      {READ, axs + "/A1/dir", "", dl::DL_OK, 0, "", R"({"value": "-"})"},
      {REMOVE, axs + "/A9", "", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid value", ""},
      {REMOVE, axs + "/A4", "", dl::DL_OK, 0, "", ""},
      {BROWSE, axs, "", dl::DL_OK, 0, "", R"(["A1", "A2", "A3"])"},
      // Path limits: each value on its own, read in the units a request names.
      {READ, lim, si, dl::DL_OK, 0, "",
       R"({"vel": 0.1, "acc": 2.0, "dec": 2.0, "jrkAcc": 0.0, "jrkDec": 0.0, "velUnit": "m/s"})"},
      {READ, lim, R"({"velUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL, "unsupported unit bogus given",
       ""},
      {WRITE, lim, R"({"vel": 100, "velUnit": "mm/s", "acc": 3, "accUnit": "m/s^2", "dec": 3, "decUnit": "m/s^2",
          "jrkAcc": 0, "jrkAccUnit": "m/s^3", "jrkDec": 5, "jrkDecUnit": "m/s^3"})", dl::DL_OK, 0, "", ""},
      {READ, lim, si, dl::DL_OK, 0, "", R"({"vel": 0.1, "acc": 3.0, "jrkAcc": 0.0, "jrkDec": 5.0})"},
      {WRITE, lim, R"({"acc": 4, "accUnit": "m/s^2", "dec": 4, "decUnit": "m/s^2"})", dl::DL_INVALID_VALUE,
       DEFAULT_DETAIL, "Can't set value vel=0.000000 ", ""},
      {READ, lim, si, dl::DL_OK, 0, "", R"({"vel": 0.1, "acc": 4.0, "dec": 4.0, "jrkDec": 0.0})"},
      {READ, lim, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics limit configuration request", ""},
      {WRITE, lim, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics path limits data.", ""},
      {WRITE, retract, R"({"vel": 0.5, "velUnit": "m/s", "acc": 1, "accUnit": "m/s^2", "dec": 1, "decUnit": "m/s^2"})",
       dl::DL_OK, 0, "", ""},
      {READ, retract, si, dl::DL_OK, 0, "", R"({"vel": 0.5, "acc": 1.0})"},
      {READ, lim, si, dl::DL_OK, 0, "", R"({"vel": 0.1, "acc": 4.0})"},
      {WRITE, retract, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid kinematics belt synchronization retract motion limits data.", ""},
      // Dynamics and its default feed group.
      {READ, dyn, "", dl::DL_OK, 0, "", R"({"defaultFeedgroup": {"feedGroup": "FG_XYZ"}})"},
      {READ, feed, "", dl::DL_OK, 0, "", "", KIN_CFG, {{"feedGroup", 0}}},
      {READ, feed, "1.0", dl::DL_OK, 0, "", ""},
      {WRITE, feed, R"({"feedGroup": "FG_XYZ_O_A"})", dl::DL_OK, 0, "", ""},
      {READ, dyn, R"({"defaultFeedgroup": {}})", dl::DL_OK, 0, "", R"({"defaultFeedgroup": {"feedGroup": "FG_XYZ_O_A"}})"},
      {READ, dyn, "{}", dl::DL_OK, 0, "", "", KIN_CFG, {{"defaultFeedgroup", 0}}},
      {WRITE, dyn, "{}", dl::DL_OK, 0, "", ""},
      {READ, feed, "", dl::DL_OK, 0, "", R"({"feedGroup": "FG_XYZ_O_A"})"},
      {WRITE, dyn, R"({"defaultFeedgroup": {}})", dl::DL_OK, 0, "", ""},
      {READ, dyn, "", dl::DL_OK, 0, "", R"({"defaultFeedgroup": {"feedGroup": "FG_XYZ"}})"},
      {READ, dyn, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for dynamics node of kinematics K1.", ""},
      {WRITE, dyn, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid configuration data for dynamics node of kinematics K1",
       ""},
      {WRITE, feed, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics configuration feedgroup write data",
       ""},
      // Preparation limits: raised to 30, no upper bound.
      {READ, prep, "", dl::DL_OK, 0, "", R"({"maxCmdsInBuffer": 100})"},
      {WRITE, prep, R"({"maxCmdsInBuffer": 10})", dl::DL_OK, 0, "", ""},
      {READ, prep, "", dl::DL_OK, 0, "", R"({"maxCmdsInBuffer": 30})"},
      {WRITE, prep, R"({"maxCmdsInBuffer": 31})", dl::DL_OK, 0, "", ""},
      {READ, prep, "", dl::DL_OK, 0, "", R"({"maxCmdsInBuffer": 31})"},
      {WRITE, prep, R"({"maxCmdsInBuffer": 1000000})", dl::DL_OK, 0, "", ""},
      {WRITE, prep, "{}", dl::DL_OK, 0, "", ""},
      {READ, prep, R"({"maxCmdsInBuffer": 0})", dl::DL_OK, 0, "", R"({"maxCmdsInBuffer": 1000000})"},
      {READ, prep, "{}", dl::DL_OK, 0, "", "", KIN_CFG, {{"maxCmdsInBuffer", 0}}},
      {READ, cfg, R"({"prepLimits": {}})", dl::DL_OK, 0, "", R"({"prepLimits": {"maxCmdsInBuffer": 1000000}})"},
      {READ, prep, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for preparation limits of kinematics K1.", ""},
      {WRITE, prep, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for preparation limits of kinematics K1.", ""},
      // Rotation-to-linear conversion: the factor in a linear per a rotational unit.
      {READ, r2l, R"({"unitRot": "rad", "unitLin": "m"})", dl::DL_OK, 0, "",
       R"({"factor": 0.001, "unitRot": "rad", "unitLin": "m"})"},
      {WRITE, r2l, R"({"factor": 1, "unitLin": "deg"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Linear unit deg is not a unit for Linear positions", ""},
      {WRITE, r2l, R"({"factor": 1, "unitRot": "xyz", "unitLin": "bogus"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Rotational unit xyz unknown", ""},
      {WRITE, r2l, R"({"factor": 0.5, "unitLin": "m", "unitRot": "rad"})", dl::DL_OK, 0, "", ""},
      {READ, r2l, R"({"unitRot": "rad", "unitLin": "m"})", dl::DL_OK, 0, "", R"({"factor": 0.5})"},
      {WRITE, r2l, "{}", dl::DL_INVALID_VALUE, 0x0C560230, "", ""},
      {READ, r2l, R"({"unitRot": "rad", "unitLin": "m"})", dl::DL_OK, 0, "", R"({"factor": 0.5})"},
      {READ, r2l, R"({"unitRot": "bogus"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Rotational unit bogus unknown", ""},
      {READ, r2l, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid flatbuffer for rotation to linear conversion factor request.", ""},
      {WRITE, r2l, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid flatbuffer for rotation to linear conversion factor.", ""},
  };
  // The rows run in table order against one machine. The loop ends the whole test at the first
  // fatal failure, since the rows after it would be judged against a state that was never reached.
  for (const Row& row : objects) ASSERT_NO_FATAL_FAILURE(run(row));

  // Geometry, orientation and its limits, units, real-time inputs, the
  // functions with safe limited speed, safe areas and belt synchronisation,
  // and the whole configuration.
  const std::string geo = cfg + "/geometry";
  // The orientation holds the limits, the units and the conversion addressed by r2l above. A
  // request here selects parts but not units: asking for lim with "rad/s" still answers 50.0 in
  // deg/s. A write with several parts is not all or nothing. One with a bad linear unit and vel 60
  // is refused for the unit, yet vel reads 60 afterwards.
  const std::string ori = geo + "/orientation";
  // A write without units uses the orientation units, so vel 50 reads back as 50 deg/s. As with
  // the path limits, each value stands alone. With vel missing the write is refused, but acc
  // becomes 120. With an unknown unit for vel the write is refused as well, vel stays 50, and acc
  // and dec become 1. A unit at the end of an address is written without a slash, as in deg-per-s,
  // because the slash separates address parts.
  const std::string oriLim = ori + "/lim";
  // The list is replaced as a whole and needs sixteen entries. The checks name the first problem
  // by its zero-based index: "bogus" in third place is reported as index 2. A known unit of the
  // wrong kind fails differently from an unknown one: "deg" at index 0 gives a submodule failure,
  // while "deg" at index 7 is accepted.
  const std::string pos = cfg + "/units/pos";
  // The two sizes are checked and stored separately. With 1001 doubles and 10 integers the write
  // is refused for the doubles, but the integer size still becomes 10. The limit itself is
  // allowed, as the write of 1000 shows. That write leaves the integer size out, which sets it to
  // 0 and does not keep the 10.
  const std::string rt = cfg + "/realtime-inputs";
  // Writes here pass their parts on in order: safe limited speed first, then belt synchronisation.
  // When an empty speed part is refused, the belt "f" sent in the same write is not created, and
  // the browse after it still returns an empty list. A write with only a beltSync part leaves the
  // speed out and succeeds.
  const std::string fun = cfg + "/functions";
  // A refused write leaves the speed as it was. After 60 mm/s is stored, both "{}", which counts
  // as 0, and 2e9 m/s are refused, and the vel-limit node still reads 0.06 m/s. Later the
  // functions node reports the same speed as 3600 mm/min, that is 60 * 60.
  const std::string sls = fun + "/safe-motion/drive-safe-limited-speed";
  // A table with the wrong content and a value of the wrong type are told apart: reaction 2 is an
  // invalid value, while 1.0 is a type mismatch. An empty table is accepted.
  const std::string errReaction = fun + "/safe-areas/execution-error-reaction";
  // The last part of the address is the name of an area, and that area need not exist for a read:
  // "Nowhere" answers true. A write does need it and is refused as not found. The type is checked
  // before the area is looked up, so an int32 sent to "Nowhere" reports the type and not the
  // missing area. That refusal has a main code of its own.
  const std::string checkEnabled = fun + "/safe-areas/execution-check-enabled";
  // Writing a belt list here replaces the whole set, but entry by entry. A list of "a", "d" and
  // the badly named "-e" is refused, and "a" and "d" exist afterwards. Leaving the list out is not
  // the same as sending an empty one: a write with only an error reaction keeps both belts, while
  // an empty list removes them.
  const std::string beltSync = fun + "/belt-sync";
  // Belts are addressed by name, and the name inside the value is required. If it differs from the
  // address, the belt is renamed: writing name "c" to "b" answers with the list "a", "c", and "b"
  // can't be read any more. A refused write may leave parts behind: syncLength 4 sent without a
  // dynLimFactor is refused, yet sync-length then reads 4.0. Lengths without a unit are in mm, so
  // 3 reads as 0.003 when m is requested.
  const std::string belts = beltSync + "/belts";
  // The limits in this node are the ones behind the retract address. They are written before the
  // direction, and a failure there stops the rest: with vel missing the write is refused, acc
  // still changes to 3, and the direction stays POSITIVE_Z although NEGATIVE_X was sent. A plane
  // value of 12 mm reads as 0.012 when m is requested.
  const std::string beltErr = beltSync + "/error-reaction";
  // Orientation counterpart of the SI request above. Naming the units keeps the expected numbers
  // independent of the configured orientation units, which the table below switches to rad/s and
  // back.
  const std::string deg = R"({"velUnit": "deg/s", "accUnit": "deg/s^2", "decUnit": "deg/s^2", "jrkAccUnit": "deg/s^3",
      "jrkDecUnit": "deg/s^3"})";
  // Continues on the K1 left by the first table and needs its belt retract limits. The orientation
  // vel works as a marker through the table: it is written as 50 at its own node, then 60, 70 and
  // 80 through the orientation, the geometry and the whole configuration, to show that a write on
  // a higher level reaches the same value. The velocity unit has to be back at deg/s before the
  // geometry is read, or the expected 60.0 would come back in rad/s, about 1.05.
  const Row functions[] = {
      // Orientation limits, in the orientation units.
      {READ, oriLim, "", dl::DL_OK, 0, "", R"({"velUnit": "deg/s", "accUnit": "deg/s^2", "jrkDecUnit": "deg/s^3"})"},
      {WRITE, oriLim, R"({"vel": 50, "acc": 100, "dec": 100, "jrkAcc": 0})", dl::DL_OK, 0, "", ""},
      {READ, oriLim, deg, dl::DL_OK, 0, "", R"({"vel": 50.0, "acc": 100.0, "dec": 100.0, "jrkAcc": 0.0, "jrkDec": 0.0})"},
      {WRITE, oriLim, R"({"acc": 120, "dec": 120, "jrkAcc": 5, "jrkDec": 5})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value vel=0.000000 ", ""},
      {READ, oriLim, deg, dl::DL_OK, 0, "", R"({"vel": 50.0, "acc": 120.0, "jrkAcc": 5.0})"},
      {WRITE, oriLim, R"({"vel": 1, "velUnit": "bogus", "acc": 1, "dec": 1})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Unsupported unit bogus given", ""},
      {READ, oriLim, deg, dl::DL_OK, 0, "", R"({"vel": 50.0, "acc": 1.0, "dec": 1.0})"},
      {READ, oriLim, R"({"accUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL, "unsupported unit bogus given",
       ""},
      {READ, oriLim, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics limit configuration request", ""},
      {WRITE, oriLim, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics path limit data.", ""},
      {READ, oriLim + "/vel/deg-per-s", "", dl::DL_OK, 0, "", R"({"value": 50.0})"},
      // The orientation: its parts chosen by a request, all in configured units.
      {READ, ori, "", dl::DL_OK, 0, "",
       R"({"lim": {"vel": 50.0, "velUnit": "deg/s"}, "rotToLinConversion": {"unitLin": "mm", "unitRot": "deg"},
           "units": {"units": [{"unit": "deg", "valueType": "position+length"}, {"unit": "deg/s", "valueType": "velocity"},
           {"unit": "deg/s^2", "valueType": "acceleration"}, {"unit": "deg/s^3", "valueType": "jerk"}]}})", KIN_CFG,
       {{"reservedConversion", 0}}},
      {READ, ori, R"({"lim": {"velUnit": "rad/s"}})", dl::DL_OK, 0, "", R"({"lim": {"vel": 50.0, "velUnit": "deg/s"}})",
       KIN_CFG, {{"units", 2}, {"rotToLinConversion", 3}}},
      {READ, ori, "{}", dl::DL_OK, 0, "", "", KIN_CFG, {{"lim", 1}, {"units", 2}, {"rotToLinConversion", 3}}},
      {WRITE, ori, R"({"reservedConversion": {"factor": 7}})", dl::DL_OK, 0, "", ""},
      {WRITE, ori, R"({"rotToLinConversion": {"factor": 1, "unitLin": "deg"}, "lim": {"vel": 60, "acc": 1, "dec": 1}})",
       dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Linear unit deg is not a unit for Linear positions", ""},
      {READ, ori, "", dl::DL_OK, 0, "", R"({"lim": {"vel": 60.0, "acc": 1.0}})"},
      {READ, ori, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid kinematics orientation configuration request data", ""},
      {WRITE, ori, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics orientation configuration data", ""},
      // Its units part alone changes only the orientation units.
      {WRITE, ori, R"({"units": {"units": [{"valueType": "velocity", "unit": "rad/s"}]}})", dl::DL_OK, 0, "", ""},
      {READ, ori + "/units/velocity", "", dl::DL_OK, 0, "", R"({"value": "rad/s"})"},
      {WRITE, ori, R"({"units": {"units": [{"valueType": "velocity", "unit": "bogus"}]}})", dl::DL_INVALID_VALUE,
       0x0C560236, "Invalid unit bogus", ""},
      {WRITE, ori, R"({"units": {"units": [{"valueType": "velocity", "unit": "deg/s"}]}})", dl::DL_OK, 0, "", ""},
      // Geometry: the singularity epsilon in a length unit a request names.
      {READ, geo, "", dl::DL_OK, 0, "", R"({"singularity": {"epsilon": 10.0, "unit": "mm"}, "orientation": {"lim": {"vel": 60.0}}})"},
      {READ, geo, R"({"singularity": {"unit": "m"}})", dl::DL_OK, 0, "", R"({"singularity": {"epsilon": 0.01, "unit": "m"}})",
       KIN_CFG, {{"orientation", 0}}},
      {READ, geo, R"({"orientation": {}})", dl::DL_OK, 0, "", R"({"orientation": {"lim": {"vel": 60.0}}})", KIN_CFG,
       {{"singularity", 1}}},
      {READ, geo, R"({"singularity": {"unit": "bogus"}})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {WRITE, geo, R"({"orientation": {"lim": {"vel": 70, "acc": 1, "dec": 1}}})", dl::DL_OK, 0, "", ""},
      {READ, oriLim, deg, dl::DL_OK, 0, "", R"({"vel": 70.0})"},
      {READ, geo, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics configuration geometry request data", ""},
      {WRITE, geo, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics configuration geometry write data", ""},
      {READ, geo + "/singularity/epsilon", "", dl::DL_OK, 0, "", R"({"value": 10.0})"},
      // Position units of the sixteen coordinates.
      {READ, pos, "", dl::DL_OK, 0, "", ""},
      {WRITE, pos, R"({"type": "arstring", "value": ["mm", "mm"]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "require: 16 units, found: 2 units", ""},
      {WRITE, pos, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid data", ""},
      {WRITE, pos, R"({"type": "arstring", "value": ["mm", "mm", "bogus", "deg", "deg", "deg", "mm", "mm", "mm", "mm",
          "mm", "mm", "mm", "mm", "mm", "mm"]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "unsupported unit bogus (index 2)",
       ""},
      {WRITE, pos, R"({"type": "arstring", "value": ["deg", "mm", "mm", "deg", "deg", "deg", "mm", "mm", "mm", "mm",
          "mm", "mm", "mm", "mm", "mm", "mm"]})", dl::DL_SUBMODULE_FAILURE, 0x0C560254, "index 0: required ", ""},
      {WRITE, pos, R"({"type": "arstring", "value": ["m", "mm", "mm", "deg", "deg", "rad", "mm", "deg", "mm", "mm",
          "mm", "mm", "mm", "mm", "mm", "mm"]})", dl::DL_OK, 0, "", ""},
      {READ, pos, "", dl::DL_OK, 0, "",
       R"({"value": ["m", "mm", "mm", "deg", "deg", "rad", "mm", "deg", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm"]})"},
      {READ, "motion/kin/K9/cfg/units/pos", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Object at address motion/kin/K9/cfg/units/pos not found", ""},
      // Real-time inputs: at most 1000 values each.
      {WRITE, rt, R"({"double_array_size": 1001, "int64_array_size": 10})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Array size for type double too great for Kinematics K1 (received: 1001; limit: 1000).", ""},
      {READ, rt, "", dl::DL_OK, 0, "", R"({"double_array_size": 0, "int64_array_size": 10})"},
      {WRITE, rt, R"({"double_array_size": 1000})", dl::DL_OK, 0, "", ""},
      {READ, rt, "{}", dl::DL_OK, 0, "", R"({"double_array_size": 1000, "int64_array_size": 0})"},
      {READ, rt, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for real-time inputs of Kinematics K1.", ""},
      {WRITE, rt, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid configuration data for real-time inputs of Kinematics K1.",
       ""},
      // Drive safe limited speed.
      {READ, sls, R"({"velSLSUnit": "m/s"})", dl::DL_OK, 0, "", R"({"velSLS": 0.001, "velSLSUnit": "m/s"})"},
      {WRITE, sls, R"({"velSLS": 60, "velSLSUnit": "mm/s"})", dl::DL_OK, 0, "", ""},
      {READ, sls, R"({"velSLSUnit": "m/s"})", dl::DL_OK, 0, "", R"({"velSLS": 0.06})"},
      {WRITE, sls, "{}", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Can't set value velSLS=0.000000 ", ""},
      {WRITE, sls, R"({"velSLS": 2e9, "velSLSUnit": "m/s"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value velSLS=", ""},
      {READ, sls, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for safe limited speed of Kinematics K1.", ""},
      {WRITE, sls, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for safe limited speed of Kinematics K1.", ""},
      {READ, sls + "/vel-limit/m-per-s", "", dl::DL_OK, 0, "", R"({"value": 0.06})"},
      // Safe areas in execution: the error reaction and a flag per area.
      {READ, errReaction, "", dl::DL_OK, 0, "", R"({"errReaction": "ERR_LIGHT"})"},
      {WRITE, errReaction, "{}", dl::DL_OK, 0, "", ""},
      {READ, errReaction, "", dl::DL_OK, 0, "", "", KIN_CFG, {{"errReaction", 0}}},
      {WRITE, errReaction, R"({"errReaction": 2})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid kinematics configuration request data", ""},
      {WRITE, errReaction, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid kinematics configuration safe areas execution error reaction write data", ""},
      {READ, checkEnabled + "/Nowhere", "", dl::DL_OK, 0, "", R"({"value": true})"},
      {WRITE, checkEnabled + "/Nowhere", R"({"type": "bool8", "value": false})", dl::DL_INVALID_VALUE, 0x0C560201,
       "safe area Nowhere not found", ""},
      {WRITE, checkEnabled + "/Nowhere", R"({"type": "int32", "value": 1})", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "type of data not bool", "", 0x090F2001},
      {READ, checkEnabled + "/Nowhere", "", dl::DL_OK, 0, "", R"({"value": true})"},
      {READ, "motion/kin/K9/cfg/functions/safe-areas/execution-check-enabled/Zone1", "", dl::DL_INVALID_ADDRESS,
       0x0C560201, "Address motion/kin/K9/cfg/functions/safe-areas/execution-check-enabled/Zone1 may be invalid", ""},
      // Belts of belt synchronisation, one by one.
      {CREATE, belts, R"("a")", dl::DL_OK, 0, "", ""},
      {CREATE, belts, R"("b")", dl::DL_OK, 0, "", ""},
      {CREATE, belts, R"("a")", dl::DL_INVALID_CONFIGURATION, 0x0C5602A1,
       "Belt synchronization configuration for belt a already exists.", ""},
      {CREATE, belts, R"("_a")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Value does not fit to naming conventions: _a", ""},
      {CREATE, belts, "5.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Wrong type of data, string expected", ""},
      {BROWSE, belts, "", dl::DL_OK, 0, "", R"(["a", "b"])"},
      {READ, belts + "/a", "", dl::DL_OK, 0, "", R"({"name": "a", "data": {"dynLimFactor": 0.1}})"},
      {WRITE, belts + "/a", R"({"name": "a", "data": {"distToStartPlane": 1, "distToEndPlane": 2, "syncLength": 3,
          "dynLimFactor": 0.5, "coordSysNameCameraDefault": "Cam"}})", dl::DL_OK, 0, "", ""},
      {READ, belts + "/a", R"({"name": "a", "data": {"syncLengthUnit": "m"}})", dl::DL_OK, 0, "",
       R"({"name": "a", "data": {"distToStartPlane": 1.0, "syncLength": 0.003, "syncLengthUnit": "m", "dynLimFactor": 0.5,
           "coordSysNameCameraDefault": "Cam"}})"},
      {WRITE, belts + "/a", R"({"name": "a", "data": {"syncLength": 4, "coordSysNameCameraDefault": "Cam"}})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL, "Invalid value for belt synchronization configuration.", ""},
      {WRITE, belts + "/a", R"({"name": "a"})", dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "No data in flatbuffer for belt synchronization configuration. Address: " + belts + "/a", ""},
      {WRITE, belts + "/a", R"({"data": {"dynLimFactor": 0.5, "coordSysNameCameraDefault": "Cam"}})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "Name is not given in flatbuffer for belt synchronization configuration. Address: " + belts + "/a", ""},
      {WRITE, belts + "/b", R"({"name": "c", "data": {"dynLimFactor": 0.5, "coordSysNameCameraDefault": "Cam"}})",
       dl::DL_OK, 0, "", R"({"value": ["a", "c"]})"},
      {READ, belts + "/b", "", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "beltName: b not configured in kinematics belt sync configuration", ""},
      {READ, belts + "/a", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for belt synchronization of Kinematics K1.", ""},
      {WRITE, belts + "/a", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for belt synchronization of Kinematics K1.", ""},
      {READ, belts + "/a/sync-length", "", dl::DL_OK, 0, "", R"({"value": 4.0})"},
      {REMOVE, belts + "/c", "", dl::DL_OK, 0, "", ""},
      {REMOVE, belts + "/c", "", dl::DL_INVALID_CONFIGURATION, 0x0C5602A2,
       "Cannot remove belt synchronization configuration for belt c. Belt not found.", ""},
      // The error reaction of belt synchronisation.
      {READ, beltErr, "", dl::DL_OK, 0, "", R"({"retractMotionLimits": {"vel": 30000.0, "velUnit": "mm/min"}, "type": "RETRACT"})"},
      {WRITE, beltErr, R"({"type": "RETRACT", "retractMotionPlaneValue": 12})", dl::DL_OK, 0, "", ""},
      {READ, beltErr, "", dl::DL_OK, 0, "", R"({"type": "RETRACT", "retractMotionPlaneValue": 12.0})"},
      {READ, beltErr, R"({"retractMotionPlaneValueUnit": "m", "retractMotionLimits": {"velUnit": "m/s"}})", dl::DL_OK, 0,
       "", R"({"retractMotionPlaneValue": 0.012, "retractMotionPlaneValueUnit": "m",
           "retractMotionLimits": {"vel": 0.5, "velUnit": "m/s", "accUnit": "m/s^2"}})"},
      {WRITE, beltErr, R"({"retractMotionLimits": {"acc": 3, "accUnit": "m/s^2", "dec": 3, "decUnit": "m/s^2"},
          "retractMotionDirection": "NEGATIVE_X"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Can't set value vel=0.000000 ",
       ""},
      {READ, beltErr, R"({"retractMotionLimits": {"velUnit": "m/s"}})", dl::DL_OK, 0, "",
       R"({"retractMotionDirection": "POSITIVE_Z", "retractMotionLimits": {"vel": 0.5, "acc": 3.0}})"},
      {READ, beltErr, R"({"retractMotionPlaneValueUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {READ, "motion/kin/K9/cfg/functions/belt-sync/error-reaction", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Object not found", "", SYS_CFG},
      {READ, beltErr, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for error reaction of belt synchronization of Kinematics K1.", ""},
      {WRITE, beltErr, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for error reaction of belt synchronization of Kinematics K1.", ""},
      // All belts at once: missing ones are removed, new ones created.
      {READ, beltSync, R"({"belts": []})", dl::DL_OK, 0, "", R"({"belts": []})", KIN_CFG, {{"errorReaction", 1}}},
      {WRITE, beltSync, R"({"belts": [{"name": "a", "data": {"dynLimFactor": 0.5, "coordSysNameCameraDefault": "Cam"}},
          {"name": "d", "data": {"dynLimFactor": 0.7, "coordSysNameCameraDefault": "Cam"}},
          {"name": "-e", "data": {"dynLimFactor": 0.7, "coordSysNameCameraDefault": "Cam"}}]})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL, "Value does not fit to naming conventions : -e", ""},
      {BROWSE, belts, "", dl::DL_OK, 0, "", R"(["a", "d"])"},
      {WRITE, beltSync, R"({"errorReaction": {"retractMotionPlaneValue": 13}})", dl::DL_OK, 0, "", ""},
      {BROWSE, belts, "", dl::DL_OK, 0, "", R"(["a", "d"])"},
      {READ, beltSync, R"({"belts": [{"name": "d", "data": {"syncLengthUnit": "m"}}]})", dl::DL_OK, 0, "",
       R"({"belts": [{"name": "d", "data": {"coordSysNameCameraDefault": "Cam", "distToEndPlane": 0.0,
           "distToEndPlaneUnit": "mm", "distToStartPlane": 0.0, "distToStartPlaneUnit": "mm", "dynLimFactor": 0.7,
           "syncLength": 0.0, "syncLengthUnit": "m"}}]})", KIN_CFG, {{"errorReaction", 1}}},
      {WRITE, beltSync, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Wrong type of data", ""},
      {READ, beltSync, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for belt synchronization of Kinematics K1.", ""},
      // The functions: safe limited speed and belt synchronisation.
      {READ, fun, "", dl::DL_OK, 0, "", R"({"driveSafeLimitedSpeed": {"velSLS": 3600.0, "velSLSUnit": "mm/min"}, "beltSync": {}})"},
      {READ, fun, R"({"beltSync": {}})", dl::DL_OK, 0, "", "", KIN_CFG, {{"driveSafeLimitedSpeed", 0}}},
      {WRITE, fun, R"({"beltSync": {"belts": []}})", dl::DL_OK, 0, "", ""},
      {BROWSE, belts, "", dl::DL_OK, 0, "", "[]"},
      {WRITE, fun, R"({"driveSafeLimitedSpeed": {}, "beltSync": {"belts": [{"name": "f", "data": {"dynLimFactor": 0.5,
          "coordSysNameCameraDefault": "Cam"}}]}})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Can't set value velSLS=", ""},
      {BROWSE, belts, "", dl::DL_OK, 0, "", "[]"},
      {READ, fun, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematic function configuration request data.", ""},
      {WRITE, fun, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics function configuration data.", ""},
      // The units tables: an orientation entry takes a unit's address form
      // too, an object unit only its abbreviation; the entries are applied
      // one by one, and position units other than sixteen are refused whole.
      {WRITE, ori + "/units", R"({"units": [{"valueType": "velocity", "unit": "rad-per-s"}]})", dl::DL_OK, 0, "", ""},
      {READ, ori + "/units/velocity", "", dl::DL_OK, 0, "", R"({"value": "rad/s"})"},
      {WRITE, ori + "/units", R"({"units": [{"valueType": "speed", "unit": "deg/s"},
          {"valueType": "velocity", "unit": "deg/s"}]})", dl::DL_INVALID_VALUE, 0x0C560235,
       "Unknown unit value type speed", ""},
      {READ, ori + "/units/velocity", "", dl::DL_OK, 0, "", R"({"value": "deg/s"})"},
      {WRITE, cfg + "/units", R"({"objUnits": [{"valueType": "velocity", "unit": "mm-per-s"}]})", dl::DL_INVALID_VALUE,
       0x0C560236, "Invalid unit mm-per-s", ""},
      {WRITE, cfg + "/units", R"({"posUnits": ["mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm", "mm"]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can not write configuration", "", SYS_CFG},
      // The template: no kinematics, no value.
      {READ, "motion/kin/K9/cfg/geometry", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Object not found", "", SYS_CFG},
      {WRITE, "motion/kin/K9/cfg/functions", "1.0", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Object not found", "", SYS_CFG},
      // The whole configuration: parts chosen by a request.
      {READ, cfg, R"({"geometry": {"singularity": {}}})", dl::DL_OK, 0, "", R"({"geometry": {"singularity": {"unit": "mm"}}})"},
      {WRITE, cfg, R"({"geometry": {"orientation": {"lim": {"vel": 80, "acc": 1, "dec": 1}}}})", dl::DL_OK, 0, "", ""},
      {READ, oriLim, deg, dl::DL_OK, 0, "", R"({"vel": 80.0})"},
      {READ, cfg, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics configuration request data", ""},
      {WRITE, cfg, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics configuration data", ""},
  };
  // As with the first table, a fatal failure ends the test here, so the metadata and empty-value
  // checks don't run on a half-built configuration.
  for (const Row& row : functions) ASSERT_NO_FATAL_FAILURE(run(row));
  // The table above ends with an empty belt list, but the two loops below use addresses under belt
  // "a". The belt is put back so that they look at an existing entry.
  ASSERT_NO_FATAL_FAILURE(run({CREATE, belts, R"("a")", dl::DL_OK, 0, "", ""}));

  // The collections create, an entry is read, written and removed, a
  // section is read and written through its own type.
  const struct {
    // The address is also printed with a failure, since the checks below are shared by all
    // entries.
    std::string address;
    // Compared as a plain number with the node class in the metadata. In this table the entries
    // with 5 are exactly those that expect remove to be allowed.
    int nodeClass;
    // These are four neighbouring bools in a positional initializer, so two swapped values compile
    // without complaint. The order is read, write, create, remove.
    bool read, write, create, remove;
    // An empty string is a real expectation: it says the node names no type for reading, as the
    // collections do. It is compared for each entry, so a new entry can't leave it open.
    std::string readType;
    std::string description;
    // The default lets entries stop after the description. Unlike an empty readType, an empty
    // string here means that nothing is checked. Only the belts collection sets it.
    std::string createType = "";
  } metas[] = {
      {"motion/kin", 4, false, false, true, false, "", "name of the kinematics"},
      {k1, 5, true, true, false, true, "types/datalayer/string", "name of the kinematics"},
      {axs, 4, false, false, true, false, "", "kinematic axis configuration"},
      {axs + "/A1", 5, true, true, false, true, "types/motion/kin/cfg/kin-axs", "kinematic axis configuration"},
      {lim, 3, true, true, false, false, "types/motion/kin/cfg/lim", "kinematics path limits"},
      {retract, 3, true, true, false, false, "types/motion/kin/cfg/functions/belt-sync/error-reaction/retract-motion-limits",
       "kinematics belt synchronization retract motion limits"},
      {dyn, 3, true, true, false, false, "types/motion/kin/cfg/dynamics", "configuration of the dynamics for a kinematics"},
      {feed, 3, true, true, false, false, "types/motion/kin/cfg/dynamics/default-feedgroup",
       "configuration of the feedgroup for a kinematics"},
      {prep, 3, true, true, false, false, "types/motion/kin/cfg/prep-limits",
       "configuration of preparation limits for a kinematics"},
      {r2l, 3, true, true, false, false, "types/motion/kin/cfg/geometry/orientation/rot-to-lin-conversion",
       "kinematic rotation to linear conversion factor"},
      {oriLim, 3, true, true, false, false, "types/motion/kin/cfg/geometry/orientation/lim", "kinematic orientation limits"},
      {ori, 3, true, true, false, false, "types/motion/kin/cfg/geometry/orientation",
       "kinematics configuration of orientation functions"},
      {geo, 3, true, true, false, false, "types/motion/kin/cfg/geometry", "kinematics configuration of geometry functions"},
      {pos, 3, true, true, false, false, "types/datalayer/array-of-string", "kinematic unit configuration of positions"},
      {rt, 3, true, true, false, false, "types/motion/kin/cfg/realtime-inputs", "configuration of real-time inputs"},
      {sls, 3, true, true, false, false, "types/motion/kin/cfg/functions/safe-motion/drive-safe-limited-speed",
       "configuration of the drive function 'safe limited speed' for kinematics"},
      {errReaction, 3, true, true, false, false, "types/motion/kin/cfg/functions/safe-areas/execution-error-reaction",
       "configuration of the error reaction when violation of safe area is detected in execution of a kinematics"},
      {checkEnabled, 4, false, false, false, false, "",
       "enable or disable the available safe areas of the kinematics for the execution safe area violation check"},
      {checkEnabled + "/Zone1", 3, true, true, false, false, "types/datalayer/bool8",
       "enable or disable the safe area of the kinematics for the execution safe area violation check"},
      {belts, 4, false, false, true, false, "", "configuration of a single belt for 'kinematic belt synchronization'",
       "types/datalayer/string"},
      {belts + "/a", 5, true, true, false, true, "types/motion/kin/cfg/functions/belt-sync/belts/belt-name",
       "configuration of a single belt for 'kinematic belt synchronization'"},
      {beltErr, 3, true, true, false, false, "types/motion/kin/cfg/functions/belt-sync/error-reaction",
       "configuration of the error reaction of the function 'kinematic belt synchronization'"},
      {beltSync, 3, true, true, false, false, "types/motion/kin/cfg/functions/belt-sync",
       "configuration for 'kinematics belt synchronization'"},
      {fun, 3, true, true, false, false, "types/motion/kin/cfg/functions", "kinematics functions configuration"},
      {cfg, 3, true, true, false, false, "types/motion/kin/cfg", "kinematics configuration"},
      {oriLim + "/vel", 3, true, true, false, false, "types/datalayer/float64", "path velocity limit"},
      {oriLim + "/jrk-dec/deg-per-s^3", 3, true, true, false, false, "types/datalayer/float64", "path jerk dec limit"},
      {ori + "/units", 3, true, true, false, false, "types/motion/kin/cfg/geometry/orientation/units",
       "standard units configuration"},
      {ori + "/units/velocity", 3, true, true, false, false, "types/datalayer/string",
       "default unit of orientation for kinematics"},
      {geo + "/singularity/epsilon", 3, true, true, false, false, "types/datalayer/float64",
       "epsilon for singularity handling"},
      {rt + "/double-array-size", 3, true, true, false, false, "types/datalayer/uint32",
       "array size for kinematics real-time inputs of type double"},
      {sls + "/vel-limit", 3, true, true, false, false, "types/datalayer/float64",
       "kinematics path velocity, when drive function 'safe limited speed' is active in one kinematics axis"},
      {fun + "/safe-areas/execution-add-check-size", 3, true, true, false, false, "types/datalayer/float64",
       "Value to modify the sizes of the safe zones and working areas"},
      {belts + "/a/sync-length", 3, true, true, false, false, "types/datalayer/float64", "synchronization length"},
      {belts + "/a/dyn-lim-factor", 3, true, true, false, false, "types/datalayer/float64", "belt dynamic limits factor"},
      {belts + "/a/camera-coord-sys-name-default", 3, true, true, false, false, "types/datalayer/string",
       "coordinate system of default camera"},
      {beltErr + "/type", 3, true, true, false, false, "types/motion/kin/cfg/functions/belt-sync/error-reaction/type",
       "belt synchronization error reaction type"},
      {beltErr + "/retract-motion-direction", 3, true, true, false, false,
       "types/motion/kin/cfg/functions/belt-sync/error-reaction/retract-motion-direction",
       "belt synchronization retract direction type"},
      {beltErr + "/retract-motion-plane-value", 3, true, true, false, false, "types/datalayer/float64",
       "retract motion plane value"},
  };
  for (const auto& m : metas) {
    // Adds the address to each failure reported within this pass. Without it, a failing line would
    // not tell which of the nodes was at fault.
    SCOPED_TRACE(m.address);
    Variant value;
    // Tests the sign of the result and not for DL_OK, so any code that isn't negative counts as
    // success. It is an ASSERT because the lines below interpret the returned bytes, which only
    // hold metadata if the call succeeded.
    ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(m.address, &value, "")) >= 0);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    // GetRoot does no checking of its own; it only turns the start of the buffer into a pointer.
    // The verifier makes sure beforehand that the offsets stay inside the buffer. Passing nullptr
    // means that no file identifier is required.
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), m.nodeClass);
    EXPECT_EQ(meta->description()->str(), m.description);
    EXPECT_EQ(meta->descriptionUrl()->str(), "");
    // A table inside a FlatBuffer may be absent, and its accessor then returns nullptr. The four
    // checks that follow dereference it, so this one has to stop the test.
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_EQ(meta->operations()->create(), m.create);
    // The accessor ends in an underscore because delete is a reserved word in C++.
    EXPECT_EQ(meta->operations()->delete_(), m.remove);
    // Both start out empty, so a node without a matching reference compares equal to an empty
    // expectation. Declaring them inside the loop keeps a type found for one node from being taken
    // for the next.
    std::string readType, createType;
    // The null test is part of the condition, so a node without references just skips the loop.
    // References are matched by their type text, and their order doesn't matter; if a type
    // occurred twice, the later one would count.
    for (size_t i = 0; meta->references() != nullptr && i < meta->references()->size(); ++i) {
      const auto* r = meta->references()->Get(i);
      if (r->type()->str() == "readType") readType = r->targetAddress()->str();
      if (r->type()->str() == "createType") createType = r->targetAddress()->str();
    }
    EXPECT_EQ(readType, m.readType);
    // The create type is only compared where the entry names one. For the other nodes a reference
    // of this kind goes unnoticed, whether it is right or wrong.
    if (!m.createType.empty()) {
      EXPECT_EQ(createType, m.createType);
    }
  }

  // An empty value (no data) is a value that is given.
  enum EmptyOp { READ_IT, WRITE_IT, CREATE_IT };
  // Sending a value without data must not be treated like sending none. The dynamics node shows
  // the difference: its read with an empty request text succeeds in the first table, while here
  // the read with an empty value is refused. The texts match those of the rows that send 1.0 to
  // the same nodes, so both kinds of wrong value are expected to take the same path. There is no
  // detail column because each entry expects DEFAULT_DETAIL.
  const struct {
    EmptyOp op;
    std::string address;
    DlResult result;
    // Given per entry because one differs: the flag of a safe area is refused with 0x090F2001, the
    // same code the int32 row for that node expects.
    std::uint32_t main;
    // Only the beginning of the description has to match. "Wrong type of data" would therefore
    // also accept the longer text of the belts collection, so write out as much as is needed to
    // tell the messages apart.
    std::string text;
  } empties[] = {
      {CREATE_IT, "motion/kin", dl::DL_TYPE_MISMATCH, KIN_CFG, "Wrong type of data"},
      {WRITE_IT, k1, dl::DL_TYPE_MISMATCH, KIN_CFG, "type of data no string"},
      {CREATE_IT, axs, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid data type: Flatbuffer expected"},
      {WRITE_IT, axs + "/A1", dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid data type: Flatbuffer expected"},
      {READ_IT, axs + "/A1", dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics axis request data."},
      {READ_IT, lim, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics limit configuration request"},
      {WRITE_IT, lim, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics path limits data."},
      {READ_IT, dyn, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration request data for dynamics node of kinematics K1."},
      {WRITE_IT, dyn, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration data for dynamics node of kinematics K1"},
      {WRITE_IT, feed, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics configuration feedgroup write data"},
      {READ_IT, prep, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration request data for preparation limits of kinematics K1."},
      {WRITE_IT, prep, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration data for preparation limits of kinematics K1."},
      {READ_IT, r2l, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid flatbuffer for rotation to linear conversion factor request."},
      {WRITE_IT, r2l, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid flatbuffer for rotation to linear conversion factor."},
      {READ_IT, oriLim, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics limit configuration request"},
      {WRITE_IT, oriLim, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics path limit data."},
      {READ_IT, ori, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics orientation configuration request data"},
      {WRITE_IT, ori, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics orientation configuration data"},
      {READ_IT, geo, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics configuration geometry request data"},
      {WRITE_IT, geo, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics configuration geometry write data"},
      {WRITE_IT, pos, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid data"},
      {READ_IT, rt, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration request data for real-time inputs of Kinematics K1."},
      {WRITE_IT, rt, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration data for real-time inputs of Kinematics K1."},
      {READ_IT, sls, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration request data for safe limited speed of Kinematics K1."},
      {WRITE_IT, sls, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid configuration data for safe limited speed of Kinematics K1."},
      {WRITE_IT, errReaction, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid kinematics configuration safe areas execution error reaction write data"},
      {WRITE_IT, checkEnabled + "/Zone1", dl::DL_TYPE_MISMATCH, 0x090F2001, "type of data not bool"},
      {CREATE_IT, belts, dl::DL_TYPE_MISMATCH, KIN_CFG, "Wrong type of data, string expected"},
      {READ_IT, belts + "/a", dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration request data for belt synchronization of Kinematics K1."},
      {WRITE_IT, belts + "/a", dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration data for belt synchronization of Kinematics K1."},
      {READ_IT, beltErr, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration request data for error reaction of belt synchronization of Kinematics K1."},
      {WRITE_IT, beltErr, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration data for error reaction of belt synchronization of Kinematics K1."},
      {READ_IT, beltSync, dl::DL_TYPE_MISMATCH, KIN_CFG,
       "Invalid configuration request data for belt synchronization of Kinematics K1."},
      {WRITE_IT, beltSync, dl::DL_TYPE_MISMATCH, KIN_CFG, "Wrong type of data"},
      {READ_IT, fun, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematic function configuration request data."},
      {WRITE_IT, fun, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics function configuration data."},
      {READ_IT, cfg, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics configuration request data"},
      {WRITE_IT, cfg, dl::DL_TYPE_MISMATCH, KIN_CFG, "Invalid kinematics configuration data"},
  };
  for (const auto& e : empties) {
    // The operation is part of the trace because many addresses occur twice, once read and once
    // written. It is printed as a number, in the order of the enum: 0 for read, 1 for write, 2 for
    // create.
    SCOPED_TRACE(e.address + " " + std::to_string(static_cast<int>(e.op)));
    Variant value;
    // Sets the type explicitly, so that the test does not depend on what a newly made Variant
    // holds. If this fails, the call below would test something else, hence the ASSERT.
    ASSERT_TRUE(static_cast<int32_t>(value.setType(comm::datalayer::VariantType::EMPTY)) >= 0);
    // The same Variant carries the request in and the answer out. The empty value is overwritten
    // by the diagnosis, so each pass needs a new one. Anything that isn't a create or a write
    // falls through to the read.
    const DlResult got = e.op == CREATE_IT  ? machine.client().createSync(e.address, &value, "")
                         : e.op == WRITE_IT ? machine.client().writeSync(e.address, &value, "")
                                              : machine.client().readSync(e.address, &value, "");
    ASSERT_EQ(got, e.result);
    // A refusal is expected to bring a diagnosis as a FlatBuffer. The type is checked before the
    // bytes are touched, since a Variant that is still empty or holds a plain value has no table
    // to verify.
    ASSERT_EQ(value.getType(), comm::datalayer::VariantType::FLATBUFFERS);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Diagnosis>(nullptr));
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), e.main);
    EXPECT_EQ(d->detailedDiagnosisCode(), DEFAULT_DETAIL);
    // The description is optional in the buffer and would come back as nullptr if it were missing.
    // The next line dereferences it, so the test must stop here in that case.
    ASSERT_NE(d->dynamicDescription(), nullptr);
    // With a start position of 0, rfind can only match at the very beginning, so this is a test
    // for a prefix. A text found further inside gives npos, which is not 0. The full description
    // is streamed out because the comparison alone would only print two positions.
    EXPECT_EQ(d->dynamicDescription()->str().rfind(e.text, 0), 0u) << d->dynamicDescription()->str();
  }
  // A read of the feed group looks at no request, an empty one neither.
  Variant empty;
  // Kept outside the loop because this call has to succeed, while the loop expects a refusal and a
  // diagnosis for each entry. It agrees with the row that sends 1.0 with a read of the same node
  // and also gets DL_OK.
  ASSERT_TRUE(static_cast<int32_t>(empty.setType(comm::datalayer::VariantType::EMPTY)) >= 0);
  EXPECT_TRUE(static_cast<int32_t>(machine.client().readSync(feed, &empty, "")) >= 0);
}

// The joint-transformation sets of a kinematics, their parameters, groups,
// axis assignment and offsets, and the validation node, as a client meets
// them. (A kinematics left incomplete keeps the motion system from
// Running; the refusals in Running are the library tests'.)
TEST_F(KinConfigNodesTest, JointTransformationSetNodesAnswerAsTheirClientsExpect) {
  // SetUp has booted the machine for this test too, so it has to leave Running again before the
  // create below can work.
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  // The kinematics is only a precondition here, so it is made with a helper and not checked as a
  // row. It is called K5, and a later row uses that name to show that an existing object which is
  // no axis can't carry an axis offset.
  ASSERT_TRUE(machine.create("motion/kin", R"("K5")").ok());
  // Holds the sets, which are created from a plain name and checked against the naming rules. A
  // missing set is refused differently by operation: reading S9 gives an invalid address, removing
  // it an invalid handle. The node itself also carries the two fallback switches, which are
  // expected to be true although no row sets them.
  const std::string mcs = "motion/kin/K5/cfg/coord-systems/mcs";
  // S1 stays from the first row to the last, and the addresses below it depend on it. Its
  // transformation name has to be a known one: a write of "NoSuchTrafo" is refused, and the read
  // after it still shows Scara_LinearAxisBase and the text stored before.
  const std::string s1 = mcs + "/S1";
  // The expected group and its parameters l1 to l5 come from the transformation, so the row that
  // sets jnt-trafo must stay ahead of the ones that browse here. A group write takes its
  // parameters in order and keeps those before a bad one: with l1 at 100 mm followed by the
  // unknown "zz" the write is refused, but l1 then reads as 0.1 m.
  const std::string groups = s1 + "/param/groups";
  // The value is converted to the unit of the request: 0.25 m is read back as 250 mm. Two unit
  // errors are kept apart by their detail codes: "bogus" is no unit at all, while "mm-per-s" is
  // one but doesn't fit a length. The name in a read request matters as well: a request for "l2"
  // sent to this address is answered with l1, and its bad unit isn't even looked at.
  const std::string l1 = groups + "/geometry/l1";
  // The answer doesn't follow the order of the write: Rot2 is sent before Rot1, and the read lists
  // Rot1 first. Error texts count the entries from zero, so the unknown "Foo" in second place is
  // reported as assignment 1.
  const std::string assign = s1 + "/param/axis-assignment";
  // Offsets refer to axis objects of the machine, not to the axis names of the transformation. X1
  // is not created by this test and has to be there after booting, which the answer confirms with
  // axisExists. An unknown unit in a read request is refused with a main code that no other row
  // uses.
  const std::string offsets = s1 + "/param/axis-offsets";
  // A check is run by reading its node, and the read is expected to succeed with a table that
  // names its own address. Only a kinematics that doesn't exist makes the read itself fail, as the
  // K9 row shows.
  const std::string validation = "motion/kin/K5/cfg/validation";
  // Here too the order matters: the set comes first, then its transformation, then the groups, the
  // assignment and the offsets. The read of all parameters relies on the assignment written before
  // it. At the end S2 is created only to be removed, so that S1 keeps its content and the last
  // browse can show that just the named set went away.
  const Row rows[] = {
      // Sets: created by a string, listed, named as the naming rules say.
      {CREATE, mcs, R"("S1")", dl::DL_OK, 0, "", ""},
      {CREATE, mcs, R"("S1")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Set 'S1' already exists", ""},
      {CREATE, mcs, R"("_S")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Value does not fit to naming conventions: _S", ""},
      {CREATE, mcs, "5.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Wrong type of data", ""},
      {BROWSE, mcs, "", dl::DL_OK, 0, "", R"(["S1"])"},
      {READ, s1, "", dl::DL_OK, 0, "", R"({"name": "S1", "jnt_trafo": "", "ui_data": ""})"},
      {READ, mcs + "/S9", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Unknown set: S9", ""},
      // The transformation name and the text through their own nodes.
      {WRITE, s1 + "/jnt-trafo", R"("Scara_LinearAxisBase")", dl::DL_OK, 0, "", ""},
      {READ, s1 + "/jnt-trafo", "", dl::DL_OK, 0, "", R"({"value": "Scara_LinearAxisBase"})"},
      {WRITE, s1 + "/ui-data", R"("<ui/>")", dl::DL_OK, 0, "", ""},
      {READ, s1 + "/ui-data", "", dl::DL_OK, 0, "", R"({"value": "<ui/>"})"},
      {WRITE, s1, R"({"name": "S2"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid set name: S1", ""},
      {WRITE, s1, R"({"jnt_trafo": "NoSuchTrafo"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Unknown joint transformation name: NoSuchTrafo", ""},
      {READ, s1, "", dl::DL_OK, 0, "", R"({"jnt_trafo": "Scara_LinearAxisBase", "ui_data": "<ui/>"})"},
      // Groups in the transformation's order; the parameters of a group.
      {BROWSE, groups, "", dl::DL_OK, 0, "", R"(["geometry"])"},
      // The parameters are listed at their collection's address.
      {BROWSE, groups + "/geometry", "", dl::DL_OK, 0, "", R"(["l1", "l2", "l3", "l4", "l5"])"},
      {READ, groups + "/nogroup", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid address: " + groups + "/nogroup",
       ""},
      {WRITE, groups + "/geometry", R"({"name": "axes_coupling"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid group name in flatbuffer, expected: geometry", ""},
      {WRITE, groups + "/geometry", R"({"name": "geometry", "param": [{"name": "l1", "value_double": 100.0,
       "unit": "mm"}, {"name": "zz"}]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Parameter 'zz' does not exist in group 'geometry'", ""},
      {READ, l1, R"({"name": "l1", "unit": "m"})", dl::DL_OK, 0, "", R"({"name": "l1", "value_double": 0.1, "unit": "m"})"},
      // A single parameter: its name, its unit, its value in SI.
      {WRITE, l1, R"({"name": "l2", "value_double": 1.0})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Invalid parameter name: l1", ""},
      {WRITE, l1, R"({"name": "l1", "value_double": 0.25, "unit": "m"})", dl::DL_OK, 0, "", ""},
      {READ, l1, R"({"name": "l1", "unit": "mm"})", dl::DL_OK, 0, "", R"({"value_double": 250.0, "unit": "mm"})"},
      {READ, l1, R"({"name": "l1", "unit": "bogus"})", dl::DL_INVALID_VALUE, 0x0C560236, "Invalid unit: bogus", ""},
      {READ, l1, R"({"name": "l1", "unit": "mm-per-s"})", dl::DL_INVALID_VALUE, 0x0C560235,
       "Unit mm-per-s does not match the unitObjType=linear and valueType=position+length of the description.", ""},
      {READ, l1, R"({"name": "l2", "unit": "bogus"})", dl::DL_OK, 0, "", R"({"name": "l1"})"},
      {READ, groups + "/geometry/zz", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Invalid address: " + groups + "/geometry/zz", ""},
      // The axis assignment: required axes of the transformation only.
      {WRITE, assign, R"({"assignments": [{"axisName": "Rot1", "acsIndex": 1}, {"axisName": "Foo"}]})",
       dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Unknown axis name in assignment 1: Foo", ""},
      {WRITE, assign, R"({"assignments": [{"acsIndex": 1}]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Axis name missing in assignment 0", ""},
      {WRITE, assign, R"({"assignments": [{"axisName": "Rot2", "acsIndex": 1}, {"axisName": "Rot1", "acsIndex": 0}]})",
       dl::DL_OK, 0, "", ""},
      {READ, assign, "", dl::DL_OK, 0, "",
       R"({"assignments": [{"axisName": "Rot1", "acsIndex": 0}, {"axisName": "Rot2", "acsIndex": 1}]})"},
      // Axis offsets: keyed by axis objects, in the axes' units.
      {READ, offsets, "", dl::DL_OK, 0, "", R"({"offsets": []})"},
      {WRITE, offsets, R"({"offsets": [{"axisName": "K5", "zeroOffset": 1.0}]})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Axis K5 in axis offset 0 does not exists", ""},
      {WRITE, offsets, R"({"offsets": [{"axisName": "X1", "zeroOffset": 2.0, "unit": "m"}]})", dl::DL_OK, 0, "", ""},
      {READ, offsets, R"({"offsets": [{"axisName": "X1", "unit": "m"}]})", dl::DL_OK, 0, "",
       R"({"offsets": [{"axisName": "X1", "zeroOffset": 2.0, "unit": "m", "axisExists": true}]})"},
      {READ, offsets, R"({"offsets": [{"axisName": "X1", "unit": "parsec"}]})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "unsupported unit parsec given", "", 0x090F0051},
      {READ, offsets, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid kinematics joint trafo axis offset request",
       ""},
      // All parameters at once, and all sets with the two switches.
      {READ, s1 + "/param", "", dl::DL_OK, 0, "",
       R"({"axisAssignment": {"assignments": [{"axisName": "Rot1", "acsIndex": 0}, {"axisName": "Rot2", "acsIndex": 1}]}})"},
      {WRITE, s1 + "/param", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid data", ""},
      {READ, mcs, "", dl::DL_OK, 0, "", R"({"useAxisTrafoFallback": true, "useKinAxesFallback": true})"},
      {WRITE, mcs, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid data", ""},
      // The checks of the configuration answer a table, also for a failure.
      {READ, validation + "/kin-joint-trafo-unambiguous", "", dl::DL_OK, 0, "",
       R"({"uri": "motion/kin/K5/cfg/validation/kin-joint-trafo-unambiguous"})"},
      {READ, "motion/kin/K9/cfg/validation/kin-axs-cfg-unambiguous", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Object with address motion/kin/K9/cfg/validation/kin-axs-cfg-unambiguous does not exist", "", SYS_CFG},
      // Removal.
      {REMOVE, mcs + "/*", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Can not remove set: *", ""},
      {REMOVE, mcs + "/S9", "", dl::DL_INVALID_HANDLE, DEFAULT_DETAIL, "Set 'S9' does not exist", ""},
      {CREATE, mcs, R"("S2")", dl::DL_OK, 0, "", ""},
      {REMOVE, mcs + "/S2", "", dl::DL_OK, 0, "", ""},
      {BROWSE, mcs, "", dl::DL_OK, 0, "", R"(["S1"])"},
  };
  // Stops at the first fatal failure like the loops in the first test, because a set or
  // transformation that was not stored would make the rows after it fail for reasons of no
  // interest.
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(run(row));

}

}  // namespace
}  // namespace machine_test
