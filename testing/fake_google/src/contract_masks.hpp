#pragma once
// Google's checks of field masks: every path of a partial response's `fields` selection names a member
// of the method's response, and every path of an update or read mask (a batch request's `fields`, an
// `updateMask`, People's `personFields`) a member of the message the mask applies to. Member names may
// be JSON or proto names; a "*" selects every member where Google takes it.
#include <vector>

#include "contract_discovery.hpp"
#include "contract_schema.hpp"
#include "vexa/fake/http_server.hpp"

namespace vexa::fake::google_contract {

// The `fields` query parameter ("nextPageToken,files(id,name)") against the method's response schema.
void check_response_fields(const Method& method, const RecordedRequest& request, std::vector<Violation>& out);

// The field-mask query parameters (People's `personFields`, Chat's `updateMask`) against the message each
// applies to.
void check_query_masks(const Method& method, const RecordedRequest& request, std::vector<Violation>& out);

// The field-mask members of a body that fits the method's schema against the message each applies to.
void check_body_masks(const Method& method, const json& body, std::vector<Violation>& out);

}  // namespace vexa::fake::google_contract
