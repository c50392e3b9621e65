#pragma once
// Whether a failed restart request means that Home Assistant is restarting all the same.
#include "vexa/error.hpp"

namespace domobridge::util {

// A restart request often fails because the restart itself cuts its answer off: the connection
// drops or times out after the request was written, or a proxy in front of Home Assistant answers
// 502 or 504 while Home Assistant goes down. Those failures count as a started restart. A request
// that was never sent (connect, name resolution, TLS), a refused token, or any other status or
// failure started none. Decided from the error's kind and status, never from its words.
inline bool restart_probably_started(const vexa::Error& error) {
  switch (error.kind) {
    case vexa::ErrorKind::Timeout:
    case vexa::ErrorKind::Transport:
      return true;
    case vexa::ErrorKind::Http:
      return error.http_status == 502 || error.http_status == 504;
    default:
      return false;
  }
}

}  // namespace domobridge::util
