// A minimal PNG writer: 8-bit RGBA, filter 0 on every row, zlib stream of stored (uncompressed)
// deflate blocks. Enough to look at a frame, no dependency needed.
#include <array>
#include <cstdint>
#include <fstream>

#include "guest_host/host.hpp"

namespace guest_host {

namespace {

// Computes the CRC-32 that each PNG chunk carries. The table is built once on first use, and the
// complemented start and result let a running value be passed back in as `crc`.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  // The chunk length counts only the data, while the CRC covers the four type bytes and the data
  // together.
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  // The Adler-32 sum of the uncompressed bytes goes big-endian into the zlib trailer.
  std::uint32_t a = 1, b = 0;
  for (auto byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t pos = 0;
  // Stored blocks hold at most 65535 bytes. Each one carries its length and the length's one's
  // complement, both little-endian, and the final block has bit 0 set. The do-while writes one
  // empty final block for empty input. For example, 960×540 RGBA gives 2,074,140 raw bytes, which
  // takes 32 blocks.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n & 0xff));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n & 0xff));
    out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xff));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  put_be32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool write_png_rgba(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba) {
  // If the buffer size does not match the dimensions, nothing is written.
  if (rgba.size() != std::size_t{width} * height * 4) return false;
  std::vector<std::uint8_t> raw;
  // Reserves one extra byte per row for the filter byte that starts each row.
  raw.reserve(rgba.size() + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width * 4);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
  }

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter method, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", {});

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The result reflects the stream state after the write, so a file that failed to open or a
  // failed write gives false.
  return static_cast<bool>(out);
}

}  // namespace guest_host
