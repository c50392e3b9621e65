#pragma once
// A test host for guest applications: it listens for a guest, starts guest processes, runs the
// handshake, sends host messages, maps the announced surfaces and reads presented frames.
// Everything here follows docs/host-channel.md and shares no code with the guest framework.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "guest_host/wire.hpp"

namespace guest_host {

using std::chrono::milliseconds;

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// One received frame of the channel: its payload and the descriptors it carried (the
// out-of-line memory already read and closed).
struct Datagram {
  Bytes payload;
  std::vector<Fd> ends;
};

// Host-side framing, written from the document.
std::expected<void, std::string> send_datagram(int socket, const Bytes& payload,
                                               bool out_of_line = false,
                                               const std::vector<int>& ends = {});
std::expected<Datagram, std::string> receive_datagram(int socket, milliseconds timeout);

// A copy of one presented surface: rows of `stride` bytes, pixels in B, G, R, A order.
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  Bytes pixels;

  // (b, g, r, a) of the pixel at (x, y), y counted from the first row.
  [[nodiscard]] std::array<std::uint8_t, 4> bgra(std::uint32_t x, std::uint32_t y) const;
  // Writes the frame as an RGBA PNG file.
  [[nodiscard]] bool write_png(const std::filesystem::path& file) const;
};

// Writes an 8-bit RGBA PNG (stored deflate blocks, no compression).
bool write_png_rgba(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba);

// True while the shared-memory object of surface `id` exists.
bool surface_exists(std::uint32_t id);

struct GuestOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Set in the guest's environment on top of this process's own (TAVRIN_IPC_SERVER is added).
  std::vector<std::pair<std::string, std::string>> env;
  // Removed from the guest's environment.
  std::vector<std::string> unset;
};

// What a host and the guests it starts share: the channel the guest's messages arrive on, the
// messages taken from it but not read yet, and the surfaces of the latest announcement. When a
// guest ends without unlinking its surfaces (killed by a signal), the host unlinks them.
struct GuestChannel {
  Fd from_guest;
  std::deque<Bytes> unread;
  std::vector<std::uint32_t> surfaces;

  // Takes every message the guest sent before it ended, keeping them for the host to read, and
  // unlinks the surfaces of the latest announcement among all the host has seen.
  void release_surfaces_of_ended_guest();
};

// A guest process started by the host. Killed when dropped while still running; the surfaces of a
// guest that was killed, by this host or by a signal from elsewhere, are unlinked.
class GuestProcess {
 public:
  GuestProcess() = default;
  GuestProcess(pid_t pid, std::filesystem::path log, std::shared_ptr<GuestChannel> channel = nullptr)
      : pid_(pid), log_(std::move(log)), channel_(std::move(channel)) {}
  GuestProcess(GuestProcess&& o) noexcept
      : pid_(std::exchange(o.pid_, -1)),
        log_(std::move(o.log_)),
        status_(o.status_),
        channel_(std::move(o.channel_)) {}
  GuestProcess& operator=(GuestProcess&&) = delete;
  GuestProcess(const GuestProcess&) = delete;
  ~GuestProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The exit status (or 128 + signal number) once the guest has ended within `timeout`.
  std::optional<int> wait_exit(milliseconds timeout);
  void kill();
  // What the guest wrote to standard output and standard error so far.
  [[nodiscard]] std::string output() const;

 private:
  void ended(int status);

  pid_t pid_ = -1;
  std::filesystem::path log_;
  std::optional<int> status_;
  std::shared_ptr<GuestChannel> channel_;
};

// Surfaces of one announcement, mapped read-only.
struct MappedSurface {
  SurfaceInfo info;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

class TestHost {
 public:
  // Listens on a fresh name in the abstract namespace.
  static std::expected<TestHost, std::string> listen();
  // Listens on a filesystem path.
  static std::expected<TestHost, std::string> listen_at(const std::filesystem::path& path);

  TestHost(TestHost&&) noexcept;
  TestHost& operator=(TestHost&&) noexcept;
  ~TestHost();

  // The value for TAVRIN_IPC_SERVER.
  [[nodiscard]] const std::string& server_name() const { return name_; }

  // Starts a guest with TAVRIN_IPC_SERVER pointing at this host; its output goes to `log`.
  std::expected<GuestProcess, std::string> spawn(const GuestOptions& options,
                                                 const std::filesystem::path& log);

  // Accepts one guest connection and takes the guest's two channel ends.
  std::expected<void, std::string> accept_guest(milliseconds timeout);

  // Sends one host message.
  std::expected<void, std::string> send(const Bytes& payload, bool out_of_line = false);

  // The next guest message. Announcements are mapped as they arrive.
  std::expected<GuestMessage, std::string> receive(milliseconds timeout);
  // Messages up to and including the first with `index`; the earlier ones land in `skipped`.
  std::expected<GuestMessage, std::string> receive_until(std::uint32_t index, milliseconds timeout,
                                                         std::vector<GuestMessage>* skipped = nullptr);
  // True when no guest message arrives within `quiet`.
  bool nothing_within(milliseconds quiet);

  struct Handshake {
    Ack ack;
    Announce announce;
  };
  // Accepts, sends `Initialize`, and waits for `InitializeAck` and the first announcement.
  std::expected<Handshake, std::string> handshake(const InitializeSpec& spec, milliseconds timeout);

  // The presented surface's pixels.
  std::expected<Frame, std::string> read_frame(const Present& present) const;

  // Closes the host's channel ends (the guest sees a disconnection).
  void close_channels();
  // Closes only the receiving end: the guest's sends fail, its receives still work.
  void close_from_guest();

  [[nodiscard]] const std::map<std::uint32_t, Announce>& announcements() const { return announced_; }

 private:
  TestHost() = default;
  void map_announcement(const Announce& announce);
  void unmap_all();

  Fd listener_;
  std::string name_;
  std::filesystem::path socket_path_;
  Fd to_guest_;
  std::shared_ptr<GuestChannel> channel_ = std::make_shared<GuestChannel>();
  std::map<std::uint32_t, Announce> announced_;
  std::map<std::uint32_t, std::vector<MappedSurface>> mapped_;
};

}  // namespace guest_host
