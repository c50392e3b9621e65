#pragma once
// The store of tracked device-control operations: created empty at start-up, held by the server and
// shared by every tool call. Its contents are reached only through `lock()`, which holds the store's
// one lock for as long as the caller keeps the returned handle (never across a Home Assistant request).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "util/clock.hpp"

namespace domobridge {

enum class OperationStatus : std::uint8_t { Pending = 0, Completed = 1, Failed = 2, Timeout = 3 };

struct OperationRecord {
  std::string operation_id;
  std::string entity_id;
  std::string action;  // "<domain>.<service>"
  std::string domain;
  std::string service;
  nlohmann::ordered_json data;
  std::optional<nlohmann::ordered_json> expected_state;
  std::optional<nlohmann::ordered_json> actual_state;
  std::optional<std::string> error;
  OperationStatus status = OperationStatus::Pending;
  double started_at = 0;  // wall-clock milliseconds
  std::optional<double> completed_at;
  std::uint64_t timeout_ms = 0;
};

class OperationStore {
 public:
  static constexpr std::size_t kMaxOperations = 1000;
  static constexpr double kCleanupIntervalMs = 300000.0;
  // The most records the store keeps whatever their status: the clean-up cannot always bring it down
  // to `max_operations` (pending records are never evicted by it), so this bound keeps a flood of
  // operations from growing the store without end.
  static constexpr std::size_t kHardLimit = 10 * kMaxOperations;

  struct Contents {
    std::unordered_map<std::string, OperationRecord> records;
    std::size_t max_operations = kMaxOperations;
    double cleanup_interval_ms = kCleanupIntervalMs;
    double last_cleanup = 0;  // wall-clock milliseconds
    std::size_t hard_limit = kHardLimit;
  };

  // The contents, with the store's lock held until this handle is dropped.
  class Locked {
   public:
    Contents& operator*() const { return *contents_; }
    Contents* operator->() const { return contents_; }

   private:
    friend class OperationStore;
    Locked(std::mutex& m, Contents& c) : lock_(m), contents_(&c) {}
    std::unique_lock<std::mutex> lock_;
    Contents* contents_;
  };

  // An empty store whose last clean-up is the creation time; `clock` gives every time it records.
  explicit OperationStore(std::shared_ptr<const util::Clock> clock = util::system_clock_handle());

  Locked lock() { return Locked(mutex_, contents_); }

  // Puts a record under its id (replacing one already there), then runs the clean-up check. `held` is
  // this store's lock, kept by the caller.
  void insert(const Locked& held, OperationRecord record) const;

  // Sets the status of the record with this id, stamps `completed_at` with the current time, and
  // replaces its error and its result when they are given. An id that no record has is ignored.
  void update_operation_record(const Locked& held, std::string_view operation_id, OperationStatus status,
                               std::optional<std::string> error = std::nullopt,
                               std::optional<nlohmann::ordered_json> result = std::nullopt) const;

  // A fresh operation id: a random version 4 UUID in lower-case text form.
  static std::string new_operation_id();

  // Calendar time in milliseconds, for the records' times.
  double now_ms() const { return util::wall_ms(*clock_); }
  const util::Clock& clock() const { return *clock_; }

 private:
  // At most once per clean-up interval, and only when the store is more than 80 % full: drops
  // records whose time is over and evicts the oldest completed ones; then holds the hard limit.
  void cleanup_check(Contents& contents) const;

  std::shared_ptr<const util::Clock> clock_;
  std::mutex mutex_;
  Contents contents_;
};

}  // namespace domobridge
