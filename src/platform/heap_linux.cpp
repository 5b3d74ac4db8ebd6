// The C library's allocator keeps freed blocks until asked to trim them.

#include <malloc.h>

#include "platform/heap.hpp"

namespace trelvo::platform {

void release_free_heap() { ::malloc_trim(0); }

}  // namespace trelvo::platform
