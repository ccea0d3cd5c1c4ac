#pragma once
// For test and benchmark programs: the pause an object's preparation loop
// takes after every 200 steps. The loop asks the hook below; only a program
// linking this seam defines it, so a kernel without it sleeps its 1 ms.

#include <functional>

namespace motion::core {
class Obj;
}

namespace motion::core::testing {

// The preparation of `object` calls `pause` instead of sleeping; an empty
// function gives the object its own sleep back.
void setPreparationPause(const Obj& object, std::function<void()> pause);

}  // namespace motion::core::testing

// The kernel's hook: true when the program took the pause of `object` itself.
extern "C" bool mov_kernel_preparation_pause_seam(const motion::core::Obj* object)
    __attribute__((weak, visibility("default")));
