#pragma once
// Rules that Google's method descriptions state and a schema cannot: a Docs weighted font family needs
// its font family, Docs column properties cannot be unset, Calendar's out-of-office and focus-time
// events are never all-day and a time without an offset needs a time zone, a free/busy interval has
// offsets, a task's due date is an RFC 3339 timestamp.
#include <vector>

#include "contract_discovery.hpp"
#include "contract_schema.hpp"

namespace vexa::fake::google_contract {

// Checks a body that already fits the method's schema against the rules of that method, if any.
void stated_rules(const Method& method, const json& body, std::vector<Violation>& out);

}  // namespace vexa::fake::google_contract
