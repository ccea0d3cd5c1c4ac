#include "orvanet/dependencymanager/dependencymanager.h"

#include "dependencymanager_impl.h"

namespace orvanet::dependencymanager {

DependencyManager& Singleton() {
  // Function-local statics are created once, also under concurrent first calls.
  static detail::dependencyManagerImpl instance;
  return instance;
}

}  // namespace orvanet::dependencymanager
