/*
 * Runs the host side of the guest channel for tests: it listens on a Unix seqpacket socket, spawns
 * the guest program with the socket name in its environment, and accepts its connection. The first
 * datagram hands over the two channel descriptors. After that, `send_datagram` and
 * `receive_datagram` carry every message in 16-byte-header frames, either inline or in a sealed
 * memfd. `handshake` performs accept, Initialize, InitializeAck and AnnounceGpuSurfaces in that
 * order. Each announcement maps the guest's shared-memory surfaces per epoch so that `read_frame`
 * can copy a presented frame. A `GuestChannel` is shared by the host and its spawned
 * `GuestProcess`es, so a guest killed by a signal can still have its surfaces unlinked.
 */
#include "guest_host/host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace guest_host {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes the low `size` bytes of `v`, least significant first; for example 0x0102 with size 4
// gives 02 01 00 00.
void put_le(Bytes& out, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

std::uint64_t get_le(const std::uint8_t* p, int size) {
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

// Waits until `fd` is readable; false on time-out.
bool wait_readable(int fd, milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The remaining time is recomputed on each pass, so a poll interrupted by a signal resumes with
  // only what is left of the deadline instead of the full timeout.
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    const int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    // A positive result also covers hang-up and error events, so a closed peer counts as readable
    // and the following recv reports it.
    if (rc > 0) return true;
    if (rc == 0) return false;
    // Failures other than EINTR are reported the same way as a time-out.
    if (errno != EINTR) return false;
  }
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    // Closes the descriptor this object already owns before taking over the other one, which is
    // left at -1 so its destructor closes nothing.
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Framing: a 16-byte header (u32 descriptor count, u8 flag, 3 zero bytes, u64 length), then the
// inline payload; or, out of line, a sealed memfd as the last descriptor.

std::expected<void, std::string> send_datagram(int socket, const Bytes& payload, bool out_of_line,
                                               const std::vector<int>& ends) {
  // The caller's descriptors are only copied into the control message and are not closed here. The
  // memfd is closed when `memfd` goes out of scope, and by then sendmsg has already passed the
  // receiver its own copy.
  std::vector<int> fds = ends;
  Fd memfd;
  if (out_of_line) {
    memfd = Fd(::memfd_create("guest-host-payload", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memfd.valid()) return std::unexpected(errno_text("memfd_create"));
    if (::write(memfd.get(), payload.data(), payload.size()) != static_cast<ssize_t>(payload.size())) {
      return std::unexpected(errno_text("write memfd"));
    }
    // Sealing against shrink, grow and write before sending lets the receiver check that the
    // payload cannot change under it.
    if (::fcntl(memfd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
      return std::unexpected(errno_text("seal memfd"));
    }
    // The memfd is always the last descriptor, which is where `receive_datagram` pops it from.
    fds.push_back(memfd.get());
  }

  Bytes frame;
  // The count includes the memfd. For example, an inline 5-byte payload with no descriptors gives
  // the header 00000000 01 000000 0500000000000000 followed by the 5 bytes, 21 bytes in all.
  put_le(frame, fds.size(), 4);
  frame.push_back(out_of_line ? 0 : 1);
  frame.insert(frame.end(), 3, 0);
  put_le(frame, payload.size(), 8);
  if (!out_of_line) frame.insert(frame.end(), payload.begin(), payload.end());

  iovec iov{frame.data(), frame.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  std::vector<unsigned char> control;
  if (!fds.empty()) {
    control.assign(CMSG_SPACE(sizeof(int) * fds.size()), 0);
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  // MSG_NOSIGNAL turns a write to a guest that has gone into an error return instead of a SIGPIPE
  // that would end the test process.
  if (::sendmsg(socket, &msg, MSG_NOSIGNAL) < 0) return std::unexpected(errno_text("sendmsg"));
  return {};
}

std::expected<Datagram, std::string> receive_datagram(int socket, milliseconds timeout) {
  if (!wait_readable(socket, timeout)) return std::unexpected(std::string("timed out"));
  std::uint8_t probe = 0;
  // Peeking one byte with MSG_TRUNC returns the whole datagram length on Linux without consuming
  // it, and that length sizes the buffer for the real read.
  const ssize_t size = ::recv(socket, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (size < 0) return std::unexpected(errno_text("recv"));
  if (size == 0) return std::unexpected(std::string("disconnected"));

  Bytes buffer(static_cast<std::size_t>(size));
  iovec iov{buffer.data(), buffer.size()};
  // There is room for up to 32 received descriptors.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * 32)];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  const ssize_t got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  if (got < 0) return std::unexpected(errno_text("recvmsg"));

  // Descriptors are collected into `d.ends` before any header check, so on every error return
  // below they are closed by their `Fd` destructors and none leak.
  Datagram d;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      d.ends.emplace_back(fd);
    }
  }
  if (got < 16) return std::unexpected(std::string("frame shorter than 16 bytes"));
  const std::uint64_t count = get_le(buffer.data(), 4);
  const std::uint8_t flag = buffer[4];
  const std::uint64_t length = get_le(buffer.data() + 8, 8);
  if (buffer[5] != 0 || buffer[6] != 0 || buffer[7] != 0) {
    return std::unexpected(std::string("header padding not zero"));
  }
  // The header count must match the descriptors actually received, including the memfd of an
  // out-of-line frame.
  if (count != d.ends.size()) return std::unexpected(std::string("descriptor count mismatch"));
  if (flag == 1) {
    // Bytes after the stated length are ignored. A length larger than the bytes received is
    // rejected.
    if (length > static_cast<std::uint64_t>(got) - 16) {
      return std::unexpected(std::string("inline payload shorter than its length"));
    }
    d.payload.assign(buffer.begin() + 16, buffer.begin() + 16 + static_cast<std::ptrdiff_t>(length));
  } else if (flag == 0) {
    if (d.ends.empty()) return std::unexpected(std::string("out-of-line frame without memfd"));
    // The memfd is removed from `ends`, so callers see only the descriptors the sender passed, and
    // it is closed when this function returns.
    Fd memfd = std::move(d.ends.back());
    d.ends.pop_back();
    const int seals = ::fcntl(memfd.get(), F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_WRITE)) {
      return std::unexpected(std::string("memfd not sealed"));
    }
    d.payload.resize(length);
    if (::pread(memfd.get(), d.payload.data(), length, 0) != static_cast<ssize_t>(length)) {
      return std::unexpected(std::string("memfd shorter than payload"));
    }
  } else {
    return std::unexpected(std::string("unknown payload flag"));
  }
  return d;
}

// ---------------------------------------------------------------------------------------------
// Frames and surfaces

std::array<std::uint8_t, 4> Frame::bgra(std::uint32_t x, std::uint32_t y) const {
  // `stride` is in bytes and each pixel takes 4 bytes. For example, x=2, y=1, stride=3840 gives
  // offset 3848. There is no bounds check, so callers keep x below width and y below height.
  const std::size_t at = std::size_t{y} * stride + std::size_t{x} * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

bool Frame::write_png(const std::filesystem::path& file) const {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto p = bgra(x, y);
      // The stored order is blue, green, red, alpha, and the PNG needs red, green, blue, alpha, so
      // the first and third bytes swap.
      rgba.insert(rgba.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return write_png_rgba(file, width, height, rgba);
}

namespace {
std::string shm_name(std::uint32_t id) { return "/tavrin-iosurface-" + std::to_string(id); }
}  // namespace

// `shm_name` starts with a slash, so the path becomes /dev/shm/ followed by the rest of the name.
bool surface_exists(std::uint32_t id) {
  struct stat st {};
  // POSIX shared memory lives in /dev/shm on Linux.
  return ::stat(("/dev/shm" + shm_name(id)).c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// Guest processes

GuestProcess::~GuestProcess() { kill(); }

void GuestProcess::ended(int status) {
  // An exit gives its own code, and a signal gives 128 plus the signal number, so SIGKILL (9)
  // becomes 137. Clearing `pid_` makes later `kill` and `wait_exit` calls use the stored status
  // instead of acting on the pid again.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  // A guest that exits unlinks its own surfaces; one ended by a signal cannot.
  if (WIFSIGNALED(status) && channel_) channel_->release_surfaces_of_ended_guest();
}

std::optional<int> GuestProcess::wait_exit(milliseconds timeout) {
  // A status already recorded, for example by `kill`, is returned without calling waitpid again.
  if (status_) return status_;
  if (pid_ < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // The call does not block, so polling every 5 ms until the deadline bounds the wait. The child
    // is reaped only when it has actually ended.
    const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      ended(status);
      return status_;
    }
    if (rc < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

void GuestProcess::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // The blocking waitpid reaps the killed child so that no zombie is left. The destructor calls
  // this, so dropping a `GuestProcess` always ends its guest.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ended(status);
}

// Drains every datagram still queued with a zero timeout and follows the latest announcement, so
// that the surface set unlinked is the last one the guest announced.
void GuestChannel::release_surfaces_of_ended_guest() {
  if (from_guest.valid()) {
    for (;;) {
      auto d = receive_datagram(from_guest.get(), milliseconds(0));
      if (!d) break;  // nothing more: the guest has ended, so everything it sent is there
      try {
        const GuestMessage message = decode_guest_message(d->payload);
        if (const auto* announce = std::get_if<Announce>(&message.parsed)) {
          surfaces.clear();
          for (const auto& s : announce->surfaces) surfaces.push_back(s.id);
        }
      } catch (const WireError&) {
      }
      // Each drained payload, even one that failed to decode, is queued in `unread`, so
      // `TestHost::receive` still returns them in their original order. Any descriptors that came
      // with them are closed here.
      unread.push_back(std::move(d->payload));
    }
  }
  for (std::uint32_t id : surfaces) ::shm_unlink(shm_name(id).c_str());
  surfaces.clear();
}

std::string GuestProcess::output() const {
  // The log holds both stdout and stderr of the guest, because `spawn` points both at it. The
  // whole file is returned.
  std::ifstream in(log_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------------------------------------
// The host

namespace {

std::expected<Fd, std::string> make_listener(const std::string& name, bool abstract) {
  // SOCK_SEQPACKET keeps message boundaries, so each frame arrives as one recvmsg.
  Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(errno_text("socket"));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  socklen_t len = 0;
  if (abstract) {
    // `addr{}` leaves sun_path[0] zero, which puts the name in the abstract namespace. The length
    // counts that leading NUL and the name with no terminator, so no file is created and nothing
    // needs unlinking.
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  } else {
    if (name.size() >= sizeof(addr.sun_path)) return std::unexpected(std::string("path too long"));
    std::memcpy(addr.sun_path, name.data(), name.size());
    // A path name is counted with its terminating NUL, which the zeroed `addr` provides.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    return std::unexpected(errno_text("bind"));
  }
  if (::listen(fd.get(), 8) != 0) return std::unexpected(errno_text("listen"));
  return fd;
}

}  // namespace

std::expected<TestHost, std::string> TestHost::listen() {
  static std::atomic<unsigned> counter{0};
  std::uint32_t salt = 0;
  // The pid, a per-process counter and a random salt keep names apart across parallel test
  // processes and repeated calls in one process. If getrandom fails, the salt is 0.
  if (::getrandom(&salt, sizeof(salt), 0) != sizeof(salt)) salt = 0;
  const std::string name = "guest-host-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + "-" + std::to_string(salt);
  auto fd = make_listener(name, true);
  if (!fd) return std::unexpected(fd.error());
  TestHost host;
  host.listener_ = std::move(*fd);
  // `name_` is the value `spawn` passes in TAVRIN_IPC_SERVER. An abstract name is given a leading
  // '@', while `listen_at` keeps the plain path.
  host.name_ = "@" + name;
  return host;
}

std::expected<TestHost, std::string> TestHost::listen_at(const std::filesystem::path& path) {
  auto fd = make_listener(path.string(), false);
  if (!fd) return std::unexpected(fd.error());
  TestHost host;
  host.listener_ = std::move(*fd);
  host.name_ = path.string();
  // Only a path-based listener records `socket_path_`, so only its destructor unlinks a file.
  host.socket_path_ = path;
  return host;
}

// The moved-from host is left with a fresh empty channel instead of a null one, so its methods can
// still dereference `channel_`. Its `mapped_` and `socket_path_` are emptied so its destructor
// neither unmaps the surfaces nor unlinks the socket now owned by this host. Guest processes
// spawned earlier keep sharing the channel that moved here.
TestHost::TestHost(TestHost&& o) noexcept
    : listener_(std::move(o.listener_)),
      name_(std::move(o.name_)),
      socket_path_(std::exchange(o.socket_path_, {})),
      to_guest_(std::move(o.to_guest_)),
      channel_(std::exchange(o.channel_, std::make_shared<GuestChannel>())),
      announced_(std::move(o.announced_)),
      mapped_(std::exchange(o.mapped_, {})) {}

TestHost& TestHost::operator=(TestHost&& o) noexcept {
  if (this != &o) {
    // The mappings this host already holds are released before the other host's mappings replace
    // them.
    unmap_all();
    listener_ = std::move(o.listener_);
    name_ = std::move(o.name_);
    socket_path_ = std::exchange(o.socket_path_, {});
    to_guest_ = std::move(o.to_guest_);
    channel_ = std::exchange(o.channel_, std::make_shared<GuestChannel>());
    announced_ = std::move(o.announced_);
    mapped_ = std::exchange(o.mapped_, {});
  }
  return *this;
}

TestHost::~TestHost() {
  unmap_all();
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

void TestHost::unmap_all() {
  for (auto& [epoch, surfaces] : mapped_) {
    for (auto& s : surfaces) {
      // munmap takes a non-const pointer, while the mapping is kept as read-only bytes, hence the
      // const_cast.
      if (s.data != nullptr) ::munmap(const_cast<std::uint8_t*>(s.data), s.size);
    }
  }
  mapped_.clear();
}

std::expected<GuestProcess, std::string> TestHost::spawn(const GuestOptions& options,
                                                         const std::filesystem::path& log) {
  std::vector<std::pair<std::string, std::string>> env = options.env;
  env.emplace_back("TAVRIN_IPC_SERVER", name_);
  // Keys named in `options.unset` or set through `options.env` are dropped from the inherited
  // environment, and the new values are then appended, so an explicit setting always replaces the
  // inherited one.
  std::set<std::string> replaced(options.unset.begin(), options.unset.end());
  for (const auto& [k, v] : env) replaced.insert(k);

  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    if (!replaced.contains(key)) entries.push_back(entry);
  }
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);

  std::vector<char*> envp;
  // `envp` and `argv` point into `entries` and `args`, so those must stay alive until posix_spawn
  // returns.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{options.program.string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin comes from /dev/null. Stdout goes to the log file, truncated and created with mode 0600,
  // and stderr is duplicated from it. argv[0] is used as the path without a PATH search.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string("posix_spawn: ") + std::strerror(rc));
  // The process shares `channel_`, which is how a guest that dies from a signal gets its surfaces
  // unlinked through `ended`.
  return GuestProcess(pid, log, channel_);
}

std::expected<void, std::string> TestHost::accept_guest(milliseconds timeout) {
  // The same timeout applies separately to waiting for the connection and to waiting for its first
  // datagram, so the whole call can take up to twice as long.
  if (!wait_readable(listener_.get(), timeout)) return std::unexpected(std::string("no guest connected"));
  Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection.valid()) return std::unexpected(errno_text("accept"));

  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return std::unexpected(errno_text("SO_PEERCRED"));
  }
  // Only a peer running as this process's effective user is accepted.
  if (cred.uid != ::geteuid()) return std::unexpected(std::string("guest of another user"));

  auto first = receive_datagram(connection.get(), timeout);
  if (!first) return std::unexpected("channels: " + first.error());
  // The first datagram must have exactly this payload and carry exactly two descriptors.
  if (first->payload != from_hex("0000000000000000 0100000000000000") || first->ends.size() != 2) {
    return std::unexpected("unexpected channel message: " + to_hex(first->payload));
  }
  // The first descriptor is used to send to the guest, and the second to receive from it. Messages
  // left queued from an earlier guest are dropped.
  to_guest_ = std::move(first->ends[0]);
  channel_->from_guest = std::move(first->ends[1]);
  channel_->unread.clear();
  return {};
}

std::expected<void, std::string> TestHost::send(const Bytes& payload, bool out_of_line) {
  if (!to_guest_.valid()) return std::unexpected(std::string("no guest"));
  return send_datagram(to_guest_.get(), payload, out_of_line);
}

void TestHost::map_announcement(const Announce& announce) {
  // The announcement is kept per epoch, and the channel's surface list is replaced so that a guest
  // killed later has exactly these surfaces unlinked.
  announced_[announce.epoch] = announce;
  channel_->surfaces.clear();
  for (const auto& info : announce.surfaces) channel_->surfaces.push_back(info.id);
  std::vector<MappedSurface> surfaces;
  for (const auto& info : announce.surfaces) {
    MappedSurface m;
    m.info = info;
    Fd fd(::shm_open(shm_name(info.id).c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat st {};
    // A surface that cannot be opened or has zero size keeps a null `data`, and `read_frame` later
    // reports it as not mapped instead of failing here.
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
      // The mapping stays valid after `fd` closes at the end of the loop body.
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd.get(), 0);
      if (p != MAP_FAILED) {
        m.data = static_cast<const std::uint8_t*>(p);
        m.size = static_cast<std::size_t>(st.st_size);
      }
    }
    surfaces.push_back(m);
  }
  // Mappings for the same epoch are replaced only after the new set is built. Mappings of other
  // epochs stay until `unmap_all`.
  auto old = mapped_.find(announce.epoch);
  if (old != mapped_.end()) {
    for (auto& s : old->second) {
      if (s.data != nullptr) ::munmap(const_cast<std::uint8_t*>(s.data), s.size);
    }
  }
  mapped_[announce.epoch] = std::move(surfaces);
}

std::expected<GuestMessage, std::string> TestHost::receive(milliseconds timeout) {
  Bytes payload;
  // Messages drained after a guest was killed come first, which keeps the order in which the guest
  // sent them.
  if (!channel_->unread.empty()) {
    payload = std::move(channel_->unread.front());
    channel_->unread.pop_front();
  } else {
    if (!channel_->from_guest.valid()) return std::unexpected(std::string("no guest"));
    auto d = receive_datagram(channel_->from_guest.get(), timeout);
    if (!d) return std::unexpected(d.error());
    payload = std::move(d->payload);
  }
  try {
    GuestMessage message = decode_guest_message(std::move(payload));
    // Every announcement that passes through here is mapped, including those that `receive_until`
    // skips.
    if (const auto* announce = std::get_if<Announce>(&message.parsed)) map_announcement(*announce);
    return message;
  } catch (const WireError& e) {
    return std::unexpected(std::string("bad guest message: ") + e.what());
  }
}

std::expected<GuestMessage, std::string> TestHost::receive_until(std::uint32_t index,
                                                                 milliseconds timeout,
                                                                 std::vector<GuestMessage>* skipped) {
  // A single deadline covers all messages, so skipped messages use up the same timeout. Any error,
  // including a time-out, is returned as it is.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    auto message = receive(std::max(left, milliseconds(0)));
    if (!message) return message;
    if (message->index == index) return message;
    // Skipped messages are discarded when no vector is given.
    if (skipped != nullptr) skipped->push_back(std::move(*message));
  }
}

bool TestHost::nothing_within(milliseconds quiet) {
  // The result is true only when nothing is queued in `unread` and nothing becomes readable during
  // `quiet`.
  return channel_->unread.empty() && !wait_readable(channel_->from_guest.get(), quiet);
}

std::expected<TestHost::Handshake, std::string> TestHost::handshake(const InitializeSpec& spec,
                                                                    milliseconds timeout) {
  if (auto accepted = accept_guest(timeout); !accepted) return std::unexpected(accepted.error());
  // The guest must answer Initialize with InitializeAck and then AnnounceGpuSurfaces as its first
  // two messages. Any other message in either place is an error rather than being skipped.
  if (auto sent = send(host_msg::initialize(spec)); !sent) return std::unexpected(sent.error());
  auto ack = receive(timeout);
  if (!ack) return std::unexpected("InitializeAck: " + ack.error());
  if (ack->index != kInitializeAck) {
    return std::unexpected("expected InitializeAck, got message " + std::to_string(ack->index));
  }
  auto announce = receive(timeout);
  if (!announce) return std::unexpected("AnnounceGpuSurfaces: " + announce.error());
  if (announce->index != kAnnounceGpuSurfaces) {
    return std::unexpected("expected AnnounceGpuSurfaces, got message " +
                           std::to_string(announce->index));
  }
  // std::get throws bad_variant_access if decoding did not fill `parsed` with the type expected
  // for these indices.
  return Handshake{std::get<Ack>(ack->parsed), std::get<Announce>(announce->parsed)};
}

std::expected<Frame, std::string> TestHost::read_frame(const Present& present) const {
  auto it = mapped_.find(present.epoch);
  if (it == mapped_.end()) return std::unexpected("no announcement for epoch " + std::to_string(present.epoch));
  if (present.surface_index >= it->second.size()) {
    return std::unexpected("surface index " + std::to_string(present.surface_index) + " out of range");
  }
  const MappedSurface& s = it->second[present.surface_index];
  // The copy covers stride times height bytes, for example 3840 × 540 = 2,073,600, so the frame
  // stays valid after the surface is remapped or unmapped.
  const std::size_t need = std::size_t{s.info.stride} * s.info.height;
  if (s.data == nullptr || s.size < need) return std::unexpected(std::string("surface not mapped"));
  Frame frame;
  frame.width = s.info.width;
  frame.height = s.info.height;
  frame.stride = s.info.stride;
  frame.pixels.assign(s.data, s.data + need);
  return frame;
}

void TestHost::close_channels() {
  to_guest_.reset();
  channel_->from_guest.reset();
}

// Only the receiving end is closed, so the host can still send to the guest.
void TestHost::close_from_guest() { channel_->from_guest.reset(); }

}  // namespace guest_host
