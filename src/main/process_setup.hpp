#pragma once
// What the process needs before anything else runs: standard streams that
// exist, a broken output that does not kill it, and a heap that gives large
// blocks back.

namespace trelvo::process_setup {

// Opens each of the descriptors 0-2 that is closed on /dev/null, so no file
// opened later (the daily log) becomes standard output or error by accident,
// and ignores SIGPIPE, so writing to an output whose reader is gone fails
// instead of ending the program. Blocks of 128 KiB and more are mapped on
// their own and returned when freed: the engine's surfaces change size with
// every view, and with the allocator's sliding threshold their freed blocks
// stayed in the heap, which then grew by several MiB a minute of changes.
void prepare_process();

}  // namespace trelvo::process_setup
