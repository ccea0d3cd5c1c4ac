#pragma once

// The value ids that have a place on a profile type, as a bit mask (bit n:
// id n), made from that type's mapping table.
namespace comm::axisprofile {

template <typename Mask, typename Table>
Mask mappingIdMask(const Table& table) {
  Mask mask = 0;
  for (const auto& [id, cfg] : table) mask |= Mask{1} << id;
  return mask;
}

}  // namespace comm::axisprofile
