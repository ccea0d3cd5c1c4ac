// libzmq is not built with ThreadSanitizer: its hand-over of descriptors and
// messages between the application's threads and its I/O thread looks like
// races to it. Only reports that arise inside libzmq are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n";
}
