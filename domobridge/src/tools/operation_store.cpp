#include "tools/operation_store.hpp"

namespace domobridge {

OperationStore::OperationStore(std::shared_ptr<const util::Clock> clock) : clock_(std::move(clock)) {
  contents_.last_cleanup = now_ms();
}

}  // namespace domobridge
