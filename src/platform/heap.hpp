#pragma once
// The process's heap as the system's allocator keeps it.

namespace trelvo::platform {

// Gives memory the allocator keeps free back to the system; walks the whole
// heap, so it belongs on a worker thread.
void release_free_heap();

}  // namespace trelvo::platform
