// In a program of its own: the allocator settings are process-wide and must come before any thread.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/mcp/server.hpp"

namespace {

// The number of arenas glibc reports ("<heap nr=...>" in malloc_info).
int arena_count() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  ::malloc_info(0, out);
  std::fclose(out);
  const std::string info(text, size);
  std::free(text);
  int count = 0;
  for (auto at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) ++count;
  return count;
}

TEST(AllocatorLimits, ManyThreadsShareAFewArenas) {
  vexa::mcp::limit_allocator_growth();

  // Threads that allocate at the same time would each get an arena of their own.
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([] {
      std::vector<std::string> blocks;
      for (int j = 0; j < 1000; ++j) blocks.emplace_back(100 + j % 500, 'x');
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(arena_count(), 2);
}

}  // namespace
