#pragma once
// Hands out the library's objects; the caller owns what it gets and gives it
// back to the matching delete operation.
#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/els.h"
#include "motion/flexprofile/gear.h"
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/profile.h"

namespace motion::flexprofile {

class Factory {
public:
  static IEls* createEls();
  static void deleteEls(IEls* els);
  static IProfile* createProfile();
  static void deleteProfile(IProfile* profile);
  static IGear* createGear();
  static void deleteGear(IGear* gear);
  // The law of a law type with low byte 0, or null for a type the factory
  // does not make (the interpolators 0x7100/0x7200, the reversal laws
  // 0x3100/0x3200/0x3300/0x3600 and the table laws).
  static ILaw* createLaw(FML_SegmentLawType type);
  static void deleteLaw(ILaw* law);
};

}  // namespace motion::flexprofile
