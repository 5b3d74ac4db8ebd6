// The sanitizer runtimes ask for these at start-up; each is used only by the
// runtime the program was built with. Options in the environment come after
// them and win.

#define TRELVO_SANITIZER_OPTIONS extern "C" __attribute__((visibility("default"), used)) const char*

// A report fails the run through the exit status (66), after all reports of
// the run were printed.
TRELVO_SANITIZER_OPTIONS __tsan_default_options() {
    return "suppressions=" TRELVO_SUPPRESSIONS_DIR "/tsan.supp:second_deadlock_stack=1";
}

TRELVO_SANITIZER_OPTIONS __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }

TRELVO_SANITIZER_OPTIONS __lsan_default_options() {
    return "suppressions=" TRELVO_SUPPRESSIONS_DIR "/lsan.supp:print_suppressions=0";
}

// Undefined behaviour is reported and, unless suppressed, ends the program,
// so the test that met it fails.
TRELVO_SANITIZER_OPTIONS __ubsan_default_options() {
    return "suppressions=" TRELVO_SUPPRESSIONS_DIR "/ubsan.supp:print_stacktrace=1:halt_on_error=1";
}
