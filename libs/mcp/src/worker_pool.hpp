#pragma once
// Threads for requests, started on demand up to a cap. A job that finds no idle thread starts a new
// one while the pool is below its cap, and otherwise waits in a first-in, first-out queue. A job may
// carry a deadline by which it must have started: a job still queued then is taken out and refused
// (its `refuse` runs in place of `run`), so that no job waits longer than its own time limit allows.
//
// Threads are detached and keep the pool alive; `close` drops the queued jobs (without refusing
// them) and lets idle threads end, while jobs already running carry on to their end.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vexa::mcp::detail {

class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  using Clock = std::chrono::steady_clock;

  struct Job {
    std::function<void()> run;
    // Runs instead of `run` when the job could not start: its deadline passed in the queue, or no
    // thread could be started for it. Optional.
    std::function<void()> refuse;
    Clock::time_point deadline = Clock::time_point::max();
  };

  static std::shared_ptr<WorkerPool> create(std::size_t max_threads);

  void submit(Job job);
  void close();

 private:
  explicit WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}
  void worker_loop();
  void timer_loop();
  // Starts a thread running `body` on this pool; false when the system refuses one.
  bool start_thread(void (WorkerPool::*body)());

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable work_cv_;   // idle workers wait here
  std::condition_variable timer_cv_;  // the deadline watcher waits here
  std::deque<Job> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool timer_running_ = false;
  bool closed_ = false;
};

}  // namespace vexa::mcp::detail
