#pragma once
// Loopback ports for tests of network failures.

namespace vexa::testing {

// A loopback port with nothing listening on it: bound once to learn a free number, then released.
int closed_loopback_port();

}  // namespace vexa::testing
