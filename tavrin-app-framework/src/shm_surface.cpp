/*
 * Creates BGRA8 pixel buffers as POSIX shared-memory objects under random numeric names, maps them
 * read-write into this process and hands them out through a C interface as opaque handles. Each
 * successful create records the object's name in a process-wide set guarded by a mutex; release
 * unmaps, unlinks and removes it, and an exit handler registered on first use unlinks whatever is
 * left. Every accessor returns zero or null for a null handle.
 */
#include "shm_surface.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include <fmt/format.h>

// base maps size bytes, which is bytes_per_row times height; name is the shared-memory name,
// needed to unlink the object.
struct TavrinIOSurface {
  std::uint32_t id = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytes_per_row = 0;
  std::size_t size = 0;
  void* base = nullptr;
  std::string name;
};

namespace tavrin {

// Example: id 42 gives /tavrin-iosurface-42, in the leading-slash form shm_open takes.
std::string iosurface_shm_name(std::uint32_t id) { return fmt::format("/tavrin-iosurface-{}", id); }

namespace {

// Longest padding accepted beyond the pixels of one row.
constexpr std::int64_t kMaxRowPadding = 4096;

// Names of the shared-memory objects this process has created and not yet released, so that
// they are unlinked when the process exits without releasing them.
struct LiveSurfaces {
  std::mutex mutex;
  std::set<std::string> names;
};

LiveSurfaces& live_surfaces() {
  // Never destroyed: the exit handler may run after static destructors.
  static LiveSurfaces* live = new LiveSurfaces;
  return *live;
}

void unlink_live_surfaces() {
  LiveSurfaces& live = live_surfaces();
  std::lock_guard lock(live.mutex);
  // Unlink failures are ignored, and the set is emptied either way.
  for (const auto& name : live.names) ::shm_unlink(name.c_str());
  live.names.clear();
}

void remember(const std::string& name) {
  static std::once_flag once;
  // The exit handler is registered once, on the first surface, however many threads create
  // surfaces.
  std::call_once(once, [] { std::atexit(unlink_live_surfaces); });
  LiveSurfaces& live = live_surfaces();
  std::lock_guard lock(live.mutex);
  live.names.insert(name);
}

void forget(const std::string& name) {
  LiveSurfaces& live = live_surfaces();
  std::lock_guard lock(live.mutex);
  live.names.erase(name);
}

bool sizes_acceptable(std::int32_t width, std::int32_t height, std::int32_t bytes_per_row) {
  if (width < 1 || height < 1) return false;
  if (width > TAVRIN_IOSURFACE_MAX_DIMENSION || height > TAVRIN_IOSURFACE_MAX_DIMENSION) return false;
  // Done in 64 bits so width times 4 cannot overflow. Example: width 1000 needs 4000; 4096 passes
  // with 96 of padding, 4002 fails as not a multiple of 4, 8100 fails with 4100 of padding.
  const std::int64_t row = std::int64_t{width} * 4;
  if (bytes_per_row < row || bytes_per_row % 4 != 0) return false;
  return bytes_per_row - row <= kMaxRowPadding;
}

std::uint32_t random_nonzero_id() {
  for (;;) {
    std::uint32_t id = 0;
    // A failed or short read is retried; zero is refused because get_id reports 0 for a null
    // handle.
    if (::getrandom(&id, sizeof(id), 0) != static_cast<ssize_t>(sizeof(id))) continue;
    if (id != 0) return id;
  }
}

}  // namespace
}  // namespace tavrin

extern "C" {

TavrinIOSurfaceRef tavrin_iosurface_create_bgra8(int32_t width, int32_t height,
                                                 int32_t bytes_per_row) {
  using namespace tavrin;
  if (!sizes_acceptable(width, height, bytes_per_row)) return nullptr;
  // Both factors were checked positive, so the product is exact: 4096 by 540 gives 2211840 bytes.
  const std::size_t size = static_cast<std::size_t>(bytes_per_row) * static_cast<std::size_t>(height);

  // A random id can collide with an object of another guest; try a few others.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint32_t id = random_nonzero_id();
    std::string name = iosurface_shm_name(id);
    // O_EXCL never opens an existing object; only EEXIST leads to another name, and any other
    // error fails at once.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    // Private to this user whatever the process's file-creation mask says.
    bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    void* base = ok ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (base == MAP_FAILED) {
      ::shm_unlink(name.c_str());
      return nullptr;
    }
    auto* surface = new (std::nothrow) TavrinIOSurface;
    if (surface == nullptr) {
      ::munmap(base, size);
      ::shm_unlink(name.c_str());
      return nullptr;
    }
    surface->id = id;
    surface->width = width;
    surface->height = height;
    surface->bytes_per_row = bytes_per_row;
    surface->size = size;
    surface->base = base;
    surface->name = std::move(name);
    // Recorded only once the surface is complete, so the exit handler sees only names of finished
    // surfaces.
    remember(surface->name);
    return surface;
  }
  // After sixteen names in a row are taken, creation gives up.
  return nullptr;
}

void tavrin_iosurface_release(TavrinIOSurfaceRef surface) {
  // The handle is freed here and must not be used after release.
  if (surface == nullptr) return;
  ::munmap(surface->base, surface->size);
  ::shm_unlink(surface->name.c_str());
  tavrin::forget(surface->name);
  delete surface;
}

uint32_t tavrin_iosurface_get_id(TavrinIOSurfaceRef surface) {
  // Zero doubles as the no-surface id, which random_nonzero_id never issues.
  return surface != nullptr ? surface->id : 0;
}

void* tavrin_iosurface_get_base_address(TavrinIOSurfaceRef surface) {
  return surface != nullptr ? surface->base : nullptr;
}

int32_t tavrin_iosurface_get_bytes_per_row(TavrinIOSurfaceRef surface) {
  return surface != nullptr ? surface->bytes_per_row : 0;
}

int32_t tavrin_iosurface_get_width(TavrinIOSurfaceRef surface) {
  return surface != nullptr ? surface->width : 0;
}

int32_t tavrin_iosurface_get_height(TavrinIOSurfaceRef surface) {
  return surface != nullptr ? surface->height : 0;
}

size_t tavrin_iosurface_get_alloc_size(TavrinIOSurfaceRef surface) {
  return surface != nullptr ? surface->size : 0;
}

}  // extern "C"
