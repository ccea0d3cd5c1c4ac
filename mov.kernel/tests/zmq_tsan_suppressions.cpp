// Read by ThreadSanitizer only. libzmq (under the real data layer of a test)
// is not built with it: its hand-over of sockets and messages to its I/O
// thread looks like races. Only reports inside libzmq are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n";
}
