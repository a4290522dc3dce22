#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back a large block of fresh memory with 2 MiB pages, so that filling it costs one
// page fault per 2 MiB rather than one per 4 KiB. Blocks under 4 MiB are left as they are.
void adviseLargeBlock(void* start, std::size_t size);

} // namespace platform
