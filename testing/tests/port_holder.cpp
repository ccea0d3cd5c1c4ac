// Reserves the number of ports given as its argument, prints them one a
// line and "ready", and keeps them until it is stopped.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testing/free_port.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < count; ++i) std::printf("%d\n", testing_support::freeTcpPort());
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) pause();
}
