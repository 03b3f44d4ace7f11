#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nuv {

// A read-only view of bytes owned elsewhere. Every read names an absolute offset and is checked
// against the view's size in 64-bit arithmetic, so no offset or length taken from the data itself
// can reach past the end; a failed read yields nullopt and the caller picks the message. Numbers
// are little-endian.
class ByteView {
  public:
    ByteView() = default;
    explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const noexcept { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

    // True when `count` bytes from `offset` lie inside the view.
    bool has(std::uint64_t offset, std::uint64_t count) const noexcept {
        const std::uint64_t size = bytes_.size();
        return offset <= size && count <= size - offset;
    }

    std::optional<std::uint8_t> u8(std::uint64_t offset) const noexcept {
        if (!has(offset, 1)) return std::nullopt;
        return bytes_[static_cast<std::size_t>(offset)];
    }

    std::optional<std::uint32_t> u32(std::uint64_t offset) const noexcept {
        if (!has(offset, 4)) return std::nullopt;
        const auto at = static_cast<std::size_t>(offset);
        return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
    }

    std::optional<std::int32_t> i32(std::uint64_t offset) const noexcept {
        const auto word = u32(offset);
        if (!word) return std::nullopt;
        return static_cast<std::int32_t>(*word);  // two's complement, defined since C++20
    }

    std::optional<ByteView> slice(std::uint64_t offset, std::uint64_t count) const noexcept {
        if (!has(offset, count)) return std::nullopt;
        return ByteView(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace nuv
