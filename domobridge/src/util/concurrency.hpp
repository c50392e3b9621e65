#pragma once
// Fan-out for tool bodies that send several Home Assistant requests at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace domobridge::util {

// Runs `task(i)` for every i in [0, count) on worker threads, at most `max_in_flight` at a time, and
// gives the results in index order, whatever order the tasks finish in. The calling thread works
// too. Tasks must not throw.
template <class Task>
auto run_concurrently(std::size_t count, std::size_t max_in_flight, Task task) {
  using R = std::invoke_result_t<Task&, std::size_t>;
  std::vector<std::optional<R>> slots(count);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) slots[i].emplace(task(i));
  };
  const std::size_t threads = std::min(count, std::max<std::size_t>(max_in_flight, 1));
  {
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
  }
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

// Runs `task(i)` for every i in [0, count) on worker threads, at most `max_in_flight` at a time, and
// hands each result to `consume(i, result)` on the calling thread in index order, each as soon as it
// and every result before it have arrived (so a slow first task holds back the handling of later
// ones, never their running). Tasks and `consume` must not throw.
template <class Task, class Consume>
void run_concurrently_in_order(std::size_t count, std::size_t max_in_flight, Task task, Consume consume) {
  using R = std::invoke_result_t<Task&, std::size_t>;
  std::vector<std::optional<R>> slots(count);
  std::mutex mutex;
  std::condition_variable arrived;
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      R value = task(i);
      {
        std::lock_guard lock(mutex);
        slots[i].emplace(std::move(value));
      }
      arrived.notify_all();
    }
  };
  const std::size_t threads = std::min(count, std::max<std::size_t>(max_in_flight, 1));
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<R> value;
    {
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return slots[i].has_value(); });
      value = std::move(slots[i]);
      slots[i].reset();
    }
    consume(i, std::move(*value));
  }
}

// Runs `task` on a thread of its own and waits at most `limit` for its result. A task that is late
// finishes on its own and its result is dropped, so it must own everything it uses (copies of
// clients, shared handles).
template <class Task>
auto call_within(std::chrono::milliseconds limit, Task task) -> std::optional<std::invoke_result_t<Task&>> {
  using R = std::invoke_result_t<Task&>;
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> value;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, task = std::move(task)]() mutable {
    R value = task();
    {
      std::lock_guard lock(shared->mutex);
      shared->value.emplace(std::move(value));
    }
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, limit, [&] { return shared->value.has_value(); })) return std::nullopt;
  return std::move(shared->value);
}

}  // namespace domobridge::util
