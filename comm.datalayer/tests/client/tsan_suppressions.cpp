// libzmq and libsodium are not built with ThreadSanitizer: the I/O thread
// fills frames (tcp, ipc, CurveZMQ decryption) and hands them over without
// instrumented synchronisation, which looks like races to it. Only reports
// inside these two libraries are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n";
}
