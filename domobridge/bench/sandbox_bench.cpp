// Speed of the transform sandbox over a generated dashboard of about 1 MiB: lexing and parsing a
// 64 KiB program, a member set on every card by nested for loops and by an index loop (which must
// cost about the same: reads do not copy the configuration), and 100,000 while iterations of
// integer arithmetic. Times include reading the configuration into the sandbox and back.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "util/python_sandbox/lexer.hpp"
#include "util/python_sandbox/parser.hpp"
#include "util/python_sandbox/python_sandbox.hpp"
#include "vexa/json_text.hpp"

namespace {

using domobridge::util::python_sandbox::run_python_transform;
using nlohmann::ordered_json;

// Each card is fixed by its index. The type cycles through tile, entities and markdown by i % 3,
// the room repeats every 37 indices, and columns runs from 1 to 4. For example, card(40) is an
// "entities" card in room_3 with 1 column.
ordered_json card(std::size_t i) {
  const std::string room = "room_" + std::to_string(i % 37);
  return {{"type", i % 3 == 0 ? "tile" : (i % 3 == 1 ? "entities" : "markdown")},
          {"entity", "light." + room + "_ceiling_" + std::to_string(i)},
          {"name", "Ceiling light " + std::to_string(i)},
          {"icon", "mdi:lightbulb"},
          {"tap_action", {{"action", "toggle"}}},
          {"entities", {"sensor." + room + "_temperature", "sensor." + room + "_humidity"}},
          {"state_color", true},
          {"columns", static_cast<std::int64_t>(i % 4 + 1)}};
}

// 2,000 cards in the first view, and more views until the JSON text reaches 1 MiB.
const ordered_json& dashboard() {
  // The static local is built once, on the first call, and every benchmark copies from it, so the
  // generation cost falls outside all timings.
  static const ordered_json config = [] {
    ordered_json views = ordered_json::array();
    ordered_json first = {{"title", "Main"}, {"path", "main"}, {"cards", ordered_json::array()}};
    for (std::size_t i = 0; i < 2000; ++i) first["cards"].push_back(card(i));
    views.push_back(first);
    ordered_json c = {{"title", "Home"}, {"views", views}};
    // The size test runs before each view is added, so the finished text may pass 1 MiB by up to
    // one view's worth of bytes.
    for (std::size_t v = 1; vexa::json::dump(c).size() < (1u << 20); ++v) {
      ordered_json view = {{"title", "View " + std::to_string(v)}, {"cards", ordered_json::array()}};
      for (std::size_t i = 0; i < 200; ++i) view["cards"].push_back(card(v * 1000 + i));
      c["views"].push_back(view);
    }
    return c;
  }();
  return config;
}

void run_over_dashboard(benchmark::State& state, const std::string& program) {
  for (auto _ : state) {
    // The copy is made with timing paused because each transform mutates its configuration. Every
    // iteration then starts from the untouched dashboard, and only reading in, running and writing
    // back are timed.
    state.PauseTiming();
    ordered_json config = dashboard();
    state.ResumeTiming();
    // A returned failure message marks the benchmark as errored instead of reporting the time of a
    // program that did not run through.
    if (auto failure = run_python_transform(program, config)) state.SkipWithError(failure->c_str());
    benchmark::DoNotOptimize(config);
  }
}

// A single assignment makes this close to the bare cost of moving the configuration into the
// sandbox and back, a baseline for the other programs.
void BM_ReadAndWriteBack(benchmark::State& state) { run_over_dashboard(state, "config['title'] = 'New'"); }

void BM_ForLoopsSetMember(benchmark::State& state) {
  run_over_dashboard(state,
                     "for v in config['views']:\n"
                     "    for c in v['cards']:\n"
                     "        c['seen'] = True\n");
}

// Each pass re-evaluates len() and the full subscript chain. The loop only walks the 2,000 cards
// of the first view.
void BM_IndexLoopSetMember(benchmark::State& state) {
  run_over_dashboard(state,
                     "i = 0\n"
                     "while i < len(config['views'][0]['cards']):\n"
                     "    config['views'][0]['cards'][i]['seen'] = True\n"
                     "    i += 1\n");
}

// Binding a whole card to a variable on each pass measures what reading one card costs. With i % 3
// == 0 marking tiles, n ends at 667 of the 2,000 cards.
void BM_IndexLoopReadCard(benchmark::State& state) {
  run_over_dashboard(state,
                     "i = 0\n"
                     "n = 0\n"
                     "while i < len(config['views'][0]['cards']):\n"
                     "    card = config['views'][0]['cards'][i]\n"
                     "    if card['type'] == 'tile': n += 1\n"
                     "    i += 1\n"
                     "config['tiles'] = n\n");
}

void BM_WhileArithmetic(benchmark::State& state) {
  const std::string program =
      "i = 0\n"
      "s = 0\n"
      "while i < 100000:\n"
      "    s = (s + i * 7) % 1000003\n"
      "    i += 1\n"
      "config['s'] = s\n";
  for (auto _ : state) {
    // The configuration starts empty, so the time is almost all the 100,000 interpreted loop
    // iterations.
    ordered_json config = ordered_json::object();
    if (auto failure = run_python_transform(program, config)) state.SkipWithError(failure->c_str());
    benchmark::DoNotOptimize(config);
  }
}

// A program of 64 KiB made of the kinds of lines transforms hold.
std::string program_64k() {
  static const char* const lines[] = {
      "for v in config['views']:\n",
      "    if v.get('path') == 'main' and len(v['cards']) > 0:\n",
      "        v['icon'] = 'mdi:home'\n",
      "        for c in v['cards']:\n",
      "            c['name'] = c['name'].upper() + ' (' + str(c.get('columns', 1)) + ')'\n",
      "    elif 'badges' not in v: v['badges'] = [1, -2, 3.5, {'a': None, 'b': [True, False]}]\n",
      "x = config['views'][0]['cards'][-1]['entities'][0].split('.')\n",
      "# a comment line between statements\n",
  };
  std::string out;
  // Appending stops once the text reaches 64 KiB minus 200 bytes. No line is near 200 bytes long,
  // so the program stays just under 64 KiB.
  for (std::size_t i = 0; out.size() < 64 * 1024 - 200; ++i) out += lines[i % 8];
  return out;
}

void BM_LexAndParse64KiB(benchmark::State& state) {
  using namespace domobridge::util::python_sandbox;
  const std::string program = program_64k();
  for (auto _ : state) {
    // The program is only lexed and parsed here; it is never run.
    SandboxProgram parsed = parse_program(tokenize(program));
    benchmark::DoNotOptimize(parsed);
  }
  // The bytes reported per second come from the iteration count times the program's length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}

}  // namespace

BENCHMARK(BM_LexAndParse64KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWriteBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForLoopsSetMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoopSetMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoopReadCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileArithmetic)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
