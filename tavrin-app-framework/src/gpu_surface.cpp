/*
 * Allocates a window's ring of BGRA8 surfaces and describes them for the host. allocate_ring
 * rebuilds the ring from scratch on each call: it advances the epoch, drops the old surfaces,
 * resets the frame counters, then creates `ring_size` surfaces of one size and stride, returning a
 * descriptor per surface with its system id. Each created surface is owned by a slot in
 * `ring.slots`, at the same index as its descriptor. The window's hash comes from fnv1a_64 over
 * its id.
 */
#include "gpu_surface.hpp"

#include "log.hpp"

namespace tavrin {

// FNV-1a over the bytes: each byte is xored in, then the hash is multiplied, wrapping modulo 2^64;
// an empty string returns the starting value.
std::uint64_t fnv1a_64(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

GpuSurfaceRing::GpuSurfaceRing(std::string id)
    : window_hash(fnv1a_64(id)), window_id(std::move(id)) {}

namespace {

// Creates one surface of the ring, or nullopt when the system refuses.
std::optional<RingSurface> create_surface(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t stride) {
  const char* target = log_target::kGpuSurface;
  VLOG_INFO(target, "Creating IOSurface: {}x{}, stride={}", width, height, stride);
  // Sizes beyond the signed 32-bit range are refused like any other size the system refuses.
  TavrinIOSurfaceRef surface = nullptr;
  // The casts below would turn a value above INT32_MAX into a negative size, so such sizes skip
  // creation and come back as nullopt, for example a width of 3000000000.
  if (width <= INT32_MAX && height <= INT32_MAX && stride <= INT32_MAX) {
    surface = tavrin_iosurface_create_bgra8(static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height),
                                            static_cast<std::int32_t>(stride));
  }
  if (surface == nullptr) {
    VLOG_ERROR(target, "IOSurface creation returned null");
    return std::nullopt;
  }
  VLOG_INFO(target, "IOSurface created successfully, getting base address...");
  RingSurface slot;
  // The slot takes ownership of the surface; the base address is read once here and kept with it.
  slot.surface.reset(surface);
  slot.base_address = tavrin_iosurface_get_base_address(surface);
  slot.width = width;
  slot.height = height;
  slot.stride = stride;
  VLOG_INFO(target, "IOSurface base address: {}", slot.base_address);
  return slot;
}

}  // namespace

vexa::Result<std::vector<SurfaceDescriptor>> allocate_ring(GpuSurfaceRing& ring,
                                                           std::uint32_t width,
                                                           std::uint32_t height,
                                                           std::uint8_t ring_size) {
  const char* target = log_target::kGpuSurface;
  VLOG_INFO(target, "[GPU_ALLOC] === ALLOCATE_RING START ===");
  VLOG_INFO(target, "[GPU_ALLOC] Called with: {}x{}, ring_size={}", width, height, ring_size);
  VLOG_INFO(target,
            "[GPU_ALLOC] Pre-alloc state: epoch={}, frame_id={}, cur_index={}, surfaces_count={}",
            ring.epoch, ring.frame_id, ring.current_index, ring.slots.size());

  const std::uint32_t old_epoch = ring.epoch;
  // Unsigned arithmetic makes 4294967295 advance to 0.
  ring.epoch = old_epoch + 1;  // wraps at 2^32
  VLOG_INFO(target, "[GPU_ALLOC] Epoch incremented: {} -> {}", old_epoch, ring.epoch);

  const std::size_t cleared = ring.slots.size();
  ring.slots.clear();  // each surface is given back by its owner
  VLOG_INFO(target, "[GPU_ALLOC] Cleared {} old surfaces", cleared);

  ring.current_index = 0;
  ring.frame_id = 0;
  VLOG_INFO(target, "[GPU_ALLOC] Reset counters: current_index=0, frame_id=0");

  const std::uint32_t stride = ring_stride(width);
  VLOG_INFO(target, "[GPU_ALLOC] Calculated stride: {} (64-byte aligned from width={})", stride,
            width);
  VLOG_INFO(target, "[GPU_ALLOC] Creating {} GPU surfaces...", ring_size);

  std::vector<SurfaceDescriptor> descriptors;
  descriptors.reserve(ring_size);
  // With a ring_size of 0 nothing is created, an empty list is returned and the allocated size is
  // still updated.
  for (std::uint32_t i = 0; i < ring_size; ++i) {
    const std::uint32_t k = i + 1;
    VLOG_INFO(target, "[GPU_ALLOC] Creating surface {} of {}", k, ring_size);
    auto slot = create_surface(width, height, stride);
    // A failure part-way leaves the new epoch, the reset counters and the surfaces already created
    // in the ring, with `allocated_width` and `allocated_height` unchanged; the descriptors built
    // so far are dropped.
    if (!slot) return vexa::fail("Failed to create IOSurface");
    VLOG_INFO(target, "[GPU_ALLOC] Surface {} created successfully", k);

    // The id is read before the slot is moved into the ring, and index `i` makes descriptor i
    // match `ring.slots[i]`.
    const std::uint32_t id = tavrin_iosurface_get_id(slot->surface.get());
    descriptors.push_back(SurfaceDescriptor{i, width, height, stride, IoSurface{id}});
    VLOG_INFO(target, "[GPU_ALLOC] Surface {} descriptor created: id={}, {}x{}, stride={}", k, id,
              width, height, stride);
    ring.slots.push_back(std::move(*slot));
    VLOG_INFO(target, "[GPU_ALLOC] Allocated GPU surface {} of {} ({}x{} stride={})", k,
              ring_size, width, height, stride);
  }

  VLOG_INFO(target, "[GPU_ALLOC] Updated allocated dimensions: {}x{} -> {}x{}",
            ring.allocated_width, ring.allocated_height, width, height);
  // Recorded only after every surface was created, so these fields never describe a ring that was
  // only partly built.
  ring.allocated_width = width;
  ring.allocated_height = height;
  VLOG_INFO(target,
            "[GPU_ALLOC] Linux: the host maps each surface by its id from POSIX shared memory; no "
            "descriptor passing needed");
  VLOG_INFO(target,
            "[GPU_ALLOC] POST-ALLOC STATE: epoch={}, frame_id={}, cur_index={}, surfaces_count={}",
            ring.epoch, ring.frame_id, ring.current_index, ring.slots.size());
  VLOG_INFO(target, "[GPU_ALLOC] Successfully allocated {} GPU surfaces for epoch {}", ring_size,
            ring.epoch);
  VLOG_INFO(target, "[GPU_ALLOC] === ALLOCATE_RING COMPLETE ===");
  return descriptors;
}

}  // namespace tavrin
