/*
 * Runs submitted jobs on detached threads that the pool starts on demand, up to a fixed cap.
 * `submit` queues a job under the mutex and then either wakes an idle worker or starts a new one.
 * Workers take jobs from the front of the queue and run them with the lock released. A timer
 * thread is started only when a queued job has a deadline; it sleeps until the earliest deadline
 * and refuses the jobs whose deadline has passed.
 */
#include "worker_pool.hpp"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "vexa/log.hpp"
#include "vexa/mcp/server.hpp"

namespace vexa::mcp::detail {

std::shared_ptr<WorkerPool> WorkerPool::create(std::size_t max_threads) {
  // A cap of 0 is raised to 1, so the pool can always have at least one worker.
  return std::shared_ptr<WorkerPool>(new WorkerPool(max_threads == 0 ? 1 : max_threads));
}

bool WorkerPool::start_thread(void (WorkerPool::*body)()) {
  try {
    // The lambda holds a shared_ptr to the pool, so each detached thread keeps the pool alive
    // while its loop runs.
    std::thread([self = shared_from_this(), body] { ((*self).*body)(); }).detach();
    return true;
  } catch (const std::system_error& e) {
    VLOG_WARN(kLogTarget, "could not start a thread: {}", e.what());
    return false;
  }
}

void WorkerPool::submit(Job job) {
  std::vector<Job> refused;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(job));
    // Each idle worker takes one job, so the new job is covered only when there are at least as
    // many idle workers as queued jobs. Example: with one idle worker and one job already queued
    // but not yet taken, idle_ is 1 and size is 2, so a thread is started.
    if (idle_ >= queue_.size()) {
      work_cv_.notify_one();
      return;
    }
    if (threads_ < max_threads_) {
      ++threads_;
      if (start_thread(&WorkerPool::worker_loop)) return;
      --threads_;
      // Without any thread nothing queued would ever start: refuse it rather than keep it for ever.
      if (threads_ == 0) {
        refused.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
      }
    }
    // `refused.empty()` is tested first because a refused queue has been cleared, and back() must
    // not be read from it. A waiting timer is woken so that it rescans for an earlier deadline.
    if (refused.empty() && queue_.back().deadline != Clock::time_point::max()) {
      if (!timer_running_) timer_running_ = start_thread(&WorkerPool::timer_loop);
      timer_cv_.notify_one();
    }
  }
  for (auto& j : refused) {
    if (j.refuse) j.refuse();
  }
}

void WorkerPool::close() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  work_cv_.notify_all();
  timer_cv_.notify_all();
  // The jobs' captures are released here, outside the lock.
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty() && !closed_) {
      ++idle_;
      work_cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      --idle_;
    }
    // After close, a worker runs none of the jobs still queued.
    if (closed_) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job.run();
    job = Job{};  // the job's captures are released before the lock is taken again
    lock.lock();
  }
  --threads_;
}

void WorkerPool::timer_loop() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    auto earliest = Clock::time_point::max();
    for (const auto& job : queue_) earliest = std::min(earliest, job.deadline);
    // With no deadline left, the timer ends and clears timer_running_, so the next submit that
    // carries a deadline starts a new timer.
    if (earliest == Clock::time_point::max()) break;
    if (Clock::now() < earliest) {
      timer_cv_.wait_until(lock, earliest);
      continue;
    }
    std::vector<Job> expired;
    const auto now = Clock::now();
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->deadline <= now) {
        expired.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    lock.unlock();
    for (auto& job : expired) {
      if (job.refuse) job.refuse();
    }
    expired.clear();
    lock.lock();
  }
  timer_running_ = false;
}

}  // namespace vexa::mcp::detail
