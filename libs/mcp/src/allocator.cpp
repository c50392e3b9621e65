#include <malloc.h>

#include "vexa/mcp/server.hpp"

namespace vexa::mcp {

void limit_allocator_growth() {
  constexpr int kArenas = 2;
  // Blocks of this size and above are mapped on their own and unmapped when freed. Setting it also
  // stops glibc from raising the threshold after each large block is freed.
  constexpr int kMapThreshold = 128 * 1024;
  ::mallopt(M_ARENA_MAX, kArenas);
  ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

}  // namespace vexa::mcp
