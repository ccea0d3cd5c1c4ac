// nodebus_compliance: checks the node tree of a running data layer against
// the compliance rules, lists the rules, or compares two folders of
// compiled schemas.

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CmdLine.h"
#include "comm/datalayer/compliance_checker.h"
#include "comm/datalayer/datalayer_system.h"

using comm::datalayer::ComplianceChecker;

namespace {

constexpr const char* kVersion = "2.6.4";

// Changed only by the report callback, from the checker's thread.
uint32_t g_numErrors = 0;
uint32_t g_numWarnings = 0;

}  // namespace

void showUsage() {
  std::cout << "\n"
            << "Usage: nodebus_compliance <options>\n"
            << " -rules: prints rules\n"
            << " -connection: connection string to target\n"
            << " -path: node of datalayer to be checked (default: all datalayer nodes will be checked)\n"
            << " -ignore: ignore rules with format <ruleID1>:[<path1>,<path2>];<ruleID2>:[<path1>,<path3>]\n"
            << " -verbose: verbose mode\n"
            << " -iscompatible <referencepath> <newpath>: compares 2 directories containing BFBS files for\n"
            << std::string(42, ' ') << "compatible changes. Folder will be searched recursively.\n";
}

ComplianceChecker::LogCallback logCallback() {
  return [](ComplianceChecker::Target target, const std::string& address, const std::string& text) {
    if (target != ComplianceChecker::Message && target != ComplianceChecker::Warning &&
        target != ComplianceChecker::Error) {
      return;
    }
    std::cout << address << " " << text << std::endl;
    if (target == ComplianceChecker::Warning) ++g_numWarnings;
    if (target == ComplianceChecker::Error) ++g_numErrors;
  };
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  std::regex pattern;
  try {
    pattern = std::regex(separator, std::regex::ECMAScript);
  } catch (const std::exception&) {
    pieces.push_back(text);
    return pieces;
  }
  size_t pos = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    if (it->length(0) == 0) continue;
    pieces.push_back(text.substr(pos, static_cast<size_t>(it->position(0)) - pos));
    pos = static_cast<size_t>(it->position(0) + it->length(0));
  }
  // The empty text after a last match is no piece; a text without any
  // match is one piece, even when empty.
  if (pos < text.size() || pieces.empty()) pieces.push_back(text.substr(pos));
  return pieces;
}

std::map<uint32_t, std::set<std::string>> getIgnore(const std::string& text) {
  std::map<uint32_t, std::set<std::string>> list;
  for (const std::string& piece : split(text, ";")) {
    const std::vector<std::string> parts = split(piece, ":");
    const auto id = static_cast<uint32_t>(std::strtol(parts[0].c_str(), nullptr, 10));
    if (id == 0) continue;
    std::set<std::string> patterns;
    if (parts.size() > 1) {
      for (const std::string& pattern : split(parts[1], ",")) patterns.insert(pattern);
    }
    list[id] = std::move(patterns);
  }
  return list;
}

// At most size bytes of the wide text's byte form, terminated within them;
// a text that does not convert gives the empty text.
char* mywcstombs(char* buffer, const wchar_t* wideText, size_t size) {
  if (size == 0) return buffer;
  const size_t written = std::wcstombs(buffer, wideText, size);
  if (written == static_cast<size_t>(-1)) {
    buffer[0] = '\0';
  } else if (written >= size) {
    buffer[size - 1] = '\0';
  }
  return buffer;
}


#ifndef NODEBUS_COMPLIANCE_NO_MAIN
namespace {

// An option's value as bytes: a buffer of one byte more than its characters,
// or as long as its byte form needs where that is longer.
std::string optionValue(const CCmdLine& cmdLine, const wchar_t* name, int32_t index) {
  const std::wstring wide = cmdLine.GetSafeArgument(name, index, L"");
  size_t size = wide.size() + 1;
  const size_t needed = std::wcstombs(nullptr, wide.c_str(), 0);
  if (needed != static_cast<size_t>(-1) && needed + 1 > size) size = needed + 1;
  std::vector<char> buffer(size, '\0');
  return mywcstombs(buffer.data(), wide.c_str(), size);
}

}  // namespace

int main(int argc, char** argv) {
  CCmdLine cmdLine;
  try {
    cmdLine.SplitLine(argc, argv);
  } catch (const std::exception& refused) {
    std::cerr << "error: " << refused.what() << "\n";
    return 1;
  }
  auto system = std::make_unique<comm::datalayer::DatalayerSystem>("");
  ComplianceChecker* checker = system->complianceChecker();
  std::cout << "Compliance checker " << kVersion << " - " << checker->getRulesCount() << " rules installed";

  const std::string connection = optionValue(cmdLine, L"-connection", 0);
  const std::string path = optionValue(cmdLine, L"-path", 0);
  const std::string ignore = optionValue(cmdLine, L"-ignore", 0);
  const std::string referenceDir = optionValue(cmdLine, L"-iscompatible", 0);
  const std::string newDir = optionValue(cmdLine, L"-iscompatible", 1);
  const bool verbose = cmdLine.GetArgumentCount(L"-verbose") > 0;

  checker->setLogCallback(logCallback());
  checker->setVerbose(verbose);
  if (cmdLine.HasSwitch(L"-rules")) checker->printRules(true);

  int status = 0;
  if (cmdLine.HasSwitch(L"-iscompatible")) {
    checker->checkCompatible(referenceDir, newDir);
    // The exit status holds eight bits: more errors than that still fail.
    status = static_cast<int>(g_numErrors > 255 ? 255 : g_numErrors);
  } else if (cmdLine.HasSwitch(L"-?") || cmdLine.HasSwitch(L"--help") || cmdLine.HasSwitch(L"-h") ||
             connection.empty()) {
    showUsage();
    status = 0;
  } else {
    const auto list = getIgnore(ignore);
    system->start(false);
    checker->setIgnoreList(list);
    checker->check(connection, path);
    std::cout << "\nPaths checked: " << checker->getPathCount() << " Errors: " << g_numErrors
              << " Warnings: " << g_numWarnings << std::flush;
    system->stop(false);
    status = static_cast<int>(g_numErrors > 255 ? 255 : g_numErrors);
  }
  system.reset();
  return status;
}
#endif
