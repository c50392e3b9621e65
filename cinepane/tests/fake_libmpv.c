/* A stand-in for libmpv that exports the client API's names with do-nothing bodies. Compile
   definitions choose the reported API version and which names are left out. */
#include <stddef.h>

#ifndef FAKE_API_VERSION
#define FAKE_API_VERSION 0x20000
#endif

#define FAKE_FN(name) \
  void* name(void) { return NULL; }

#ifndef OMIT_API_VERSION
unsigned long mpv_client_api_version(void) { return FAKE_API_VERSION; }
#endif
FAKE_FN(mpv_create)
FAKE_FN(mpv_initialize)
FAKE_FN(mpv_terminate_destroy)
FAKE_FN(mpv_set_property_string)
FAKE_FN(mpv_set_property)
FAKE_FN(mpv_get_property)
FAKE_FN(mpv_command)
#ifndef OMIT_WAIT_EVENT
FAKE_FN(mpv_wait_event)
#endif
FAKE_FN(mpv_error_string)
FAKE_FN(mpv_render_context_create)
FAKE_FN(mpv_render_context_render)
FAKE_FN(mpv_render_context_set_update_callback)
#ifndef OMIT_RENDER_CONTEXT_FREE
FAKE_FN(mpv_render_context_free)
#endif
