// Entry point: the version switch, then the start-up routine, which never
// returns. Only the first argument is ever looked at.

#include "lib/run.hpp"
#include "main/platform/version.hpp"
#include "main/process_setup.hpp"

int main(int argc, char** argv) {
    trelvo::process_setup::prepare_process();
    if (argc > 1 && trelvo::platform::version::is_version_switch(argv[1])) {
        trelvo::platform::version::try_version_print();
    }
    trelvo::lib::run();
}
