#pragma once
// What the process needs before anything else runs: standard streams that
// exist and a broken output that does not kill it.

namespace trelvo::process_setup {

// Opens each of the descriptors 0-2 that is closed on /dev/null, so no file
// opened later (the daily log) becomes standard output or error by accident,
// and ignores SIGPIPE, so writing to an output whose reader is gone fails
// instead of ending the program.
void prepare_process();

}  // namespace trelvo::process_setup
