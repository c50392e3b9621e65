#pragma once
// What the Drive upload tests read from a multipart upload request.
#include <string>

#include <gtest/gtest.h>

#include "vexa/fake/http_server.hpp"

namespace suitebridge::drive {

// The boundary named in an upload's Content-Type header.
inline std::string boundary_of(const vexa::fake::RecordedRequest& request) {
  const std::string header = request.header("Content-Type");
  const std::string prefix = "multipart/related; boundary=";
  EXPECT_TRUE(header.starts_with(prefix)) << header;
  return header.substr(prefix.size());
}

}  // namespace suitebridge::drive
