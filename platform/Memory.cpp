#include "Memory.h"

#include "System.h"

namespace platform {

void adviseLargeBlock(void* start, std::size_t size) {
    os::adviseLargePages(start, size);
}

} // namespace platform
