#pragma once

#include <cstdint>
#include <cstring>

#include "motion/core/dia/i_dia.h"

namespace motion::core::cmd {

// A command source record that owns its name. Callers' names are borrowed
// (a request's address text may be freed once the request has been taken),
// while a command reads its source long after, so the name is copied,
// bounded like the diagnosis record's name (longer names are cut).
class CmdSourceCopy {
 public:
  CmdSourceCopy() = default;
  CmdSourceCopy(dia::CmdSourceType type, std::uint32_t number, const char* name) {
    assign(dia::CmdSourceInfo{type, number, name});
  }
  CmdSourceCopy(const dia::CmdSourceInfo& source) { assign(source); }  // NOLINT: converts like the record
  CmdSourceCopy(const CmdSourceCopy& other) { assign(other.m_view); }
  CmdSourceCopy& operator=(const dia::CmdSourceInfo& source) {
    assign(source);
    return *this;
  }
  CmdSourceCopy& operator=(const CmdSourceCopy& other) {
    assign(other.m_view);
    return *this;
  }

  operator const dia::CmdSourceInfo&() const { return m_view; }  // NOLINT: passes where the record is taken
  const dia::CmdSourceInfo& info() const { return m_view; }

 private:
  void assign(const dia::CmdSourceInfo& source) {
    m_view.type = source.type;
    m_view.number = source.number;
    if (source.name == nullptr) {
      m_view.name = nullptr;
      m_name[0] = '\0';
      return;
    }
    // The source may be this record's own name: copy through a local buffer.
    char copy[dia::CMD_SOURCE_NAME_SIZE];
    const std::size_t n = strnlen(source.name, sizeof(copy) - 1);
    std::memcpy(copy, source.name, n);
    copy[n] = '\0';
    std::memcpy(m_name, copy, n + 1);
    m_view.name = m_name;
  }

  char m_name[dia::CMD_SOURCE_NAME_SIZE] = {};
  dia::CmdSourceInfo m_view{dia::CmdSourceType::KERNEL, 0, nullptr};
};

}  // namespace motion::core::cmd
