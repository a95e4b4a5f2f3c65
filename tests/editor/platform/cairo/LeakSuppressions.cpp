// Fontconfig keeps the patterns cairo asks it to match in caches it never frees; the leak checker of
// the sanitizer builds would report them at exit. This hook is read only by that checker.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
