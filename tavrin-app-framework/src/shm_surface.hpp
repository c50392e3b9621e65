#pragma once
/* Shared pixel surfaces for the host: 32-bit BGRA images in POSIX shared memory.
 *
 * `tavrin_iosurface_create_bgra8` creates the object "/tavrin-iosurface-<id>" (mode 0600, private
 * to this user) where <id> is a random non-zero 32-bit number in decimal, sizes it to
 * bytes_per_row x height bytes and maps it. The host maps the same object by its id. Releasing a
 * surface unmaps and unlinks it; surfaces still alive when the process exits are unlinked then.
 *
 * The functions are exported with C linkage. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TavrinIOSurface TavrinIOSurface;
typedef TavrinIOSurface* TavrinIOSurfaceRef;

/* Largest width or height accepted, in pixels. */
#define TAVRIN_IOSURFACE_MAX_DIMENSION 16384

/* A new surface, or null when the sizes are refused (width or height below 1 or above the
 * maximum, a row shorter than width x 4 bytes or not a multiple of 4, a row longer than
 * width x 4 + 4096 bytes) or the system refuses. The caller owns the returned reference. */
TavrinIOSurfaceRef tavrin_iosurface_create_bgra8(int32_t width, int32_t height,
                                                 int32_t bytes_per_row);

/* Unmaps and unlinks the surface and frees the reference; null is ignored. */
void tavrin_iosurface_release(TavrinIOSurfaceRef surface);

/* The surface's global id: the number in its shared-memory name. */
uint32_t tavrin_iosurface_get_id(TavrinIOSurfaceRef surface);

/* The start of the surface's pixels in this process. */
void* tavrin_iosurface_get_base_address(TavrinIOSurfaceRef surface);

/* Bytes per row, height and total size of the mapping. */
int32_t tavrin_iosurface_get_bytes_per_row(TavrinIOSurfaceRef surface);
int32_t tavrin_iosurface_get_width(TavrinIOSurfaceRef surface);
int32_t tavrin_iosurface_get_height(TavrinIOSurfaceRef surface);
size_t tavrin_iosurface_get_alloc_size(TavrinIOSurfaceRef surface);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
namespace tavrin {
// The shared-memory name of the surface with this id: "/tavrin-iosurface-<id>".
std::string iosurface_shm_name(uint32_t id);
}  // namespace tavrin
#endif
