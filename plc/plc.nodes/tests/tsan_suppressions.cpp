// Linked into the tests of a ThreadSanitizer build only. libzmq, under the
// data layer, is not built with ThreadSanitizer: its hand-over of messages
// to its I/O thread looks like races to it. Only reports that arise inside
// libzmq (and its libpgm and libsodium) are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libpgm-5.3.so.0\n"
         "race:libpgm-5.3.so.0\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n";
}
