#pragma once
// A channel that carries at most one message from a worker thread to the main loop, which polls
// it without waiting. Dropping the sender without sending closes the channel; a message sent
// after the receiver is gone is discarded.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace cinepane {

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_alive = true;
};

enum class PollStatus { Empty, Closed, Ready };

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<OneShotState<T>> s) : state_(std::move(s)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  OneShotSender(const OneShotSender&) = delete;
  ~OneShotSender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  void send(T value) && {
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      state_->sender_alive = false;
    }
    state_.reset();
  }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> s) : state_(std::move(s)) {}

  // Takes the message if one is waiting. Empty: the sender may still send. Closed: it never will.
  PollStatus try_receive(std::optional<T>& out) {
    if (!state_) return PollStatus::Closed;
    std::lock_guard lock(state_->mutex);
    if (state_->value) {
      out = std::move(state_->value);
      state_->value.reset();
      state_->sender_alive = false;
      return PollStatus::Ready;
    }
    return state_->sender_alive ? PollStatus::Empty : PollStatus::Closed;
  }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace cinepane
