#pragma once
// Interpolator factory of the mathematics library and the registration of
// its creatable objects in the object factory.

#include <cstdint>

#include "motion/core/ipo/i_ipo.h"
#include "motion/core/obj_factory.h"

namespace motion::core::ipo {

// Interpolator kinds of getIpo.
enum IpoKind : std::int32_t {
  IPO_KIND_VA = 0,
  IPO_KIND_VAJ = 1,
  IPO_KIND_STOP = 2,
  IPO_KIND_IVAJ = 3,
  IPO_KIND_CHASING_ALPHA = 4,
  IPO_KIND_AJ = 5,
  IPO_KIND_CHASING_VEL_1STEP = 6,
  IPO_KIND_CHASING_POS_2STEP = 7,
  IPO_KIND_CHASING_ONE_STEP = 8,
};

// Carries getIpo to libraries that reach this one only through the object
// factory.
class IpoFactoryT : public IAmCreatable {
public:
  using GetIpoFct = IIpo* (*)(std::int32_t);
  IpoFactoryT() noexcept;
  ~IpoFactoryT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  GetIpoFct m_getIpo;
};

}  // namespace motion::core::ipo

extern "C" {
// New interpolator of the kind in its initial state, owned by the caller;
// null for an unknown kind or when allocation fails.
motion::core::ipo::IIpo* getIpo(std::int32_t kind);
}

namespace motion::math {

class ObjRegister {
public:
  // Registers the library's creatable objects (category HELPER); an
  // identifier already present is no failure. Returns 0x00150000 or the
  // last failure seen.
  static core::MotionResult registerAllObj(core::IObjFactory* factory);
};

}  // namespace motion::math
