#pragma once
// The ring of shared surfaces through which the guest hands its frames to the host. The guest
// renders into one surface while the host shows another; the host finds each surface by the
// global id announced with `AnnounceGpuSurfaces`.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipc.hpp"
#include "shm_surface.hpp"
#include "vexa/error.hpp"

namespace tavrin {

// Gives a surface reference back with `tavrin_iosurface_release`.
struct SurfaceReleaser {
  void operator()(TavrinIOSurface* surface) const { tavrin_iosurface_release(surface); }
};
using SurfacePtr = std::unique_ptr<TavrinIOSurface, SurfaceReleaser>;

// One surface of the ring. The ring owns the surface reference.
struct RingSurface {
  SurfacePtr surface;
  void* base_address = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes per row
};

// 64-bit FNV-1a hash of the bytes of `text`.
[[nodiscard]] std::uint64_t fnv1a_64(std::string_view text);

// Bytes per row for 4-byte pixels, padded to a multiple of 64, in 32-bit arithmetic.
[[nodiscard]] constexpr std::uint32_t ring_stride(std::uint32_t width) {
  return (width * 4u + 63u) & ~std::uint32_t{63};
}

struct GpuSurfaceRing {
  std::uint64_t window_hash = 0;
  std::vector<RingSurface> slots;
  std::string window_id;
  std::uint64_t current_index = 0;  // ring position to render next
  std::uint64_t frame_id = 0;       // frames presented since the last allocation
  std::uint32_t epoch = 0;          // allocation generation; the first allocation announces 1
  std::uint32_t allocated_width = 0;
  std::uint32_t allocated_height = 0;
  SurfaceFormat format = kSurfaceFormatBgra8;

  // An empty ring for the host window `window_id`.
  explicit GpuSurfaceRing(std::string window_id);

  GpuSurfaceRing(GpuSurfaceRing&&) noexcept = default;
  GpuSurfaceRing& operator=(GpuSurfaceRing&&) noexcept = default;
};

// (Re)creates every surface of the ring at one size and returns their descriptors in ring order.
// Raises the epoch and resets `current_index` and `frame_id` first. Failure: "Failed to create
// IOSurface"; the surfaces made so far in this call stay in `slots`.
[[nodiscard]] vexa::Result<std::vector<SurfaceDescriptor>> allocate_ring(GpuSurfaceRing& ring,
                                                                         std::uint32_t width,
                                                                         std::uint32_t height,
                                                                         std::uint8_t ring_size);

}  // namespace tavrin
