/*
 * Fills one array, indexed by unit value, with the factor, texts, object kind and value type of
 * the units. The work happens during static initialisation: the constructor of one constant object
 * calls the group functions, and their entries go through defineUnit, which stores them. A factor
 * is the size of one unit in the base unit of its kind, so 5 km count as 5 * 1000.0 = 5000 metres.
 * The groups write disjoint values, so their call order is free, but a new unit needs a value that
 * no other group uses.
 */
#include "motion/core/unit_helper.h"

// The unit table. Values, texts and factors are fixed: stored
// configurations refer to units by these values and URI texts. Factors are
// the shortest decimals of the exact doubles; the rotational base unit is
// the degree.

namespace motion::core {

// Stays above unitInitializer: objects of one source file are initialised in the order of their
// definitions, so the empty table is in place before the constructor writes to it. The values are
// not contiguous (5 to 9, for example, have no definition), and such entries keep what the empty
// initialiser gives them.
UnitHelper::ConversionData UnitHelper::s_convData[UNIT_TABLE_SIZE] = {};

namespace {
// Fills the table while the library loads, before any other code runs.
const UnitHelperInit unitInitializer;
}  // namespace

// A group that is not called from here, directly or through the linear and rotational collectors,
// leaves its entries empty. Running the constructor a second time would store the same data again.
UnitHelperInit::UnitHelperInit() {
  defineLinearUnits();
  defineRotationalUnits();
  defineForceUnits();
  defineTorqueUnits();
  defineTimeUnits();
  defineFrequencyUnits();
  defineTorqueRampUnits();
}

// Stores one entry at the index given by the unit's value. A second definition for the same value
// replaces the first without notice, so a copied line with an unchanged number loses a unit.
void UnitHelperInit::defineUnit(Unit unit, const UnitHelper::ConversionData& data) {
  // The cast to unsigned lets one comparison cover both ends: a value of -1 becomes 4294967295 and
  // is refused like one that is too large. A refused unit is dropped without a report, so
  // UNIT_TABLE_SIZE has to be greater than 187, the highest value defined below.
  if (static_cast<std::uint32_t>(unit) < UNIT_TABLE_SIZE) {
    UnitHelper::s_convData[unit] = data;
  }
}

// Covers the units marked UNIT_OBJ_LINEAR, whose factors lead to metres and seconds. A further
// linear value type needs its call added here, since the constructor calls only this collector.
void UnitHelperInit::defineLinearUnits() {
  defineLinearPositionUnits();
  defineLinearVelocityUnits();
  defineLinearAccelerationUnits();
  defineLinearJerkUnits();
}

// Counterpart for the units marked UNIT_OBJ_ROTATIONAL. Position, velocity, acceleration and jerk
// exist in both families under different unit values, so the object kind is needed along with the
// value type to tell which units convert into each other.
void UnitHelperInit::defineRotationalUnits() {
  defineRotationalPositionUnits();
  defineRotationalVelocityUnits();
  defineRotationalAccelerationUnits();
  defineRotationalJerkUnits();
}

// The base is the metre, value 1 with factor 1.0. The imperial lengths all derive from the inch of
// 0.0254 m.
void UnitHelperInit::defineLinearPositionUnits() {
  defineUnit(static_cast<Unit>(0), {1000.0, "kilometer", "km", "km", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(1), {1.0, "meter", "m", "m", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(2), {0.01, "centimeter", "cm", "cm", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(3), {0.001, "millimeter", "mm", "mm", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(4), {1e-06, "micrometer", "um", "um", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  // 1760 yards of 0.9144 m. The trailing digits belong to the stored double; shortening the
  // literal to 1609.344 would select a neighbouring double and change converted values in their
  // last bits.
  defineUnit(static_cast<Unit>(10), {1609.3439999999998, "mile", "mi", "mi", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(11), {0.9143999999999999, "yard", "yd", "yd", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  // Twelve inches, 12 * 0.0254. The same literal returns in the feet based velocity, acceleration
  // and jerk, so that all of them agree to the last bit.
  defineUnit(static_cast<Unit>(12), {0.30479999999999996, "feet", "ft", "ft", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(13), {0.0254, "inch", "in", "in", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  // A thousandth of an inch has two entries, this one and the next, with equal factor and name.
  // Only the unit value and the short texts tell them apart, so neither the factor nor the name
  // can serve as a key.
  defineUnit(static_cast<Unit>(14), {2.54e-05, "thousandth of an inch", "thou", "thou", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(15), {2.54e-05, "thousandth of an inch", "mil", "mil", UNIT_OBJ_LINEAR, UnitValueType::POSITION});
}

// Factors are the length factor divided by the seconds in the time unit: 60 for a minute, 3600 for
// an hour. The last text of an entry writes "-per-" where the symbol has a slash.
void UnitHelperInit::defineLinearVelocityUnits() {
  defineUnit(static_cast<Unit>(41), {1.0, "meter per second", "m/s", "m-per-s", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(42), {0.016666666666666666, "meter per minute", "m/min", "m-per-min", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(43), {0.001, "millimeter per second", "mm/s", "mm-per-s", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(44), {1.6666666666666667e-05, "millimeter per minute", "mm/min", "mm-per-min", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  // 1000 m / 3600 s, so 36 km/h give 36 * 0.2777... = 10 m/s.
  defineUnit(static_cast<Unit>(45), {0.2777777777777778, "kilometer per hour", "km/h", "km-per-h", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(51), {0.0254, "inch per second", "in/s", "in-per-s", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(52), {0.00042333333333333334, "inch per minute", "in/min", "in-per-min", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(53), {0.30479999999999996, "feet per second", "ft/s", "ft-per-s", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(54), {0.0050799999999999994, "feet per minute", "ft/min", "ft-per-min", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
  // 1609.344 m / 3600 s. Symbol and last text are equal here because the symbol has no slash to
  // replace.
  defineUnit(static_cast<Unit>(55), {0.44703999999999994, "miles per hour", "mph", "mph", UNIT_OBJ_LINEAR, UnitValueType::VELOCITY});
}

// The time unit enters squared, so a value per minute squared is divided by 60 * 60 = 3600, not by
// 60.
void UnitHelperInit::defineLinearAccelerationUnits() {
  defineUnit(static_cast<Unit>(78), {1.0, "meter per second squared", "m/s^2", "m-per-s^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(79), {0.0002777777777777778, "meter per minute squared", "m/min^2", "m-per-min^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(80), {0.01, "centimeter per second squared", "cm/s^2", "cm-per-s^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(81), {0.001, "millimeter per second squared", "mm/s^2", "mm-per-s^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(82), {2.7777777777777776e-07, "millimeter per minute squared", "mm/min^2", "mm-per-min^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  // Metres per second squared in one standard gravity; 2 g therefore count as 19.6133 m/s^2.
  defineUnit(static_cast<Unit>(83), {9.80665, "standard gravity", "g", "g", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(89), {0.0254, "inch per second squared", "in/s^2", "in-per-s^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(90), {0.30479999999999996, "feet per second squared", "ft/s^2", "ft-per-s^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
  // 0.0254 / 3600 = 7.0555...e-06.
  defineUnit(static_cast<Unit>(91), {7.055555555555555e-06, "inch per minute squared", "in/min^2", "in-per-min^2", UNIT_OBJ_LINEAR, UnitValueType::ACCELERATION});
}

// The time unit enters cubed: per minute cubed means a division by 60 * 60 * 60 = 216000, which
// turns 1.0 into 4.6296...e-06.
void UnitHelperInit::defineLinearJerkUnits() {
  defineUnit(static_cast<Unit>(113), {1.0, "meter per second qubed", "m/s^3", "m-per-s^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(114), {4.6296296296296296e-06, "meter per minute qubed", "m/min^3", "m-per-min^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(115), {0.001, "millimeter per second qubed", "mm/s^3", "mm-per-s^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(116), {4.6296296296296295e-09, "millimeter per minute qubed", "mm/min^3", "mm-per-min^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  // The gravity is already an acceleration, so one division by a second makes it a jerk and the
  // factor stays 9.80665.
  defineUnit(static_cast<Unit>(117), {9.80665, "standard gravity per second", "g/s", "g-per-s", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(123), {0.0254, "inch per second qubed", "in/s^3", "in-per-s^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(124), {0.30479999999999996, "feet per second qubed", "ft/s^3", "ft-per-s^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
  // 0.0254 / 216000 = 1.1759...e-07.
  defineUnit(static_cast<Unit>(125), {1.1759259259259259e-07, "inch per minute qubed", "in/min^3", "in-per-min^3", UNIT_OBJ_LINEAR, UnitValueType::JERK});
}

// With the degree as base, it is the radian that carries the irrational factor, 180 / pi. Values
// in degrees pass with factor 1.0 and without rounding.
void UnitHelperInit::defineRotationalPositionUnits() {
  defineUnit(static_cast<Unit>(21), {57.29577951308232, "radians", "rad", "rad", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(22), {0.057295779513082325, "milliradians", "mrad", "mrad", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(23), {1.0, "degree", "deg", "deg", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(24), {0.001, "millidegree", "mdeg", "mdeg", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  // A full circle has 400 gradians, hence 360 / 400 = 0.9 degrees.
  defineUnit(static_cast<Unit>(25), {0.9, "gradians", "grad", "grad", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(26), {0.0009, "milligradians", "mgrad", "mgrad", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  // The symbols of arcminute and arcsecond are quote characters, so the last text spells them out
  // as arcmin and arcsec. The velocity, acceleration and jerk entries follow the same pattern.
  defineUnit(static_cast<Unit>(27), {0.016666666666666666, "arcminute", "'", "arcmin", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(28), {0.0002777777777777778, "arcsecond", "\"", "arcsec", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  // Turn and revolution are both 360 degrees and differ in value and texts only. The derived units
  // further down exist for the revolution alone.
  defineUnit(static_cast<Unit>(34), {360.0, "turn", "tr", "tr", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
  defineUnit(static_cast<Unit>(35), {360.0, "revolution", "rev", "rev", UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION});
}

// The base is degrees per second. Different units can share a factor: degree per minute and
// arcminute per second are both 1 / 60, so a unit cannot be found again from its factor.
void UnitHelperInit::defineRotationalVelocityUnits() {
  defineUnit(static_cast<Unit>(61), {57.29577951308232, "radians per second", "rad/s", "rad-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(62), {0.954929658551372, "radians per minute", "rad/min", "rad-per-min", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(63), {1.0, "degree per second", "deg/s", "deg-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(64), {0.016666666666666666, "degree per minute", "deg/min", "deg-per-min", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(65), {0.9, "gradians per second", "grad/s", "grad-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(66), {0.015000000000000001, "gradians per minute", "grad/min", "grad-per-min", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(67), {0.016666666666666666, "arcminute per second", "'/s", "arcmin-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(68), {0.0002777777777777778, "arcminute per minute", "'/min", "arcmin-per-min", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(69), {0.0002777777777777778, "arcsecond per second", "\"/s", "arcsec-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  // Divided by 3600 for the arcsecond and by 60 for the minute: 1 / 216000.
  defineUnit(static_cast<Unit>(70), {4.6296296296296296e-06, "arcsecond per minute", "\"/min", "arcsec-per-min", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  defineUnit(static_cast<Unit>(71), {360.0, "revolutions per second", "rev/s", "rev-per-s", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
  // 360 degrees / 60 s = 6, so 1500 rpm count as 9000 degrees per second.
  defineUnit(static_cast<Unit>(72), {6.0, "revolutions per minute", "rpm", "rpm", UNIT_OBJ_ROTATIONAL, UnitValueType::VELOCITY});
}

// Per minute squared again divides the angle factor by 3600; for the radian this is 57.2957... /
// 3600 = 0.0159...
void UnitHelperInit::defineRotationalAccelerationUnits() {
  defineUnit(static_cast<Unit>(96), {57.29577951308232, "radians per second squared", "rad/s^2", "rad-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(97), {0.015915494309189534, "radians per minute squared", "rad/min^2", "rad-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(98), {1.0, "degree per second squared", "deg/s^2", "deg-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(99), {0.0002777777777777778, "degree per minute squared", "deg/min^2", "deg-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(100), {0.9, "gradians per second squared", "grad/s^2", "grad-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(101), {0.00025, "gradians per minute squared", "grad/min^2", "grad-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(102), {0.016666666666666666, "arcminute per second squared", "'/s^2", "arcmin-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(103), {4.6296296296296296e-06, "arcminute per minute squared", "'/min^2", "arcmin-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(104), {0.0002777777777777778, "arcsecond per second squared", "\"/s^2", "arcsec-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  // 1 / 3600 for the angle and 1 / 3600 for the squared minute give 7.716...e-08.
  defineUnit(static_cast<Unit>(105), {7.71604938271605e-08, "arcsecond per minute squared", "\"/min^2", "arcsec-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  defineUnit(static_cast<Unit>(106), {360.0, "revolutions per second squared", "rev/s^2", "rev-per-s^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
  // 360 / 3600 = 0.1.
  defineUnit(static_cast<Unit>(107), {0.1, "revolutions per minute squared", "rev/min^2", "rev-per-min^2", UNIT_OBJ_ROTATIONAL, UnitValueType::ACCELERATION});
}

// Per minute cubed divides the angle factor by 216000, for example 0.9 / 216000 = 4.1666...e-06
// for the gradian.
void UnitHelperInit::defineRotationalJerkUnits() {
  defineUnit(static_cast<Unit>(130), {57.29577951308232, "radians per second qubed", "rad/s^3", "rad-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(131), {0.00026525823848649226, "radians per minute qubed", "rad/min^3", "rad-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(132), {1.0, "degree per second qubed", "deg/s^3", "deg-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(133), {4.6296296296296296e-06, "degree per minute qubed", "deg/min^3", "deg-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(134), {0.9, "gradians per second qubed", "grad/s^3", "grad-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(135), {4.166666666666667e-06, "gradians per minute qubed", "grad/min^3", "grad-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(136), {0.016666666666666666, "arcminute per second qubed", "'/s^3", "arcmin-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(137), {7.71604938271605e-08, "arcminute per minute qubed", "'/min^3", "arcmin-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(138), {0.0002777777777777778, "arcsecond per second qubed", "\"/s^3", "arcsec-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  // The smallest factor of the table: 1 / (3600 * 216000).
  defineUnit(static_cast<Unit>(139), {1.286008230452675e-09, "arcsecond per minute qubed", "\"/min^3", "arcsec-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(140), {360.0, "revolutions per second qubed", "rev/s^3", "rev-per-s^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
  defineUnit(static_cast<Unit>(141), {0.0016666666666666668, "revolutions per minute qubed", "rev/min^3", "rev-per-min^3", UNIT_OBJ_ROTATIONAL, UnitValueType::JERK});
}

// The base is the newton. Force, torque, time, frequency and torque ramp carry UNIT_OBJ_ANY, as
// they belong to neither the linear nor the rotational family.
void UnitHelperInit::defineForceUnits() {
  defineUnit(static_cast<Unit>(147), {1.0, "Newton", "N", "N", UNIT_OBJ_ANY, UnitValueType::FORCE});
  defineUnit(static_cast<Unit>(148), {0.001, "millinewtons", "mN", "mN", UNIT_OBJ_ANY, UnitValueType::FORCE});
  defineUnit(static_cast<Unit>(149), {1000.0, "kilonewtons", "kN", "kN", UNIT_OBJ_ANY, UnitValueType::FORCE});
  // Differs from the millinewton's symbol only in the case of the first letter, while the factors
  // are 10^9 apart. A text comparison that ignores case would confuse the two.
  defineUnit(static_cast<Unit>(150), {1000000.0, "meganewtons", "MN", "MN", UNIT_OBJ_ANY, UnitValueType::FORCE});
  defineUnit(static_cast<Unit>(156), {1e-05, "dyne", "dyn", "dyn", UNIT_OBJ_ANY, UnitValueType::FORCE});
  // The pound of 0.45359237 kg times the standard gravity 9.80665.
  defineUnit(static_cast<Unit>(157), {4.4482216152605, "pound-force", "lbf", "lbf", UNIT_OBJ_ANY, UnitValueType::FORCE});
  // The same pound times one foot per second squared: 0.45359237 * 0.3048.
  defineUnit(static_cast<Unit>(158), {0.138254954376, "poundal", "pdl", "pdl", UNIT_OBJ_ANY, UnitValueType::FORCE});
}

// The base is the newton-meter. The values 166 to 168 between these entries belong to the torque
// ramps, so they are not free for a further torque.
void UnitHelperInit::defineTorqueUnits() {
  defineUnit(static_cast<Unit>(164), {1.0, "newton-meter", "Nm", "Nm", UNIT_OBJ_ANY, UnitValueType::TORQUE});
  defineUnit(static_cast<Unit>(165), {1000.0, "kilo-newton-meter", "kNm", "kNm", UNIT_OBJ_ANY, UnitValueType::TORQUE});
  // Pound-force times foot, 4.4482... * 0.3048; the inch version below is a twelfth of it. The
  // product sign stays in the last text, only slashes are replaced.
  defineUnit(static_cast<Unit>(170), {1.3558179483314001, "pound-foot", "lbf*ft", "lbf*ft", UNIT_OBJ_ANY, UnitValueType::TORQUE});
  defineUnit(static_cast<Unit>(171), {0.11298482902761668, "pound-inch", "lbf*in", "lbf*in", UNIT_OBJ_ANY, UnitValueType::TORQUE});
}

// The base is the second, so 1.5 h count as 1.5 * 3600.0 = 5400 s.
void UnitHelperInit::defineTimeUnits() {
  defineUnit(static_cast<Unit>(177), {3600.0, "hour", "h", "h", UNIT_OBJ_ANY, UnitValueType::TIME});
  defineUnit(static_cast<Unit>(178), {60.0, "minute", "min", "min", UNIT_OBJ_ANY, UnitValueType::TIME});
  defineUnit(static_cast<Unit>(179), {1.0, "second", "s", "s", UNIT_OBJ_ANY, UnitValueType::TIME});
  defineUnit(static_cast<Unit>(180), {0.001, "millisecond", "ms", "ms", UNIT_OBJ_ANY, UnitValueType::TIME});
  defineUnit(static_cast<Unit>(181), {1e-06, "microsecond", "us", "us", UNIT_OBJ_ANY, UnitValueType::TIME});
}

void UnitHelperInit::defineFrequencyUnits() {
  defineUnit(static_cast<Unit>(187), {1.0, "hertz", "Hz", "Hz", UNIT_OBJ_ANY, UnitValueType::FREQUENCY});
}

// Torque change per time with newton-meter per second as base; minute and hour divide by 60 and
// 3600. The values lie inside the torque range, so the value type has to be read from the entry
// and not concluded from the number.
void UnitHelperInit::defineTorqueRampUnits() {
  defineUnit(static_cast<Unit>(166), {1.0, "newton-meter per second", "Nm/s", "Nm-per-s", UNIT_OBJ_ANY, UnitValueType::TORQUE_RAMP});
  defineUnit(static_cast<Unit>(167), {0.016666666666666666, "newton-meter per minute", "Nm/min", "Nm-per-min", UNIT_OBJ_ANY, UnitValueType::TORQUE_RAMP});
  defineUnit(static_cast<Unit>(168), {0.0002777777777777778, "newton-meter per hour", "Nm/h", "Nm-per-h", UNIT_OBJ_ANY, UnitValueType::TORQUE_RAMP});
}
}  // namespace motion::core
