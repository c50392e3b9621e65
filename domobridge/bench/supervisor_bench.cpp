// The Supervisor tools' pure work: the HACS search over generated repository lists of 1,000 and
// 10,000 repositories, and the release blog's conversion to text and scan of its backward-incompatible
// section on pages of 256 KiB to 4 MiB. Each must cost time linear in its input.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "tools/params.hpp"
#include "tools/supervisor/hacs.hpp"
#include "tools/supervisor/updates.hpp"

namespace {

using nlohmann::ordered_json;

// Repositories that look like HACS's list: a name from a few words, an owner, a description, one or
// two authors, a category, counts and an installed flag on a few.
ordered_json generate_repositories(std::size_t count) {
  static const std::vector<std::string> words = {"mushroom", "card", "mini", "graph", "weather", "climate", "button",
                                                 "layout", "theme", "dark", "light", "tracker", "sensor", "bridge"};
  static const std::vector<std::string> categories = {"integration", "plugin", "theme", "appdaemon", "python_script",
                                                      "template"};
  std::mt19937 rng(7);
  ordered_json list = ordered_json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string a = words[rng() % words.size()];
    const std::string b = words[rng() % words.size()];
    const std::string owner = "dev" + std::to_string(rng() % 2000);
    std::string name = a + "-" + b + "-" + std::to_string(i);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    list.push_back({{"name", name},
                    {"full_name", owner + "/" + a + "-" + b},
                    {"description", "A " + a + " " + b + " for Home Assistant dashboards and automations"},
                    {"authors", ordered_json::array({"@" + owner, "helper" + std::to_string(i % 50)})},
                    {"category", categories[rng() % categories.size()]},
                    {"id", std::to_string(100000 + i)},
                    {"stars", rng() % 5000},
                    {"downloads", rng() % 100000},
                    {"installed", i % 20 == 0},
                    {"installed_version", "1.0.0"},
                    {"available_version", "1.1.0"}});
  }
  return list;
}

const ordered_json& repositories_of_size(std::size_t count) {
  static std::vector<std::pair<std::size_t, ordered_json>> cache;
  for (const auto& [n, list] : cache) {
    if (n == count) return list;
  }
  cache.emplace_back(count, generate_repositories(count));
  return cache.back().second;
}

domobridge::tools::params::HacsSearchParams search_params(std::string query) {
  domobridge::tools::params::HacsSearchParams p;
  p.query = std::move(query);
  return p;
}

// A query that scores a part of the list: every text lower-cased and tested, the matches ordered.
void BM_HacsSearchQuery(benchmark::State& state) {
  const auto& list = repositories_of_size(static_cast<std::size_t>(state.range(0)));
  const auto p = search_params("Mushroom");
  for (auto _ : state) benchmark::DoNotOptimize(domobridge::tools::hacs::search_repositories(list, p));
  state.SetComplexityN(state.range(0));
}

// A blank query: every repository kept and ordered by its lower-cased name.
void BM_HacsSearchBlank(benchmark::State& state) {
  const auto& list = repositories_of_size(static_cast<std::size_t>(state.range(0)));
  const auto p = search_params("");
  for (auto _ : state) benchmark::DoNotOptimize(domobridge::tools::hacs::search_repositories(list, p));
  state.SetComplexityN(state.range(0));
}

// A release blog page of about `bytes` bytes: an article of paragraphs, lists and links, with the
// backward-incompatible section (one h3 per integration) in its middle.
std::string blog_page(std::size_t bytes) {
  std::string intro = "<p>This release brings <b>new</b> features &amp; fixes to <a href=\"/x\">many</a> integrations."
                      "</p>\n<ul><li>One thing</li><li>Another   thing</li></ul>\n";
  std::string change = "<h3><a href=\"#i\">Integration</a></h3>\n<p>The <code>old_option</code> was removed; use the "
                       "<em>new</em> one instead.</p>\n";
  std::string page = "<html><body><main><article class=\"post\"><h1>Release</h1>\n";
  while (page.size() < bytes / 2) page += intro;
  page += "<h2 id=\"backward-incompatible-changes\">Backward-incompatible changes</h2>\n";
  while (page.size() < bytes * 3 / 4) page += change;
  page += "<h2>All changes</h2>\n";
  while (page.size() < bytes) page += intro;
  return page + "</article></main></body></html>";
}

const std::string& page_of_size(std::size_t bytes) {
  static std::vector<std::pair<std::size_t, std::string>> cache;
  for (const auto& [n, page] : cache) {
    if (n == bytes) return page;
  }
  cache.emplace_back(bytes, blog_page(bytes));
  return cache.back().second;
}

void BM_HtmlToPlainText(benchmark::State& state) {
  const auto& page = page_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(domobridge::tools::updates::html_to_plain_text(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}

// The section scan: find the section, then every h3 entry converted to text.
void BM_BlogSectionScan(benchmark::State& state) {
  const auto& page = page_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(domobridge::tools::updates::blog_breaking_changes(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_HacsSearchQuery)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HacsSearchBlank)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HtmlToPlainText)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_BlogSectionScan)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
