// Shared-memory surfaces and the surface ring.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "guest_host/host.hpp"
#include "tavrin/gpu_surface.hpp"

namespace tavrin {
namespace {

// The stride is width×4 rounded up to a multiple of 64. For example, 1000 gives 4000, which rounds
// up to 4032; 17 gives 68, which rounds up to 128; 1 gives 4, which rounds up to 64. 960 gives
// 3840, which is already aligned.
TEST(SurfaceStride, RowsArePaddedTo64Bytes) {
  struct Case {
    std::uint32_t width;
    std::uint32_t stride;
  };
  for (auto c : {Case{960, 3840}, Case{1000, 4032}, Case{1, 64}, Case{16, 64}, Case{17, 128},
                 Case{1920, 7680}}) {
    EXPECT_EQ(ring_stride(c.width), c.stride) << c.width;
  }
}

// fnv1a_64 of the empty string returns the offset basis. A ring's window_hash is the hash of the
// name passed to its constructor.
TEST(WindowHash, IsFnv1a64) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(GpuSurfaceRing("a").window_hash, 0xaf63dc4c8601ec8cULL);
}

TEST(SharedSurface, IsPrivateSizedAndMappableByTheHostById) {
  // The object is 0600 whatever the file-creation mask; a mask that removes everything would
  // otherwise leave the host unable to open it.
  const mode_t old_mask = ::umask(0777);
  TavrinIOSurfaceRef surface = tavrin_iosurface_create_bgra8(10, 3, 64);
  ::umask(old_mask);
  ASSERT_NE(surface, nullptr);
  const std::uint32_t id = tavrin_iosurface_get_id(surface);
  EXPECT_NE(id, 0u);
  // The size is stride × height: 64 × 3 = 192 bytes.
  EXPECT_EQ(tavrin_iosurface_get_alloc_size(surface), 64u * 3u);

  const std::string name = iosurface_shm_name(id);
  EXPECT_EQ(name, "/tavrin-iosurface-" + std::to_string(id));
  struct stat st {};
  // On Linux, shm_open names appear under /dev/shm, so stat checks both the mode and the size of
  // the object.
  ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 64 * 3);

  // What the guest writes, the host reads through its own mapping.
  std::memset(tavrin_iosurface_get_base_address(surface), 0x5a, 64 * 3);
  // The host side opens the object by name alone, read-only. The MAP_SHARED mapping sees the
  // guest's bytes, and it survives closing the descriptor.
  int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  auto* host_view = static_cast<const std::uint8_t*>(::mmap(nullptr, 64 * 3, PROT_READ, MAP_SHARED, fd, 0));
  ::close(fd);
  ASSERT_NE(host_view, MAP_FAILED);
  EXPECT_EQ(host_view[0], 0x5a);
  EXPECT_EQ(host_view[64 * 3 - 1], 0x5a);
  ::munmap(const_cast<std::uint8_t*>(host_view), 64 * 3);

  // After release, the object can no longer be found by id.
  tavrin_iosurface_release(surface);
  EXPECT_FALSE(guest_host::surface_exists(id));
  tavrin_iosurface_release(nullptr);  // ignored
}

TEST(SharedSurface, RefusesBadSizes) {
  struct Case {
    const char* name;
    std::int32_t width, height, stride;
  };
  // Each case breaks a single rule. For example, 396 is less than 100×4 = 400, and 42 is not
  // divisible by 4.
  const Case cases[] = {
      {"zero width", 0, 10, 64},
      {"zero height", 10, 0, 64},
      {"negative width", -1, 10, 64},
      {"negative stride", 10, 10, -64},
      {"row shorter than the pixels", 100, 10, 396},
      {"row not a multiple of 4", 10, 10, 42},
      {"row padding beyond reason", 10, 10, 40 + 8192},
      {"width beyond the maximum", TAVRIN_IOSURFACE_MAX_DIMENSION + 1, 1, 65600},
      {"height beyond the maximum", 1, TAVRIN_IOSURFACE_MAX_DIMENSION + 1, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavrin_iosurface_create_bgra8(c.width, c.height, c.stride), nullptr) << c.name;
  }
}

// Takes the surface id out of each descriptor's handle. std::get throws if a handle holds anything
// other than an IoSurface.
std::vector<std::uint32_t> ids_of(const std::vector<SurfaceDescriptor>& descriptors) {
  std::vector<std::uint32_t> ids;
  for (const auto& d : descriptors) ids.push_back(std::get<IoSurface>(d.handle).id);
  return ids;
}

TEST(SurfaceRing, AllocationsReplaceEverySurfaceAndRaiseTheEpoch) {
  GpuSurfaceRing ring("main");
  EXPECT_EQ(ring.epoch, 0u);
  EXPECT_EQ(ring.format, kSurfaceFormatBgra8);

  auto first = allocate_ring(ring, 1000, 20, 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(ring.epoch, 1u);
  EXPECT_EQ(ring.allocated_width, 1000u);
  EXPECT_EQ(ring.allocated_height, 20u);
  ASSERT_EQ(first->size(), 3u);
  ASSERT_EQ(ring.slots.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Each descriptor carries its slot index, the requested size and the 4032-byte stride; only
    // its handle is taken from the result itself.
    EXPECT_EQ((*first)[i], (SurfaceDescriptor{i, 1000, 20, 4032, (*first)[i].handle}));
    EXPECT_EQ(ring.slots[i].stride, 4032u);
    EXPECT_NE(ring.slots[i].base_address, nullptr);
  }
  const auto old_ids = ids_of(*first);
  // Putting the ids in a set checks that the three surfaces got distinct ids.
  EXPECT_EQ(std::set<std::uint32_t>(old_ids.begin(), old_ids.end()).size(), 3u);

  // Nonzero values here show that reallocation resets the current index and frame counter to 0.
  ring.current_index = 2;
  ring.frame_id = 7;
  auto second = allocate_ring(ring, 64, 64, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(ring.epoch, 2u);
  EXPECT_EQ(ring.current_index, 0u);
  EXPECT_EQ(ring.frame_id, 0u);
  ASSERT_EQ(second->size(), 2u);
  EXPECT_EQ((*second)[0].index, 0u);
  EXPECT_EQ((*second)[1].index, 1u);
  // Reallocation releases every old surface and keeps every new one alive.
  for (auto id : old_ids) EXPECT_FALSE(guest_host::surface_exists(id)) << id;
  for (auto id : ids_of(*second)) EXPECT_TRUE(guest_host::surface_exists(id)) << id;
}

TEST(SurfaceRing, DroppingTheRingGivesEverySurfaceBack) {
  std::vector<std::uint32_t> ids;
  {
    GpuSurfaceRing ring("main");
    auto descriptors = allocate_ring(ring, 8, 8, 3);
    ASSERT_TRUE(descriptors);
    ids = ids_of(*descriptors);
  }
  // Leaving the scope destroys the ring, and that alone releases its surfaces.
  for (auto id : ids) EXPECT_FALSE(guest_host::surface_exists(id)) << id;
}

TEST(SurfaceRing, RefusedSurfaceFailsTheAllocation) {
  GpuSurfaceRing ring("main");
  ASSERT_TRUE(allocate_ring(ring, 8, 8, 2));
  // A failed allocation still raises the epoch and leaves no slots, but keeps the last good size.
  auto failed = allocate_ring(ring, 0, 8, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Failed to create IOSurface");
  EXPECT_EQ(ring.epoch, 2u);
  EXPECT_TRUE(ring.slots.empty());
  EXPECT_EQ(ring.allocated_width, 8u);  // the previous size stays

  // A width whose stride wraps in 32-bit arithmetic is refused as well, not under-allocated.
  auto wrapped = allocate_ring(ring, 0x40000000u, 1, 1);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message, "Failed to create IOSurface");
}

TEST(SurfaceRing, SizeZeroCreatesNothing) {
  GpuSurfaceRing ring("main");
  // A count of zero succeeds with no descriptors, yet still counts as an allocation for the epoch.
  auto descriptors = allocate_ring(ring, 8, 8, 0);
  ASSERT_TRUE(descriptors);
  EXPECT_TRUE(descriptors->empty());
  EXPECT_EQ(ring.epoch, 1u);
}

}  // namespace
}  // namespace tavrin
