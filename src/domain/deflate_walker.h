#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nuv {

// A canonical Huffman code (RFC 1951, 3.2.2) built from code lengths, decoded one bit at a time.
// Incomplete codes are accepted; a bit sequence that no symbol has is refused on decoding.
class HuffmanTable {
  public:
    // Throws FormatError "Huffman 长度无效" for a length outside 0..15 and "Huffman 过度订阅" when
    // the lengths ask for more codes of some length than that length has room for.
    static HuffmanTable build(std::span<const int> lengths);

    // Number of symbols with a code of each length 1..15 (index 0 unused).
    const std::array<std::uint16_t, 16>& counts() const noexcept { return counts_; }
    // Symbols with a code, by code length and then symbol order (= canonical code order).
    const std::vector<std::uint16_t>& symbols() const noexcept { return symbols_; }

  private:
    std::array<std::uint16_t, 16> counts_{};
    std::vector<std::uint16_t> symbols_;
};

// Checks the block structure of the deflate data inside a zlib stream before anything inflates it,
// so that every malformed stream fails with a message naming its fault. The view is the whole zlib
// stream (two header bytes, deflate data, four bytes of Adler-32); the walk starts at bit 16 and
// never reads into the last four bytes. Bits are taken least significant first within each byte.
//
// Messages (FormatError): "截断的 deflate", "未压缩块长度无效", "截断块", "保留 deflate 块",
// "Huffman 码无效", "重复长度无前项", "长度表溢出", "无结束码", "保留长度码", "保留距离码",
// "deflate 有尾随或缺失数据", "Huffman 长度无效", "Huffman 过度订阅".
//
// Back-reference distances are not checked against the output; the inflater does that.
class DeflateBoundary {
  public:
    explicit DeflateBoundary(QByteArrayView zlibStream);

    // Walks every block up to the final one and checks that the deflate data ends in the last byte
    // before the Adler-32.
    void verify();

    // The next n bits (0..16) as an unsigned number, first bit lowest. "截断的 deflate" when they
    // would reach into the Adler-32.
    std::uint32_t read(int n);

    std::uint64_t bitPosition() const noexcept { return position_; }

    static HuffmanTable table(std::span<const int> lengths) { return HuffmanTable::build(lengths); }

  private:
    int decodeSymbol(const HuffmanTable& table);
    void walkCodes(const HuffmanTable& literals, const HuffmanTable& distances);
    void walkDynamicBlock();

    QByteArrayView stream_;
    std::uint64_t limit_;  // in bits: the end of the deflate data's room, (length − 4) × 8
    std::uint64_t position_ = 16;
};

// A byte sink with a hard cap: it refuses a chunk that would take its total past `limit` bytes, so
// an inflation bomb stops as soon as the output passes the cap.
class BoundedBytes {
  public:
    explicit BoundedBytes(qsizetype limit) : limit_(limit) {}

    // Throws FormatError "Toolkit 解压超限" when the chunk does not fit.
    void add(QByteArrayView chunk);

    const QByteArray& bytes() const noexcept { return bytes_; }

  private:
    qsizetype limit_;
    QByteArray bytes_;
};

// Raw deflate data (no zlib header or trailer) inflated into `sink` in small chunks. Throws
// FormatError "deflate 数据损坏" when the data is corrupt or ends before its final block, and lets
// the sink's refusal through.
void inflateRawInto(QByteArrayView deflateData, BoundedBytes& sink);

// Adler-32 (RFC 1950): a starts at 1, b at 0, both modulo 65521; result b × 65536 + a.
std::uint32_t adler32(QByteArrayView bytes) noexcept;

}  // namespace nuv
