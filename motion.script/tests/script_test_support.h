/*
 * Turns plain values into the variants the script tests send, and turns answers back into
 * something they can compare. Request tables are built in a FlatBufferBuilder, finished by the
 * caller and then wrapped by finish, while plain texts and name lists go into a variant directly.
 * Answers take the opposite path: the type is checked first, then the buffer is verified, and only
 * then are fields read. A folder guard also moves the whole process to another working folder for
 * its lifetime.
 */
#pragma once
// Request tables as the script manager builds them, and readers of the
// answers.

#include <flatbuffers/flatbuffers.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "script_requests_generated.h"

namespace scripttest {

// The library reads the diagnosis registration schema, when the data layer
// serves none, four folders above the working folder. This places the
// built schema there below a test's own folder and works from a folder
// four levels below it until destroyed.
class RegistrationSchemaFolder {
 public:
  // Changing the working folder is the last step on purpose: if creating or copying throws, the
  // destructor does not run, and the process is still in its old folder.
  RegistrationSchemaFolder(const std::filesystem::path& root, const std::filesystem::path& schemaFolder)
      : m_previous(std::filesystem::current_path()) {
    const auto target =
        root / "dependencies" / "bundle" / "common.log.diagnosis" / "public" / "bfbs" / "common" / "log" / "diagnosis";
    std::filesystem::create_directories(target);
    std::filesystem::copy_file(schemaFolder / "registration_file.bfbs", target / "registration_file.bfbs",
                               std::filesystem::copy_options::overwrite_existing);
    // Four levels up from root/w1/w2/w3/w4 is root itself, where the dependencies folder was just
    // created.
    const auto work = root / "w1" / "w2" / "w3" / "w4";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
  }
  ~RegistrationSchemaFolder() {
    // The overload with an error code does not throw on a file system error, which would end the
    // program when it left a destructor.
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
  }
  RegistrationSchemaFolder(const RegistrationSchemaFolder&) = delete;
  RegistrationSchemaFolder& operator=(const RegistrationSchemaFolder&) = delete;

 private:
  std::filesystem::path m_previous;
};

namespace fb = script::manager::fbtypes;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

inline Variant finish(flatbuffers::FlatBufferBuilder& builder) {
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

// The offset is valid only in the builder it was made with, and must be created before the table
// that will hold it is started.
inline flatbuffers::Offset<fb::Cmd_Base> base(flatbuffers::FlatBufferBuilder& b, const std::string& obj,
                                              const std::string& src = "main.script", std::int64_t line = 7) {
  return fb::CreateCmd_BaseDirect(b, obj.c_str(), src.c_str(), line);
}

inline Variant cmdBase(const std::string& obj, const std::string& src = "main.script", std::int64_t line = 7) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(base(b, obj, src, line));
  return finish(b);
}

inline Variant text(const std::string& value) {
  Variant v;
  v.setValue(value);
  return v;
}

inline Variant names(const std::vector<std::string>& values) {
  Variant v;
  v.setValue(values);
  return v;
}

struct ErrorView {
  std::uint32_t main = 0;
  std::uint32_t detailed = 0;
  std::string description;
  std::vector<std::string> positions;
};

// The error table of an answer; nullopt when the answer is none.
inline std::optional<ErrorView> readError(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS) return std::nullopt;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  // A null identifier skips the check for a file identifier. The two null checks after it are
  // needed because a verified table may still lack optional fields.
  if (!verifier.VerifyBuffer<fb::Cmd_Error>(nullptr)) return std::nullopt;
  const auto* e = flatbuffers::GetRoot<fb::Cmd_Error>(v.getData());
  if (e->dynamicDescription() == nullptr || e->sourcePositions() == nullptr) return std::nullopt;
  ErrorView view;
  view.main = e->mainDiagnosisCode();
  view.detailed = e->detailedDiagnosisCode();
  view.description = e->dynamicDescription()->str();
  for (const auto* p : *e->sourcePositions()) view.positions.push_back(p->str());
  return view;
}

// The result points into the data of v and is no copy, so v must outlive it; do not pass a
// temporary.
template <class T>
const T* readTable(const Variant& v) {
  if (v.getType() != VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(v.getData());
}

}  // namespace scripttest
