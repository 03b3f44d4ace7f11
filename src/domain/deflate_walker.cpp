/*
 * Checks the structure of deflate data, inflates it and computes Adler-32. DeflateBoundary::verify
 * walks the blocks without producing output: each read moves one shared bit position, decodeSymbol
 * turns bits into symbols through a HuffmanTable, and walkCodes drops what it decodes, since only
 * the place where the data ends matters. A fault throws, so a walk that returns has passed the
 * final block. inflateRawInto works separately: zlib decodes and a BoundedBytes takes the output
 * until its cap is reached.
 */
#include "domain/deflate_walker.h"

#include <zlib.h>

#include <algorithm>

#include "domain/errors.h"

namespace nuv {
namespace {

[[noreturn]] void fail(const char16_t* message) {
    throw FormatError(QString::fromUtf16(message));
}

constexpr int kMaxCodeLength = 15;

// Order in which a dynamic block lists the code lengths of the code-length alphabet.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Extra bits of the length symbols 257..285.
int lengthExtraBits(int symbol) {
    if (symbol < 265 || symbol == 285) return 0;
    return (symbol - 261) / 4;
}

int distanceExtraBits(int symbol) {
    // From symbol 4 on, each pair takes one bit more: 4 and 5 take 1, 28 and 29 take 13, within
    // the 16 bits that read() allows.
    return symbol < 4 ? 0 : symbol / 2 - 1;
}

}  // namespace

HuffmanTable HuffmanTable::build(std::span<const int> lengths) {
    HuffmanTable table;
    for (const int length : lengths) {
        if (length < 0 || length > kMaxCodeLength) fail(u"Huffman 长度无效");
        // Length 0 means no code. Leaving it uncounted keeps counts_[0] at 0, which the next loop
        // reads in its first round.
        if (length > 0) ++table.counts_[static_cast<std::size_t>(length)];
    }
    // Canonical first codes: next(len) = (next(len − 1) + count(len − 1)) << 1.
    std::uint32_t next = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        next = (next + table.counts_[static_cast<std::size_t>(length - 1)]) << 1;
        // `next` is the first code of this length, so next + count may reach 2^length but not pass
        // it. Three codes of length 1 give 0 + 3 > 2 and are refused.
        if (next + table.counts_[static_cast<std::size_t>(length)] > (1u << length))
            fail(u"Huffman 过度订阅");
    }
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] == length) table.symbols_.push_back(static_cast<std::uint16_t>(symbol));
        }
    }
    return table;
}

DeflateBoundary::DeflateBoundary(QByteArrayView zlibStream)
    : stream_(zlibStream),
      limit_(zlibStream.size() > 4 ? static_cast<std::uint64_t>(zlibStream.size() - 4) * 8 : 0) {}

std::uint32_t DeflateBoundary::read(int n) {
    if (n < 0 || n > 16) fail(u"截断的 deflate");
    // Checked for all n bits at once, so a failed read leaves the position where it was.
    if (position_ + static_cast<std::uint64_t>(n) > limit_) fail(u"截断的 deflate");
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const auto byte = static_cast<std::uint8_t>(stream_[static_cast<qsizetype>(position_ >> 3)]);
        value |= static_cast<std::uint32_t>((byte >> (position_ & 7)) & 1u) << i;
        ++position_;
    }
    return value;
}

int DeflateBoundary::decodeSymbol(const HuffmanTable& table) {
    // Huffman codes are packed first bit = most significant bit of the code, so the code grows by
    // one bit at the bottom per bit read; the canonical codes of one length are consecutive.
    std::uint32_t code = 0;
    // `first` is the first code of the current length and `index` its place in symbols(). Lengths
    // {2, 1, 3, 3} give the symbols 1, 0, 2, 3. For the bits 1, 0: code 1 is not below count 1, so
    // index becomes 1 and first 2; then code 2 − first 2 = 0 picks symbols()[1], symbol 0.
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    const auto& counts = table.counts();
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        code |= read(1);
        const std::uint32_t count = counts[static_cast<std::size_t>(length)];
        // The code is past all codes of the shorter lengths and so at least `first`; the unsigned
        // difference cannot wrap.
        if (code - first < count) return table.symbols()[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    fail(u"Huffman 码无效");
}

void DeflateBoundary::walkCodes(const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const int symbol = decodeSymbol(literals);
        if (symbol < 256) continue;
        if (symbol == 256) return;
        if (symbol > 285) fail(u"保留长度码");
        // The values are dropped, but the bits must be passed in this order: length extra bits,
        // distance symbol, distance extra bits.
        read(lengthExtraBits(symbol));
        const int distance = decodeSymbol(distances);
        if (distance > 29) fail(u"保留距离码");
        read(distanceExtraBits(distance));
    }
}

void DeflateBoundary::walkDynamicBlock() {
    const int literalCount = static_cast<int>(read(5)) + 257;
    const int distanceCount = static_cast<int>(read(5)) + 1;
    const int codeLengthCount = static_cast<int>(read(4)) + 4;
    int codeLengthLengths[19] = {};
    for (int i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<int>(read(3));
    const HuffmanTable codeLengths = HuffmanTable::build(codeLengthLengths);

    // Literal and distance lengths form one run, so a repeat may cross from the first table into
    // the second. They are split only after the loop.
    const int total = literalCount + distanceCount;
    std::vector<int> lengths;
    lengths.reserve(static_cast<std::size_t>(total));
    while (static_cast<int>(lengths.size()) < total) {
        const int symbol = decodeSymbol(codeLengths);
        int repeat = 0;
        int value = 0;
        if (symbol < 16) {
            lengths.push_back(symbol);
            continue;
        }
        if (symbol == 16) {
            if (lengths.empty()) fail(u"重复长度无前项");
            value = lengths.back();
            repeat = 3 + static_cast<int>(read(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(read(3));
        } else {
            repeat = 11 + static_cast<int>(read(7));
        }
        if (static_cast<int>(lengths.size()) + repeat > total) fail(u"长度表溢出");
        lengths.insert(lengths.end(), static_cast<std::size_t>(repeat), value);
    }
    const std::span<const int> all(lengths);
    // Index 256 exists because literalCount is at least 257. Without a code for it walkCodes could
    // not meet the end of the block.
    if (all[256] == 0) fail(u"无结束码");
    const HuffmanTable literals = HuffmanTable::build(all.first(static_cast<std::size_t>(literalCount)));
    const HuffmanTable distances = HuffmanTable::build(all.subspan(static_cast<std::size_t>(literalCount)));
    walkCodes(literals, distances);
}

void DeflateBoundary::verify() {
    bool last = false;
    while (!last) {
        last = read(1) == 1;
        const std::uint32_t type = read(2);
        if (type == 0) {
            // A stored block's lengths start on a byte boundary: position 19 becomes 24. The limit
            // is a multiple of 8, so rounding up cannot pass it.
            position_ = (position_ + 7) & ~std::uint64_t{7};
            const std::uint32_t length = read(16);
            const std::uint32_t complement = read(16);
            if ((length ^ complement) != 0xFFFF) fail(u"未压缩块长度无效");
            if (position_ / 8 + length > limit_ / 8) fail(u"截断块");
            position_ += static_cast<std::uint64_t>(length) * 8;
        } else if (type == 3) {
            fail(u"保留 deflate 块");
        } else if (type == 1) {
            std::array<int, 288> literalLengths{};
            std::fill(literalLengths.begin(), literalLengths.begin() + 144, 8);
            std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
            std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
            std::fill(literalLengths.begin() + 280, literalLengths.end(), 8);
            std::array<int, 32> distanceLengths{};
            distanceLengths.fill(5);
            walkCodes(HuffmanTable::build(literalLengths), HuffmanTable::build(distanceLengths));
        } else {
            walkDynamicBlock();
        }
    }
    // A partly used last byte counts as whole: position 35 gives 42 / 8 = 5, plus 4 for the
    // Adler-32, so the stream must have 9 bytes.
    if (static_cast<std::uint64_t>(stream_.size()) != (position_ + 7) / 8 + 4)
        fail(u"deflate 有尾随或缺失数据");
}

void BoundedBytes::add(QByteArrayView chunk) {
    // Subtracting keeps the comparison from overflowing. With a limit of 100 and 90 bytes held, 10
    // more fit; 11 throw and leave bytes_ unchanged.
    if (chunk.size() > limit_ - bytes_.size()) throw FormatError(QStringLiteral("Toolkit 解压超限"));
    bytes_.append(chunk);
}

void inflateRawInto(QByteArrayView deflateData, BoundedBytes& sink) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail(u"deflate 数据损坏");
    // Releases zlib's state on each way out, also when sink.add throws.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    // zlib does not write through next_in; the cast only satisfies its pre-const interface.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflateData.data()));
    z.avail_in = static_cast<uInt>(deflateData.size());
    unsigned char chunk[64];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int status = inflate(&z, Z_NO_FLUSH);
        const auto produced = static_cast<qsizetype>(sizeof chunk - z.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) fail(u"deflate 数据损坏");
        if (produced > 0) sink.add(QByteArrayView(reinterpret_cast<const char*>(chunk), produced));
        if (status == Z_STREAM_END) return;
        // No progress with all input consumed (or Z_BUF_ERROR): the data ends inside a block.
        if (produced == 0 && (z.avail_in == 0 || status == Z_BUF_ERROR)) fail(u"deflate 数据损坏");
    }
}

std::uint32_t adler32(QByteArrayView bytes) noexcept {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : bytes) {
        // Reducing after each byte keeps both sums below 65521, so b fits in the upper 16 bits.
        // The single byte 97 gives a = b = 98 and the result 6422626.
        a = (a + static_cast<std::uint8_t>(c)) % kModulus;
        b = (b + a) % kModulus;
    }
    return (b << 16) | a;
}

}  // namespace nuv
