/*
 * Makes and deletes the objects behind the interfaces; what a create method returns belongs to the
 * caller until the matching delete method gets it.
 */
#include "motion/flexprofile/factory.h"

#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/segment.h"
#include "object_makers.h"

namespace motion::flexprofile {

IEls* Factory::createEls() { return new Els(); }

void Factory::deleteEls(IEls* els) { delete els; }

IProfile* Factory::createProfile() { return new Profile(); }

void Factory::deleteProfile(IProfile* profile) { delete profile; }

IGear* Factory::createGear() { return new Gear(); }

void Factory::deleteGear(IGear* gear) { delete gear; }

ILaw* Factory::createLaw(FML_SegmentLawType type) {
  // A law type lies in the high byte of 16 bits, so 0x4601 and 0x14600 are refused while 0x4600
  // goes on to the switch.
  if ((type & 0xFFu) != 0 || type > 0xFFFFu) {
    return nullptr;
  }
  switch (type) {
    case 0x4600:
      return new LawPoly4Type2();
    case 0x4700:
      return new LawPoly8Type2();
    case 0x3100:
    case 0x3200:
    case 0x3300:
    case 0x3600:
    case 0x7100:
    case 0x7200:
    case 0xA000:
    case 0xA100:
    case 0xA200:
      return nullptr;
    default:
      return createSegmentLaw(type, nullptr);
  }
}

void Factory::deleteLaw(ILaw* law) { delete law; }

}  // namespace motion::flexprofile
