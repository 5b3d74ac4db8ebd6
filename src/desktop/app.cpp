/*
 * Runs the backend's event loop and then ends the process with its exit status.
 */
#include "desktop/app.hpp"

#include <cstdlib>

namespace trelvo::desktop {

void App::run(RunCallback callback) {
    int status = backend_->run(std::move(callback));
    std::exit(status);
}

}  // namespace trelvo::desktop
