// Markdown conversion and the plain-text walker (tabs_to_text) of generated documents of about 1, 10
// and 50 MB of JSON: paragraphs with styled runs, headings, bulleted, numbered and checkbox lists,
// tables and footnotes (some citing other footnotes) over several tabs with child tabs. Each is run on
// the parsed document and from the reply's text (parsing included). Cost must grow linearly: bytes per
// second stays about the same from one size to the next.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "docs/markdown.hpp"
#include "docs/text.hpp"
#include "vexa/json_text.hpp"

namespace {

using nlohmann::json;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr int kTabs = 4;  // top-level tabs, each with one child tab

json run(const std::string& text, json style = json::object()) {
  return {{"textRun", {{"content", text}, {"textStyle", std::move(style)}}}};
}

json paragraph(json elements, json extra = json::object()) {
  extra["elements"] = std::move(elements);
  return {{"paragraph", std::move(extra)}};
}

json table_of(int rows, int columns, int block) {
  json table_rows = json::array();
  for (int r = 0; r < rows; ++r) {
    json cells = json::array();
    for (int c = 0; c < columns; ++c) {
      cells.push_back({{"content", json::array({paragraph(json::array({run("Cell " + std::to_string(block) + "|" +
                                                                           std::to_string(r) + "." + std::to_string(c) + "\n")}))})}});
    }
    table_rows.push_back({{"tableCells", std::move(cells)}});
  }
  return {{"table", {{"tableRows", std::move(table_rows)}}}};
}

// One block of about 3 KB of JSON: a heading, styled text with a footnote reference, a list of each
// kind, and a table; its footnote cites the previous block's footnote, so chains run through the tab.
void add_block(json& content, json& footnotes, int block) {
  const std::string n = std::to_string(block);
  content.push_back(paragraph(json::array({run("Section " + n + "\n")}), {{"paragraphStyle", {{"namedStyleType", "HEADING_2"}}}}));
  content.push_back(paragraph(json::array({run("Plain text of block " + n + " with "), run("bold", {{"bold", true}}),
                                           run(" and "), run("linked italics", {{"italic", true}, {"link", {{"url", "https://x.test/" + n}}}}),
                                           run(" and "), run("code()", {{"weightedFontFamily", {{"fontFamily", "Consolas"}}}}),
                                           {{"footnoteReference", {{"footnoteId", "fn." + n}}}}, run(".\n")})));
  for (const char* list : {"bul", "num", "chk"}) {
    for (int level = 0; level < 3; ++level) {
      content.push_back(paragraph(json::array({run(std::string(list) + " item " + n + "\n", {{"strikethrough", level == 1}})}),
                                  {{"bullet", {{"listId", list}, {"nestingLevel", level}}}}));
    }
  }
  content.push_back(table_of(3, 3, block));
  json note = json::array({run("Footnote " + n + " text")});
  if (block > 0) note.push_back({{"footnoteReference", {{"footnoteId", "fn." + std::to_string(block - 1)}}}});
  footnotes["fn." + n] = {{"content", json::array({paragraph(std::move(note))})}};
}

json lists() {
  return {{"bul", {{"listProperties", {{"nestingLevels", json::array({{{"glyphSymbol", "-"}}, {{"glyphSymbol", "-"}}, {{"glyphSymbol", "-"}}})}}}}},
          {"num", {{"listProperties", {{"nestingLevels", json::array({{{"glyphType", "DECIMAL"}}, {{"glyphType", "ALPHA"}}, {{"glyphType", "ROMAN"}}})}}}}},
          {"chk", {{"listProperties", {{"nestingLevels", json::array({json::object(), json::object(), json::object()})}}}}}};
}

json document_tab(int blocks, int& next_block) {
  json content = json::array();
  json footnotes = json::object();
  for (int i = 0; i < blocks; ++i) add_block(content, footnotes, next_block++);
  return {{"body", {{"content", std::move(content)}}}, {"lists", lists()}, {"footnotes", std::move(footnotes)}};
}

// A document of about `megabytes` MB of JSON text, over kTabs tabs each with a child tab.
json document_of(std::size_t megabytes) {
  int probe_next = 0;
  const std::size_t block_bytes = document_tab(10, probe_next).dump().size() / 10;
  const int blocks_per_tab = static_cast<int>(megabytes * kMegabyte / block_bytes / (2 * kTabs)) + 1;
  json tabs = json::array();
  int next = 0;
  for (int t = 0; t < kTabs; ++t) {
    json child = {{"tabProperties", {{"tabId", "t." + std::to_string(t) + ".1"}, {"title", "Child " + std::to_string(t)}}},
                  {"documentTab", document_tab(blocks_per_tab, next)}};
    tabs.push_back({{"tabProperties", {{"tabId", "t." + std::to_string(t)}, {"title", "Tab " + std::to_string(t)}}},
                    {"documentTab", document_tab(blocks_per_tab, next)},
                    {"childTabs", json::array({std::move(child)})}});
  }
  return {{"documentId", "bench"}, {"title", "Benchmark"}, {"tabs", std::move(tabs)}};
}

struct Generated {
  json document;
  std::string text;
};

// Documents are generated once per size and kept for every run of every benchmark.
const Generated& generated(std::size_t megabytes) {
  static std::map<std::size_t, Generated> cache;
  auto it = cache.find(megabytes);
  if (it == cache.end()) {
    json document = document_of(megabytes);
    std::string text = document.dump();
    it = cache.emplace(megabytes, Generated{std::move(document), std::move(text)}).first;
  }
  return it->second;
}

std::string tabs_text(const json& document) {
  std::vector<std::string> parts;
  for (const json& tab : document["tabs"]) suitebridge::docs::tabs_to_text(tab, parts, 0);
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

void report(benchmark::State& state, const Generated& g) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(g.text.size()));
  state.counters["json_MB"] = static_cast<double>(g.text.size()) / kMegabyte;
}

void BM_Markdown(benchmark::State& state) {
  const Generated& g = generated(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string markdown = suitebridge::docs::document_to_markdown(g.document);
    benchmark::DoNotOptimize(markdown);
  }
  report(state, g);
}

void BM_MarkdownFromText(benchmark::State& state) {
  const Generated& g = generated(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto document = vexa::json::parse_sorted(g.text);
    std::string markdown = suitebridge::docs::document_to_markdown(*document);
    benchmark::DoNotOptimize(markdown);
  }
  report(state, g);
}

void BM_TabsToText(benchmark::State& state) {
  const Generated& g = generated(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = tabs_text(g.document);
    benchmark::DoNotOptimize(text);
  }
  report(state, g);
}

void BM_TabsToTextFromText(benchmark::State& state) {
  const Generated& g = generated(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto document = vexa::json::parse_sorted(g.text);
    std::string text = tabs_text(*document);
    benchmark::DoNotOptimize(text);
  }
  report(state, g);
}

}  // namespace

// Arguments: megabytes of JSON.
BENCHMARK(BM_Markdown)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_MarkdownFromText)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TabsToText)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TabsToTextFromText)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
