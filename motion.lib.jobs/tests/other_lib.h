#pragma once
// A second, separately built shared library of the tests that computes the
// same data ids on its own.

#include <cstdint>

extern "C" std::uint64_t otherLibIpoKinVelId();
extern "C" std::uint64_t otherLibGeometryReadId();
