/*
 * Checks generated IEC 61131 text files for structural mistakes without a compiler. A first pass
 * over the file names collects the generated types; a second reads each file line by line and
 * tracks comments, VAR blocks and IF/FOR nesting. Findings are gathered as "file name: what"
 * strings rather than stopping the run, so an empty result means none of these checks failed.
 */
#include "iec_test_util.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace iec_test {

namespace {

std::string upper(std::string text) {
  for (auto& c : text) {
    // toupper is undefined for negative values other than EOF, so the char goes through unsigned
    // char first.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string trim(const std::string& text) {
  // Only spaces are cut; tabs and carriage returns stay part of the text.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string firstWord(const std::string& line) {
  const std::string t = trim(line);
  size_t end = 0;
  // Stops at the first character that is no letter, digit or underscore, so "end_if;" gives
  // "END_IF".
  while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_')) {
    ++end;
  }
  return upper(t.substr(0, end));
}

// "POINTER TO X", "REFERENCE TO X", "X" -> X
std::string baseType(std::string type) {
  type = trim(type);
  for (const std::string prefix : {"POINTER TO ", "REFERENCE TO "}) {
    if (type.rfind(prefix, 0) == 0) {
      // Recurses to peel nested prefixes: "POINTER TO REFERENCE TO INT" ends as "INT".
      return baseType(type.substr(prefix.size()));
    }
  }
  return type;
}

const std::set<std::string>& elementary() {
  static const std::set<std::string> types = {"BOOL",  "BYTE", "USINT", "INT",   "UINT",   "DINT",
                                              "UDINT", "LINT", "ULINT", "REAL",  "LREAL",  "STRING",
                                              "__UXINT", "ByteBuffer"};
  return types;
}

}  // namespace

std::vector<std::string> structuralProblems(const std::map<std::string, std::string>& files,
                                            const std::set<std::string>& externalTypes) {
  std::vector<std::string> problems;
  std::set<std::string> generated;
  // Names are collected before any text is read, so a file may use a type whose file comes later
  // in the map.
  for (const auto& [name, text] : files) {
    for (const std::string suffix : {".DUT.txt", ".POU.txt"}) {
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        generated.insert(name.substr(0, name.size() - suffix.size()));
      }
    }
  }
  auto known = [&](const std::string& type) {
    return elementary().count(type) != 0 || generated.count(type) != 0 || externalTypes.count(type) != 0 ||
           type.rfind("flatbuffers.", 0) == 0;
  };
  for (const auto& [name, text] : files) {
    // The init capture copies the name because a structured binding cannot be captured directly in
    // C++17.
    auto problem = [&, name = name](const std::string& what) { problems.push_back(name + ": " + what); };
    const bool isType = name.size() > 8 && (name.ends_with(".DUT.txt") || name.ends_with(".POU.txt"));
    std::string method;
    if (!isType) {
      const size_t dot = name.find('.');
      if (dot == std::string::npos || !name.ends_with(".txt")) {
        problem("unexpected file name");
        continue;
      }
      // The 4 is the length of ".txt": "Foo.Bar.txt" has its dot at 3 and size 11, which leaves 3
      // characters, "Bar".
      method = name.substr(dot + 1, name.size() - dot - 1 - 4);
    }
    std::istringstream in(text);
    std::string line;
    int methods = 0;
    int ifDepth = 0;
    int forDepth = 0;
    bool inVar = false;
    bool inComment = false;
    while (std::getline(in, line)) {
      const std::string t = trim(line);
      // A block comment opens only on a line holding nothing but "(*".
      if (t == "(*") {
        inComment = true;
        continue;
      }
      if (inComment) {
        if (t.ends_with("*)")) {
          inComment = false;
        }
        continue;
      }
      if (t.rfind("//", 0) == 0 || t.empty()) {
        continue;
      }
      const std::string word = firstWord(t);
      if (word == "METHOD") {
        ++methods;
        std::string rest = trim(t.substr(6));
        if (rest.rfind("PUBLIC ", 0) == 0) {
          rest = rest.substr(7);
        }
        // "METHOD PUBLIC Run : BOOL" is by now "Run : BOOL", giving the name "Run" and the result
        // type "BOOL". Without " : " the method has no result type to check.
        const size_t colon = rest.find(" : ");
        const std::string declared = colon == std::string::npos ? rest : rest.substr(0, colon);
        if (declared != method) {
          problem("METHOD line names " + declared);
        }
        if (colon != std::string::npos && !known(baseType(rest.substr(colon + 3)))) {
          problem("unknown result type " + rest.substr(colon + 3));
        }
      } else if (word == "VAR" || word == "VAR_INPUT" || word == "VAR_OUTPUT") {
        if (inVar) {
          problem("VAR block inside a VAR block");
        }
        inVar = true;
      } else if (word == "END_VAR") {
        if (!inVar) {
          problem("END_VAR without VAR");
        }
        inVar = false;
      } else if (inVar) {
        // Reached only after the VAR keywords are ruled out. "p : POINTER TO INT;" has its colon
        // at 2 and semicolon at 18, so " POINTER TO INT" goes to baseType, which yields "INT".
        const size_t colon = t.find(':');
        const size_t semi = t.find(';');
        if (colon == std::string::npos || semi == std::string::npos || semi < colon) {
          problem("malformed declaration " + t);
        } else if (!known(baseType(t.substr(colon + 1, semi - colon - 1)))) {
          problem("unknown type in " + t);
        }
      } else if (word == "IF") {
        ++ifDepth;
      } else if (word == "END_IF") {
        if (--ifDepth < 0) {
          problem("END_IF without IF");
        }
      } else if (word == "FOR") {
        ++forDepth;
      } else if (word == "END_FOR") {
        if (--forDepth < 0) {
          problem("END_FOR without FOR");
        }
      }
    }
    if (inVar) {
      problem("VAR block not closed");
    }
    if (ifDepth != 0) {
      problem("IF not closed");
    }
    if (forDepth != 0) {
      problem("FOR not closed");
    }
    if (!isType && methods != 1) {
      problem("expected one METHOD, found " + std::to_string(methods));
    }
    if (isType && methods != 0) {
      problem("METHOD in a type file");
    }
  }
  return problems;
}

}  // namespace iec_test
