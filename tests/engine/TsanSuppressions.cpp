// Thread-sanitizer builds: the fake back end's HTTP server library is not instrumented, so its
// worker threads' own buffer copies show up as races there. Reports whose top frames lie inside
// that library are suppressed; everything in the engine and the fakes stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}
