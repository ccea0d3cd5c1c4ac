// The controller's host program (see host.h).

#include "host.h"

int main(int argc, char** argv) { return platform::host::runHost(argc, argv); }
