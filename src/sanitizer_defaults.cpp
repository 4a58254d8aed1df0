// Linked only into the sanitized build's programs that may start the browser
// engine (the executable, for option V, and the web view's tests).
//
// Chromium inside Qt WebEngine (a library of the system, not built with the
// sanitizers) deletes an object through a pointer of another size when a page
// is discarded, and keeps some of its allocations (and fontconfig's) until
// the process ends; on an X display, so does D-Bus (the platform's
// accessibility bus). Those findings are the system libraries'; the checks
// stay on for everything else. Options given in ASAN_OPTIONS / LSAN_OPTIONS
// still apply.

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
