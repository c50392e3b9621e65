// The message view of a message whose HTML part of 1.25, 2.5 and 5 MB lies under 200 nested parts,
// and the message text built around 5, 10 and 20 MB of attachments: both must cost time linear in the
// size (bytes per second stays about the same from one size to the next).
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "gmail/mime.hpp"
#include "gmail/view.hpp"
#include "vexa/base64.hpp"

namespace {

using nlohmann::json;
using suitebridge::gmail::MailContent;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr int kNestedParts = 200;

// HTML of about `bytes` bytes: paragraphs of mixed text, links, entities and a style block.
std::string html_of_size(std::size_t bytes) {
  std::string html = "<html><head><style>p { margin: 0 }</style></head><body>";
  const std::string paragraph =
      "<p>Dear customer, your order <b>#12345</b> &amp; its invoice are ready. "
      "<a href=\"https://example.com/o/12345\">View it online</a>&nbsp;&mdash; caf\u00e9 \u4e2d\u6587.</p>\n";
  while (html.size() < bytes) html += paragraph;
  return html + "</body></html>";
}

// A message whose HTML part sits at the bottom of a chain of 200 multipart parts, each of which also
// holds an attachment.
json message_of_size(std::size_t html_bytes) {
  json part = {{"mimeType", "text/html"},
               {"body", {{"data", vexa::base64::encode(html_of_size(html_bytes), vexa::base64::Alphabet::Url,
                                                       vexa::base64::Padding::None)}}}};
  for (int depth = 0; depth < kNestedParts; ++depth) {
    json attachment = {{"mimeType", "image/png"},
                       {"filename", "image" + std::to_string(depth) + ".png"},
                       {"body", {{"attachmentId", "att-" + std::to_string(depth)}, {"size", 1024}}}};
    part = {{"mimeType", "multipart/mixed"}, {"parts", {std::move(part), std::move(attachment)}}};
  }
  json headers = json::array({{{"name", "Subject"}, {"value", "Your order"}},
                              {{"name", "From"}, {"value", "shop@example.com"}},
                              {{"name", "To"}, {"value", "ann@example.com"}}});
  part["headers"] = std::move(headers);
  return {{"id", "m1"}, {"threadId", "t1"}, {"payload", std::move(part)}};
}

void BM_FormatMessage(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * kMegabyte / 4;
  const json message = message_of_size(bytes);
  for (auto _ : state) {
    json view = suitebridge::gmail::format_message(message, "https://mail.google.com");
    benchmark::DoNotOptimize(view);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.SetComplexityN(static_cast<std::int64_t>(bytes));
}

// Attachments of `megabytes` in files of 1 MB, as base64 the way the assistant passes them.
std::vector<json> attachments_of_size(std::size_t megabytes) {
  std::string file(kMegabyte, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 131) ^ (i >> 7));
  const std::string data = vexa::base64::encode(file);
  std::vector<json> attachments;
  for (std::size_t i = 0; i < megabytes; ++i) {
    attachments.push_back({{"filename", "file" + std::to_string(i) + ".bin"}, {"mime_type", "application/octet-stream"},
                           {"data", data}});
  }
  return attachments;
}

void BM_BuildMime(benchmark::State& state) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  const std::vector<json> attachments = attachments_of_size(megabytes);
  const std::string body = html_of_size(64 * 1024);
  const MailContent mail{.to = "ann@example.com", .subject = "Files", .body = body, .html = true, .attachments = attachments};
  const auto clock = [] { return std::chrono::system_clock::now(); };
  for (auto _ : state) {
    auto raw = suitebridge::gmail::build_mime(mail, clock);
    benchmark::DoNotOptimize(raw);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabytes * kMegabyte));
  state.SetComplexityN(static_cast<std::int64_t>(megabytes));
}

}  // namespace

// Arguments: quarters of a megabyte of HTML (5, 10, 20 = 1.25, 2.5, 5 MB); megabytes of attachments.
BENCHMARK(BM_FormatMessage)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_BuildMime)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
