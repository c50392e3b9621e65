/*
 * Keeps operation records in a map guarded by one mutex. insert and update take the caller's
 * Locked handle as proof that the lock is held, so they never lock anything themselves. Every
 * insertion runs cleanup_check, which limits the map in two stages. First, a timed sweep drops
 * expired records and evicts the oldest completed ones. Then a hard limit evicts records by age.
 * All times are wall-clock milliseconds from the injected clock.
 */
#include "tools/operation_store.hpp"

#include <uuid/uuid.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace domobridge {
namespace {

// How long finished records stay after their start (completed, failed) or after they timed out.
constexpr double kCompletedKeepMs = 300000.0;
constexpr double kFailedKeepMs = 60000.0;
constexpr double kTimedOutKeepMs = 300000.0;

// max × 80 / 100 in integer arithmetic, without overflowing for huge limits.
std::size_t fill_threshold(std::size_t max) {
  // Example: max 1000 gives 80000 / 100 = 800, so a sweep needs at least 801 records.
  return max > std::numeric_limits<std::size_t>::max() / 80 ? max / 100 * 80 : max * 80 / 100;
}

}  // namespace

OperationStore::OperationStore(std::shared_ptr<const util::Clock> clock) : clock_(std::move(clock)) {
  // The first timed sweep therefore waits one full cleanup interval after creation.
  contents_.last_cleanup = now_ms();
}

std::string OperationStore::new_operation_id() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 UUID characters plus the terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

void OperationStore::insert(const Locked& held, OperationRecord record) const {
  Contents& contents = *held;
  // Copied first, because the record itself is moved in the same call.
  std::string id = record.operation_id;
  contents.records.insert_or_assign(std::move(id), std::move(record));
  cleanup_check(contents);
}

void OperationStore::update_operation_record(const Locked& held, std::string_view operation_id,
                                             OperationStatus status, std::optional<std::string> error,
                                             std::optional<nlohmann::ordered_json> result) const {
  auto it = held->records.find(std::string(operation_id));
  if (it == held->records.end()) return;
  OperationRecord& record = it->second;
  record.status = status;
  // Stamped on every update. A record set to Timeout later ages from this stamp.
  record.completed_at = now_ms();
  if (error) record.error = std::move(*error);
  if (result) record.actual_state = std::move(*result);
}

void OperationStore::cleanup_check(Contents& contents) const {
  auto& records = contents.records;
  const double now = now_ms();
  // Both conditions must hold. With the defaults, that means 801 or more records and at least
  // 300000 ms since the last sweep.
  if (records.size() > fill_threshold(contents.max_operations) && now - contents.last_cleanup >= contents.cleanup_interval_ms) {
    const double fresh = now_ms();
    std::erase_if(records, [&](const auto& entry) {
      const OperationRecord& r = entry.second;
      switch (r.status) {
        case OperationStatus::Pending:
          // A pending record expires once its own timeout has passed. Example: started_at 1000 and
          // timeout_ms 5000 are dropped once fresh exceeds 6000.
          return fresh - r.started_at > static_cast<double>(r.timeout_ms);
        case OperationStatus::Completed:
          // Completed and failed records age from their start, not from their completion.
          return now - r.started_at > kCompletedKeepMs;
        case OperationStatus::Failed:
          return now - r.started_at > kFailedKeepMs;
        case OperationStatus::Timeout:
          // Kept a while after they timed out, then dropped like the others.
          return now - r.completed_at.value_or(r.started_at) > kTimedOutKeepMs;
      }
      return false;
    });
    // Only completed records are evicted here, oldest completion first, with a missing stamp
    // counting as 0. Pending, failed and timed-out records stay, so the store can remain above
    // max_operations.
    if (records.size() > contents.max_operations) {
      std::vector<std::pair<double, const std::string*>> completed;
      for (const auto& [id, r] : records)
        if (r.status == OperationStatus::Completed) completed.emplace_back(r.completed_at.value_or(0), &id);
      std::sort(completed.begin(), completed.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      // Example: 1050 records including 30 completed, with a max of 1000, evicts all 30 and leaves
      // 1020.
      const std::size_t evict = std::min(completed.size(), records.size() - contents.max_operations);
      std::vector<std::string> ids;
      // The ids are copied out first, because erasing destroys the keys these pointers refer to.
      for (std::size_t i = 0; i < evict; ++i) ids.push_back(*completed[i].second);
      for (const auto& id : ids) records.erase(id);
    }
    contents.last_cleanup = now;
  }

  // The hard limit: evict the oldest finished records first, then the oldest pending ones, down to
  // nine tenths of the limit so that the sort does not run on every later insertion.
  if (records.size() > contents.hard_limit) {
    struct Candidate {
      bool pending;
      double time;
      const std::string* id;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(records.size());
    for (const auto& [id, r] : records) {
      const bool pending = r.status == OperationStatus::Pending;
      candidates.push_back({pending, pending ? r.started_at : r.completed_at.value_or(r.started_at), &id});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      // Finished records sort before pending ones, and each group sorts oldest first. Pending
      // records are evicted only when there are not enough finished ones.
      return a.pending != b.pending ? !a.pending : a.time < b.time;
    });
    // Example: a hard limit of 10000 keeps 9000, so 10001 records lose 1001. The size exceeds the
    // limit, which is at least `keep`, so the subtraction below cannot wrap.
    const std::size_t keep = contents.hard_limit - contents.hard_limit / 10;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < records.size() - keep; ++i) ids.push_back(*candidates[i].id);
    for (const auto& id : ids) records.erase(id);
  }
}

}  // namespace domobridge
