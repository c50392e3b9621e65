/*
 * Checks open_libmpv against fake libraries named by compile definitions and against a missing
 * path, and load_libmpv against the real library. Each failure must give a fixed message prefix,
 * with the loader's detail after it, and must leave the library unloaded. A complete library must
 * fill every table entry with a distinct function and stay loaded. load_libmpv runs from four
 * threads at once and must hand every caller, including later ones, the same table.
 */
#include "mpv_dylib.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace cinepane {
namespace {

bool still_loaded(const char* path) {
  // RTLD_NOLOAD only finds a library that is already loaded and never loads one. The dlclose drops
  // the reference this lookup added, so the check leaves the load count unchanged.
  void* h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

struct FailingLibrary {
  const char* path;
  std::string expected_prefix;
  std::string expected_detail;  // found somewhere after the prefix
};

class OpenLibmpvFailure : public ::testing::TestWithParam<FailingLibrary> {};

TEST_P(OpenLibmpvFailure, ReportsTheFirstProblemAndClosesTheLibrary) {
  const auto& c = GetParam();
  auto result = open_libmpv(c.path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().rfind(c.expected_prefix, 0), 0u) << result.error();
  // The detail is searched for only after the prefix, so text inside the prefix does not count; an
  // empty detail always matches.
  EXPECT_NE(result.error().find(c.expected_detail, c.expected_prefix.size()), std::string::npos) << result.error();
  // A failed open must close what dlopen opened, or the library would still be found here.
  EXPECT_FALSE(still_loaded(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    FakeLibraries, OpenLibmpvFailure,
    ::testing::Values(FailingLibrary{FAKE_MPV_V1, "libmpv API version mismatch: expected 2.x, found 1.109", ""},
                      FailingLibrary{FAKE_MPV_NO_VERSION, "resolve mpv_client_api_version: ", "undefined symbol"},
                      // Lookups run in table order, so the first missing name is the one reported.
                      FailingLibrary{FAKE_MPV_NO_WAIT, "resolve mpv_wait_event: ", "undefined symbol: mpv_wait_event"},
                      FailingLibrary{FAKE_MPV_NO_FREE,
                                     "resolve mpv_render_context_free: ", "undefined symbol: mpv_render_context_free"},
                      FailingLibrary{"/nonexistent/libmpv.so.2",
                                     "dlopen /nonexistent/libmpv.so.2: ", "cannot open shared object file"}));

TEST(OpenLibmpv, VersionMismatchTextIsExact) {
  auto result = open_libmpv(FAKE_MPV_V1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "libmpv API version mismatch: expected 2.x, found 1.109");
}

TEST(OpenLibmpv, CompleteLibraryFillsEveryEntryAndStaysOpen) {
  auto result = open_libmpv(FAKE_MPV_V2);
  ASSERT_TRUE(result.has_value()) << result.error();
  const MpvDylib& t = *result;
  // The thirteen function entries, followed by the library handle, which must also be non-null.
  const std::vector<const void*> entries = {reinterpret_cast<const void*>(t.create),
                                            reinterpret_cast<const void*>(t.initialize),
                                            reinterpret_cast<const void*>(t.terminate_destroy),
                                            reinterpret_cast<const void*>(t.set_property_string),
                                            reinterpret_cast<const void*>(t.set_property),
                                            reinterpret_cast<const void*>(t.get_property),
                                            reinterpret_cast<const void*>(t.command),
                                            reinterpret_cast<const void*>(t.wait_event),
                                            reinterpret_cast<const void*>(t.error_string),
                                            reinterpret_cast<const void*>(t.render_context_create),
                                            reinterpret_cast<const void*>(t.render_context_render),
                                            reinterpret_cast<const void*>(t.render_context_set_update_callback),
                                            reinterpret_cast<const void*>(t.render_context_free),
                                            t.library};
  for (const void* e : entries) EXPECT_NE(e, nullptr);
  // Thirteen distinct functions: no entry was filled from another name.
  EXPECT_EQ(std::set<const void*>(entries.begin(), entries.end() - 1).size(), 13u);
  EXPECT_TRUE(still_loaded(FAKE_MPV_V2));
}

TEST(LoadLibmpv, RealLibraryLoadsOnceForConcurrentCallers) {
  std::vector<const MpvDylib*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Four threads call load_libmpv at once; each records the table's address, or leaves null if
    // its load failed.
    threads.emplace_back([&seen, i] {
      auto r = load_libmpv();
      if (r) seen[i] = &r->get();
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr) << load_libmpv().error();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  // A later call still returns the same table, so the library was loaded once and kept.
  EXPECT_EQ(&load_libmpv()->get(), seen[0]);
  EXPECT_NE(seen[0]->library, nullptr);
  EXPECT_TRUE(still_loaded(kLibmpvPath));
}

}  // namespace
}  // namespace cinepane
