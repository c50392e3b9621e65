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

  struct Contents {
    std::unordered_map<std::string, OperationRecord> records;
    std::size_t max_operations = kMaxOperations;
    double cleanup_interval_ms = kCleanupIntervalMs;
    double last_cleanup = 0;  // wall-clock milliseconds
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

  // Calendar time in milliseconds, for the records' times.
  double now_ms() const { return util::wall_ms(*clock_); }
  const util::Clock& clock() const { return *clock_; }

 private:
  std::shared_ptr<const util::Clock> clock_;
  std::mutex mutex_;
  Contents contents_;
};

}  // namespace domobridge
