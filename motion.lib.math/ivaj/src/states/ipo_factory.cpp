// Interpolator factory and registration of the library's creatable objects.

#include "motion/core/ipo/ipo_factory.h"

#include <memory>
#include <new>

#include "motion/core/diag_collector.h"
#include "motion/core/ipo/chasing_ipo_alpha.h"
#include "motion/core/ipo/chasing_one_step.h"
#include "motion/core/ipo/chasing_pos_two_step.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/ipo/ipo_va.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/traj_svaj_7ph.h"
#include "motion/core/math/math_basic.h"
#include "motion/core/math/trace_sink.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/spline/polynomial.h"
#include "motion/core/unit_helper.h"

namespace motion::core::ipo {

// Hands out interpolators by kind number and registers a fixed set of library objects at an object
// factory. IpoFactoryT carries a pointer to the C function getIpo(), and it is itself one of the
// objects that registerAllObj() offers, so whoever obtains it from the object factory can reach
// the interpolators through it. Creation uses non-throwing new throughout the switch and the
// factory, so a lack of memory shows up as a null pointer and must be tested by the caller.
IpoFactoryT::IpoFactoryT() noexcept : m_getIpo(&::getIpo) {}

IAmCreatable* IpoFactoryT::createNew() const { return new (std::nothrow) IpoFactoryT(); }

const char* IpoFactoryT::getID() const { return "motion::core::ipo::IpoFactoryT"; }

}  // namespace motion::core::ipo

// Returns a new object that the caller has to own. Null has two causes that cannot be told apart
// here: an unknown kind and a failed allocation.
extern "C" motion::core::ipo::IIpo* getIpo(std::int32_t kind) {
  using namespace motion::core::ipo;
  switch (kind) {
    case IPO_KIND_VA: return new (std::nothrow) IpoVA();
    case IPO_KIND_VAJ: return new (std::nothrow) IpoVAJ();
    case IPO_KIND_STOP: return new (std::nothrow) IpoStop();
    case IPO_KIND_IVAJ: return new (std::nothrow) IpoIVAJ();
    case IPO_KIND_CHASING_ALPHA: return new (std::nothrow) ChasingIpoAlpha();
    case IPO_KIND_AJ: return new (std::nothrow) IpoAJ();
    case IPO_KIND_CHASING_VEL_1STEP: return new (std::nothrow) ChasingVel1StepIpo();
    case IPO_KIND_CHASING_POS_2STEP: return new (std::nothrow) ChasingPos2StepIpo();
    case IPO_KIND_CHASING_ONE_STEP: return new (std::nothrow) ChasingIpoOneStep();
    default: return nullptr;
  }
}

namespace motion::math {

core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  using core::IAmCreatable;
  if (factory == nullptr) return core::result::OBJ_FACTORY_E_FAILED;
  // Must match the list below: with a larger count the surplus holders stay null and the loop ends
  // with OBJ_FACTORY_E_CREATE_FAILED, while a smaller one does not compile.
  constexpr std::size_t kCount = 10;
  std::unique_ptr<IAmCreatable> objects[kCount] = {
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::PositionT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::ipo::IpoFactoryT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::safe_zones::IntersectionAABoxT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::ipo::Segm2Der3Ph()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::ipo::TrajSVAJ7Ph()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::spline::PolynomialD5()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::UnitHelperT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::modulo::ModuloT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::modulo::Linearize()),
      std::unique_ptr<IAmCreatable>(createDiagCollectorObject()),
  };
  core::MotionResult result = core::result::OBJ_FACTORY_OK;
  for (auto& obj : objects) {
    // A missing object ends the run at once, yet objects earlier in the list have already been
    // offered to the factory and are not withdrawn.
    if (!obj) return core::result::OBJ_FACTORY_E_CREATE_FAILED;
    // Fetched before registering, because the factory may take the object out of its holder and
    // the trace below still needs the name.
    const char* id = obj->getID();
    const core::MotionResult r = factory->registerObj(obj, core::ObjFactoryType::HELPER);
    // The top bit marks a failure. An object that is already registered is tolerated, so the
    // registration can be repeated. Other failures are traced and the loop goes on, which makes
    // the last failure the one returned.
    if ((r & 0x80000000u) != 0 && r != core::result::OBJ_FACTORY_E_ALREADY_REGISTERED) {
      MATH_TRACE_MSG("Could not register object %s (%s) at object factory!", "IAmCreatable", id);
      result = r;
    }
    // An object the factory did not take is deleted with its holder.
  }
  return result;
}

}  // namespace motion::math
