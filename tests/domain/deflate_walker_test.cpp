/*
 * Tests the walker that follows the deflate blocks inside a zlib stream and demands that they end
 * exactly where the checksum begins, along with the Huffman table builder, adler32 and
 * size-limited inflation. BitWriter assembles tiny streams bit by bit, so that each structural
 * fault can be produced by itself and matched to its message. Streams written by zlib must in turn
 * all be accepted, and their inflated bytes and checksums are compared with the input. The last
 * test covers the output cap.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <array>
#include <functional>

#include "domain/deflate_walker.h"
#include "domain/errors.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// Packs bits least significant first, as deflate stores them; Huffman codes go most significant
// bit first.
class BitWriter {
  public:
    // Lowest bit first, so bits(5, 16) on a byte boundary stores the bytes 05 00, the
    // little-endian order of stored block lengths.
    BitWriter& bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) put((value >> i) & 1u);
        return *this;
    }
    // Highest bit first: code(0xC6, 8) emits 1,1,0,0,0,1,1,0. Sending a Huffman code through bits
    // would reverse it and select another symbol.
    BitWriter& code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u);
        return *this;
    }
    // Pads with zero bits and adds nothing when already on a byte boundary.
    BitWriter& align() {
        while (used_ != 0) put(0);
        return *this;
    }
    BitWriter& byte(std::uint8_t value) { return align().bits(value, 8); }
    QByteArray finish() {
        align();
        return bytes_;
    }

  private:
    void put(std::uint32_t bit) {
        // A new byte is started only when a bit needs it, so a stream that ends on a boundary gets
        // no stray zero byte, which the walker would report as trailing data.
        if (used_ == 0) bytes_.append('\0');
        bytes_.back() = static_cast<char>(static_cast<std::uint8_t>(bytes_.back()) | (bit << used_));
        used_ = (used_ + 1) % 8;
    }
    QByteArray bytes_;
    // Bits already used in the last byte; 0 means that byte is full or that nothing has been
    // written yet.
    int used_ = 0;
};

// A zlib stream around the given deflate data (the checksum's value is irrelevant to the walk).
QByteArray zlibAround(const QByteArray& deflate) {
    // The explicit lengths matter because the trailer starts with NUL bytes, where a plain C
    // string would end. The header satisfies zlib's check: 0x78DA is 30938, which is 31 times 998.
    return QByteArray("\x78\xDA", 2) + deflate + QByteArray("\0\0\0\1", 4);
}

QString walkError(const QByteArray& deflate) {
    return refusalOf([&] { DeflateBoundary(zlibAround(deflate)).verify(); });
}

// A dynamic block header with 257 literal/length codes, 1 distance code and the code-length code
// lengths given for the symbols 16, 17, 18, 0 (in that transmitted order).
BitWriter dynamicHeader(std::array<int, 4> lengths16_17_18_0) {
    BitWriter w;
    // Final block, type 2, then three count fields at their minimum: 0 stands for 257
    // literal/length codes, 0 for 1 distance code and 0 for 4 code-length entries.
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
    for (const int length : lengths16_17_18_0) w.bits(static_cast<std::uint32_t>(length), 3);
    return w;
}

TEST(DeflateBoundary, EveryStructuralFaultHasItsMessage) {
    // Worked numbers for the table: NLEN is the complement of LEN, so 5 pairs with 0xFFFA. Symbol
    // 18 repeats zero 11 times plus its 7 extra bits, so 127 means 138 and 109 means 120. 138 +
    // 138 = 276 overruns the 258 lengths, while 138 + 120 fills them exactly with zeros and leaves
    // end-of-block symbol 256 without a code.
    const struct {
        const char* what;
        QByteArray deflate;
        const char* message;
    } cases[] = {
        {"no data at all", QByteArray(), "截断的 deflate"},
        {"stored LEN/NLEN mismatch",
         BitWriter().bits(1, 1).bits(0, 2).align().bits(5, 16).bits(0, 16).finish(), "未压缩块长度无效"},
        {"stored block longer than the data",
         BitWriter().bits(1, 1).bits(0, 2).align().bits(5, 16).bits(0xFFFA, 16).byte(1).byte(2).finish(),
         "截断块"},
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).finish(), "保留 deflate 块"},
        // Code-length code: only symbol 0 (code "0"); a run of ones matches nothing.
        {"unmatched code", dynamicHeader({0, 0, 0, 1}).bits(0xFFFF, 16).finish(), "Huffman 码无效"},
        // Symbols 0 (code "0") and 16 (code "1"); 16 first has nothing to repeat.
        {"repeat without a previous length", dynamicHeader({1, 0, 0, 1}).code(1, 1).bits(0, 2).finish(),
         "重复长度无前项"},
        // Symbols 0 ("0") and 18 ("1"): 138 + 138 zeros exceed 257 + 1 lengths.
        {"too many lengths",
         dynamicHeader({0, 0, 1, 1}).code(1, 1).bits(127, 7).code(1, 1).bits(127, 7).finish(), "长度表溢出"},
        {"no end-of-block code",
         dynamicHeader({0, 0, 1, 1}).code(1, 1).bits(127, 7).code(1, 1).bits(109, 7).finish(), "无结束码"},
        {"oversubscribed code-length code", dynamicHeader({1, 1, 1, 0}).finish(), "Huffman 过度订阅"},
        // Fixed codes: 286 is 11000110; 257 is 0000001 and distance 30 is 11110.
        {"reserved length symbol", BitWriter().bits(1, 1).bits(1, 2).code(0xC6, 8).finish(), "保留长度码"},
        {"reserved distance symbol", BitWriter().bits(1, 1).bits(1, 2).code(1, 7).code(30, 5).finish(),
         "保留距离码"},
        {"a byte after the final block", BitWriter().bits(1, 1).bits(1, 2).code(0, 7).byte(0).finish(),
         "deflate 有尾随或缺失数据"},
        {"non-final block then nothing", BitWriter().bits(0, 1).bits(1, 2).code(0, 7).finish(),
         "截断的 deflate"},
        {"empty fixed block", BitWriter().bits(1, 1).bits(1, 2).code(0, 7).finish(), "<accepted>"},
        {"empty stored block",
         BitWriter().bits(1, 1).bits(0, 2).align().bits(0, 16).bits(0xFFFF, 16).finish(), "<accepted>"},
        // A back-reference before any output is the inflater's business, not the walker's.
        {"distance beyond the output",
         BitWriter().bits(1, 1).bits(1, 2).code(1, 7).code(0, 5).code(0, 7).finish(), "<accepted>"},
    };
    for (const auto& c : cases) EXPECT_EQ(walkError(c.deflate), QString::fromUtf8(c.message)) << c.what;
}

TEST(DeflateBoundary, TableRefusesBadLengthsAndAcceptsIncompleteCodes) {
    const auto buildError = [](std::vector<int> lengths) {
        return refusalOf([&] { HuffmanTable::build(lengths); });
    };
    // Deflate codes have at most 15 bits, so 16 is refused as a length, before any question of how
    // the codes add up.
    EXPECT_EQ(buildError({16, 1}), QStringLiteral("Huffman 长度无效"));
    // A length n takes 1/2^n of the code space: three codes of length 1 need 3/2. In the next case
    // four of length 2 already fill it, and the 3 is one too many.
    EXPECT_EQ(buildError({1, 1, 1}), QStringLiteral("Huffman 过度订阅"));
    EXPECT_EQ(buildError({2, 2, 2, 2, 3}), QStringLiteral("Huffman 过度订阅"));
    // Exactly full, 1/2 + 1/4 + 1/4. The next case uses only 1/2 + 1/8 and is still accepted; a
    // gap shows up later, when a bit pattern matches no code.
    EXPECT_EQ(buildError({1, 2, 2}), QStringLiteral("<accepted>"));
    EXPECT_EQ(buildError({1, 0, 0, 3}), QStringLiteral("<accepted>"));
    EXPECT_EQ(buildError({}), QStringLiteral("<accepted>"));
}

TEST(DeflateBoundary, AcceptsWhatZlibWrites) {
    // The fixed seed repeats the same 200 inputs on each run, so a failure can be reproduced.
    QRandomGenerator random(42);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int round = 0; round < 200; ++round) {
        // Short grids of small words, like the cell grids the walker guards, and some noise.
        QByteArray data(random.bounded(1, 300), '\0');
        // The upper bound is exclusive, giving 1 to 256 distinct values: 1 makes a constant run,
        // 256 is noise over all byte values.
        const int alphabet = random.bounded(1, 257);
        for (char& c : data) c = static_cast<char>(random.bounded(alphabet));
        // Levels 0 to 9; level 0 makes zlib write stored blocks, so that path is walked too.
        const int level = random.bounded(0, 10);
        const int strategy = strategies[random.bounded(5)];
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
        // With a buffer of deflateBound size a single Z_FINISH call can complete the stream, which
        // is why Z_STREAM_END is asserted below.
        QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.truncate(static_cast<qsizetype>(z.total_out));
        deflateEnd(&z);

        EXPECT_NO_THROW(DeflateBoundary(out).verify()) << "level " << level << " strategy " << strategy;
        // The cap equals the input size, so even one surplus byte of output would throw.
        BoundedBytes sink(data.size());
        // Strips the 2 header bytes and the 4 checksum bytes, 6 in all, leaving the raw deflate
        // data.
        inflateRawInto(QByteArrayView(out).sliced(2, out.size() - 6), sink);
        EXPECT_EQ(sink.bytes(), data);
        // The trailer is big-endian. Reading it as unsigned char keeps bytes of 0x80 and above
        // from being sign-extended before the shifts.
        const auto* tail = reinterpret_cast<const unsigned char*>(out.constData() + out.size() - 4);
        EXPECT_EQ(adler32(data), (std::uint32_t(tail[0]) << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3]);
        // The leading :: selects zlib's function over the one in this namespace; 1 is Adler-32's
        // starting value.
        EXPECT_EQ(adler32(data), ::adler32(1, reinterpret_cast<const Bytef*>(data.constData()),
                                           static_cast<uInt>(data.size())));
    }
}

TEST(BoundedBytes, StopsInflationAtTheCap) {
    const QByteArray zeros(100000, '\0');
    QByteArray packed(1024, '\0');
    // compress2 takes the buffer's capacity in size and returns the packed length there, so the
    // truncation has to come after the call.
    uLongf size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uLong>(zeros.size()), 9),
              Z_OK);
    packed.truncate(static_cast<qsizetype>(size));
    BoundedBytes sink(108);
    try {
        inflateRawInto(QByteArrayView(packed).sliced(2, packed.size() - 6), sink);
        FAIL() << "accepted a bomb";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Toolkit 解压超限"));
    }
    // The sink must not exceed its cap even while refusing: the check has to come before the bytes
    // are appended.
    EXPECT_LE(sink.bytes().size(), 108);

    // Filling the sink exactly to its cap is allowed. The next byte throws and leaves the contents
    // as they were.
    BoundedBytes exact(3);
    exact.add("abc");
    EXPECT_THROW(exact.add("d"), FormatError);
    EXPECT_EQ(exact.bytes(), QByteArray("abc"));
}

}  // namespace
}  // namespace nuv
