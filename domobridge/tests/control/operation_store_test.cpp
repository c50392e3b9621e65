// The operation store: insertion, the clean-up rules and their thresholds, the hard limit, and
// updates; time runs on a fake clock.
#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"
#include "tools/operation_store.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;

constexpr double kMinute = 60000.0;

// The fixture shares one fake clock with the store, so `clock->advance` moves `store.now_ms()` and
// with it every age and timeout the store compares against.
class OperationStoreTest : public ::testing::Test {
 protected:
  // A record of this status started `age_ms` before the clock's current time.
  OperationRecord record(const std::string& id, OperationStatus status, double age_ms,
                         std::uint64_t timeout_ms = 10000) {
    OperationRecord r;
    r.operation_id = id;
    r.entity_id = "light.x";
    r.action = "light.turn_on";
    r.status = status;
    // The age is counted back from the clock's current time. A record made right after an
    // `advance` is therefore still `age_ms` old at that moment.
    r.started_at = store.now_ms() - age_ms;
    r.timeout_ms = timeout_ms;
    // Finished records are stamped as completing the instant they started, so their time since
    // completion equals `age_ms`. Tests that need another completion time overwrite `completed_at`
    // afterwards.
    if (status != OperationStatus::Pending) r.completed_at = r.started_at;
    return r;
  }

  void insert(OperationRecord r) {
    // `store.insert` takes the lock handle as its first argument, so each insert goes through a
    // held lock. The other helpers likewise take the lock only for their own call.
    auto held = store.lock();
    store.insert(held, std::move(r));
  }

  std::size_t size() { return store.lock()->records.size(); }
  bool has(const std::string& id) { return store.lock()->records.contains(id); }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  OperationStore store{clock};
};

// The clock is first moved five minutes past zero so the clean-up interval has already run out.
// 800 records is exactly 80% of the 1000 the eviction test fills to, and the clean-up waits for
// the count to go above that.
TEST_F(OperationStoreTest, CleanUpStartsAbove80PercentOnceTheIntervalHasPassed) {
  clock->advance(5min);
  for (int i = 0; i < 800; ++i) insert(record("old" + std::to_string(i), OperationStatus::Completed, 10 * kMinute));
  EXPECT_EQ(size(), 800u);  // 800 records are never cleaned, whatever their age
  // The 801st record pushes the count above 800. The clean-up then drops all 800 completed
  // records, which are ten minutes old, and keeps only this fresh pending one.
  insert(record("new", OperationStatus::Pending, 0));
  EXPECT_EQ(size(), 1u);
  EXPECT_TRUE(has("new"));
  // The run is stamped with the current time, and that stamp gates the next run.
  EXPECT_EQ(store.lock()->last_cleanup, store.now_ms());

  // Not again before another five minutes.
  for (int i = 0; i < 801; ++i) insert(record("again" + std::to_string(i), OperationStatus::Failed, 10 * kMinute));
  // 801 failed records plus "new" makes 802. They are all kept because five minutes have not yet
  // passed since `last_cleanup`.
  EXPECT_EQ(size(), 802u);
  clock->advance(5min);
  insert(record("later", OperationStatus::Pending, 0));
  // "new" has a 10000 ms timeout and is now five minutes old, so it counts as overdue and goes
  // with the failed ones.
  EXPECT_EQ(size(), 1u);  // the failed ones and "new", whose limit has passed, are gone
  EXPECT_TRUE(has("later"));
}

// Eight chosen records plus 793 fillers make the 801 insertions that set off the clean-up. The
// kept and gone lists below show the age limit for each status.
TEST_F(OperationStoreTest, WhichRecordsTheCleanUpRemoves) {
  clock->advance(5min);
  insert(record("completed-4min", OperationStatus::Completed, 4 * kMinute));
  insert(record("completed-6min", OperationStatus::Completed, 6 * kMinute));
  insert(record("failed-30s", OperationStatus::Failed, 0.5 * kMinute));
  // Failed records go sooner than completed ones: one 30 seconds old stays, but one two minutes
  // old is removed.
  insert(record("failed-2min", OperationStatus::Failed, 2 * kMinute));
  insert(record("pending-within", OperationStatus::Pending, 5000, 10000));
  // A pending record is removed once its age passes its own timeout: 11000 ms against 10000. One
  // at 5000 ms stays.
  insert(record("pending-over", OperationStatus::Pending, 11000, 10000));
  // Timed-out records go too, five minutes after they timed out.
  OperationRecord timed_out_long_ago = record("timeout-old", OperationStatus::Timeout, 60 * kMinute);
  // This overrides the completion time that `record` set, which was the start 60 minutes ago. For
  // a timed-out record, the time since completion is what decides.
  timed_out_long_ago.completed_at = store.now_ms() - 6 * kMinute;
  insert(timed_out_long_ago);
  OperationRecord timed_out_lately = record("timeout-recent", OperationStatus::Timeout, 60 * kMinute);
  timed_out_lately.completed_at = store.now_ms() - 1 * kMinute;
  insert(timed_out_lately);
  // Young pending records up to the 801st insertion, which runs the clean-up.
  for (int i = 0; i < 793; ++i) insert(record("filler" + std::to_string(i), OperationStatus::Pending, 0, 3600000));
  // Each filler has a one-hour timeout, so none of them is removed.
  EXPECT_EQ(store.lock()->last_cleanup, store.now_ms());
  for (const char* kept : {"completed-4min", "failed-30s", "pending-within", "timeout-recent", "filler792"})
    EXPECT_TRUE(has(kept)) << kept;
  for (const char* gone : {"completed-6min", "failed-2min", "pending-over", "timeout-old"}) EXPECT_FALSE(has(gone)) << gone;
}

TEST_F(OperationStoreTest, EvictsTheEarliestCompletedAboveTheMaximumAndNothingElse) {
  for (int i = 0; i < 1000; ++i) {
    OperationRecord r = record("c" + std::to_string(i), OperationStatus::Completed, 0);
    // Moving the start five minutes ahead keeps each record young even after the clock is advanced
    // below. Their `completed_at` values of 1000–1999 ms are also under five minutes before the
    // later time of 300000 ms.
    r.started_at += 5 * kMinute;  // still young when the clean-up runs
    r.completed_at = 1000.0 + i;
    insert(r);
  }
  clock->advance(5min);
  OperationRecord last = record("c-last", OperationStatus::Completed, 0);
  last.completed_at = 5000.0;
  // This is insertion 1001, with the latest completion time of all (5000). Eviction brings the
  // count back to 1000 by removing only c0, whose completion at 1000.0 is the earliest.
  insert(last);
  EXPECT_EQ(size(), 1000u);
  EXPECT_FALSE(has("c0"));
  EXPECT_TRUE(has("c1"));

  // Pending records are never evicted.
  OperationStore pending_store{clock};
  // The same lock handle is held for this whole block, for every insert and for the checks.
  auto held = pending_store.lock();
  for (int i = 0; i < 1000; ++i)
    pending_store.insert(held, record("p" + std::to_string(i), OperationStatus::Pending, 0, 3600000));
  clock->advance(5min);
  pending_store.insert(held, record("p-last", OperationStatus::Pending, 0, 3600000));
  EXPECT_EQ(held->last_cleanup, pending_store.now_ms());
  // The clean-up ran but left all 1001 pending records in place, so the store goes past 1000 when
  // nothing is evictable.
  EXPECT_EQ(held->records.size(), 1001u);
}

TEST_F(OperationStoreTest, HardLimitBoundsTheStoreWhateverTheStatuses) {
  // Lowering the hard limit to 20 lets a small store show the trimming.
  store.lock()->hard_limit = 20;
  // Ages of 1000 − i ms make p0 and t0 the oldest of each kind. The one-hour timeouts keep the
  // pending records from expiring.
  for (int i = 0; i < 10; ++i) insert(record("p" + std::to_string(i), OperationStatus::Pending, 1000 - i, 3600000));
  for (int i = 0; i < 10; ++i) insert(record("t" + std::to_string(i), OperationStatus::Timeout, 1000 - i));
  EXPECT_EQ(size(), 20u);
  insert(record("newest", OperationStatus::Pending, 0, 3600000));
  // Down to 18: the three oldest finished records go first.
  EXPECT_EQ(size(), 18u);
  for (const char* gone : {"t0", "t1", "t2"}) EXPECT_FALSE(has(gone)) << gone;
  EXPECT_TRUE(has("t3"));
  EXPECT_TRUE(has("p0"));
  EXPECT_TRUE(has("newest"));
}

TEST_F(OperationStoreTest, UpdatesSetStatusTimeAndWhatIsGiven) {
  insert(record("op", OperationStatus::Pending, 0));
  // Advancing 1.5 seconds makes the completion time that the update stamps exactly 1500 ms after
  // the start.
  clock->advance(1500ms);
  {
    auto held = store.lock();
    store.update_operation_record(held, "op", OperationStatus::Timeout, "Operation timed out");
    // An update for an id the store does not hold adds nothing, which the final size check of 1
    // confirms.
    store.update_operation_record(held, "unknown", OperationStatus::Completed);  // ignored
    // A `nullopt` error leaves the earlier error in place, while the given actual state is stored.
    store.update_operation_record(held, "op", OperationStatus::Completed, std::nullopt, nlohmann::ordered_json{{"s", 1}});
    const OperationRecord& r = held->records.at("op");
    EXPECT_EQ(r.status, OperationStatus::Completed);
    EXPECT_EQ(r.error, "Operation timed out");  // kept: the update brought none
    EXPECT_EQ(r.actual_state, (nlohmann::ordered_json{{"s", 1}}));
    EXPECT_EQ(*r.completed_at - r.started_at, 1500.0);
    EXPECT_EQ(held->records.size(), 1u);
  }
}

TEST(OperationIds, AreRandomVersion4Uuids) {
  // The pattern demands lowercase hex, a version digit of 4 and a variant digit of 8, 9, a or b.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string a = OperationStore::new_operation_id();
  const std::string b = OperationStore::new_operation_id();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  // Two calls in a row must not give the same id.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace domobridge::testing
