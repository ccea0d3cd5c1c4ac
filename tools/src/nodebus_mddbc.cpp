// nodebus_mddbc -in <csv> -out <mddb>: compiles a CSV table of node
// metadata into a metadata database file.

#include <clocale>
#include <exception>
#include <iostream>

#include "CmdLine.h"
#include "mddb_generator.h"

namespace {

constexpr const char* kVersion = "2.6.4";

void banner() { std::cout << "nodebus_mddbc " << kVersion << "\n"; }

void usage() {
  std::cout << "Usage: nodebus_mddbc <options> <filename>\n* '-in <infile>': set the infile\n"
               "* '-out <outfile>': set the outfile\n* '-verbose': set verbose mode\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Paths are converted under the user's character set.
  std::setlocale(LC_CTYPE, "");
  CCmdLine cmdLine;
  try {
    cmdLine.SplitLine(argc, argv);
  } catch (const std::exception& refused) {
    std::cerr << "error: " << refused.what() << "\n";
    return 1;
  }
  std::string in;
  std::string out;
  if (!wideToBytes(cmdLine.GetSafeArgument(L"-in", 0, L""), in) ||
      !wideToBytes(cmdLine.GetSafeArgument(L"-out", 0, L""), out)) {
    std::cerr << "error: a path cannot be converted in the current locale\n";
    return 1;
  }
  if (cmdLine.HasSwitch(L"-?") || cmdLine.HasSwitch(L"--help") || cmdLine.HasSwitch(L"-h") || in.empty() ||
      out.empty()) {
    banner();
    usage();
    return 0;
  }
  const bool verbose = cmdLine.HasSwitch(L"-verbose");
  if (verbose) banner();
  comm::datalayer::MddbGenerator generator;
  generator.setVerbose(verbose);
  generator.readFile(in);
  generator.saveFile(out);
  const int32_t errors = generator.getErrors();
  // The exit status holds eight bits: more errors than that still fail.
  return errors > 255 ? 255 : (errors < 0 ? 1 : errors);
}
