/*
 * Tests the compact Toolkit code, which packs a board into one 16-bit word per cell, compresses
 * the grid with zlib, adds a trailer byte for scene and rake, masks the bytes and writes them as
 * Base64. The helpers rebuild that chain by hand, gridOf to zlibOf to codeOf, so tests can give
 * the decoder contents that the encoder would not write. Refusals are compared by message, which
 * shows the stage that stopped the input. The export tests go the other way and list what the
 * format cannot hold. A seeded generator then runs random boards through the fuzz entry.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <functional>
#include <map>

#include "domain/base64.h"
#include "domain/errors.h"
#include "domain/formation.h"
#include "domain/fuzz_entry.h"
#include "domain/toolkit_codec.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

using namespace toolkit_cell;

// size is the buffer's capacity going in and the compressed length coming out. The data must
// shrink to 512 bytes or less, which holds even for the 60000 zeros used below because they are
// all alike.
QByteArray zlibOf(const QByteArray& data) {
    QByteArray out(512, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), 9);
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// The code of a zlib stream and a trailer byte, masked and base64-encoded as the format stores them.
QString codeOf(const QByteArray& stream, int scene, int rakeField = 0) {
    QByteArray bytes = stream;
    // The scene takes the low four bits and the rake field the high four: scene 0 with rake 3
    // gives 0x30.
    bytes.append(static_cast<char>(scene | (rakeField << 4)));
    // The trailer is masked along with the stream, so it has to be appended first. XOR undoes
    // itself, so one mask serves both directions.
    for (char& b : bytes) b = static_cast<char>(static_cast<std::uint8_t>(b) ^ kToolkitByteMask);
    return encodeBase64(bytes);
}

// A grid of `rows` × 9 little-endian cell words, zero except for the given cells.
QByteArray gridOf(int rows, const std::map<int, std::uint16_t>& cells) {
    // Two bytes per cell make 90 bytes for five rows and 108 for six, the two lengths a decoded
    // grid may have.
    QByteArray grid(rows * 9 * 2, '\0');
    for (const auto& [index, word] : cells) {
        // Cells run row by row, so index 10 is row 1, column 1, stored in bytes 20 and 21 with the
        // low byte first.
        grid[2 * index] = static_cast<char>(word & 0xFF);
        grid[2 * index + 1] = static_cast<char>(word >> 8);
    }
    return grid;
}

// The main field holds the plant number plus one, because 0 means no plant; number 47, the cob, is
// stored as 48.
std::uint16_t mainPlant(int plantNumber) {
    return static_cast<std::uint16_t>((plantNumber + 1) << kMainShift);
}

// The part of a piece that most comparisons here need. Ids, layers and frame rows are left out and
// checked separately where they matter.
struct Summary {
    QString type;
    int row;
    int col;
    bool imitater;
    bool asleep;
    bool operator==(const Summary&) const = default;
};

std::vector<Summary> summarize(const Formation& formation) {
    std::vector<Summary> out;
    for (const Piece& p : formation.objects()) {
        out.push_back({p.type(), p.row(), p.col(), p.hasEffect(u"模仿者"), p.asleep()});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Summary.
std::ostream& operator<<(std::ostream& os, const Summary& s) {
    return os << s.type.toStdString() << "@" << s.row << "," << s.col << (s.imitater ? " imitater" : "")
              << (s.asleep ? " asleep" : "");
}

const QString kImitater = QStringLiteral("模仿者");

TEST(ToolkitCodec, RoundTripKeepsObjectsInCellOrder) {
    const auto imitater = [&](PieceArgs& a) { a.effects = {kImitater}; };
    // The pieces are given out of cell order, and a code holds no list order. Decoding goes
    // through the cells row by row and within a cell gives base, main plant, pumpkin, coffee and
    // ladder. The rake comes from the trailer and is therefore last, even after the fume to its
    // right.
    const Formation formation = onMap(
        "pool",
        {makePiece("ladder", 0, 0), makePiece("pumpkin", 0, 0, imitater), makePiece("pot", 0, 0, imitater),
         makePiece("cob", 4, 7), makePiece("gatling", 0, 0, imitater), makePiece("coffee", 0, 0),
         makePiece("lily", 2, 3), makePiece("puff", 2, 3, [](PieceArgs& a) { a.asleep = true; }),
         makePiece("fume", 5, 8, [](PieceArgs& a) { a.asleep = false; }), makePiece("grave", 1, 1),
         makePiece("rake", 5, 7), makePiece("spike", 1, 1)});
    ASSERT_EQ(ToolkitCodec::exportIssues(formation), QStringList{});
    const QString code = ToolkitCodec::encode(formation);
    // 164 characters are the limit: 121 bytes of stream and one of trailer make 122, and 41 Base64
    // groups of four characters hold them.
    EXPECT_LE(code.size(), 164);
    const Formation back = ToolkitCodec::decode(code);
    EXPECT_EQ(back.mapId(), QStringLiteral("pool"));
    const std::vector<Summary> expected = {
        {"pot", 0, 0, true, false},     {"gatling", 0, 0, true, false}, {"pumpkin", 0, 0, true, false},
        {"coffee", 0, 0, false, false}, {"ladder", 0, 0, false, false}, {"grave", 1, 1, false, false},
        {"spike", 1, 1, false, false},  {"lily", 2, 3, false, false},   {"puff", 2, 3, false, true},
        {"cob", 4, 7, false, false},    {"fume", 5, 8, false, false},   {"rake", 5, 7, false, false},
    };
    EXPECT_EQ(summarize(back), expected);
    for (qsizetype i = 0; i < back.objects().size(); ++i) {
        EXPECT_EQ(back.objects()[i].id(), QStringLiteral("toolkit-") + QString::number(i));
        EXPECT_EQ(back.objects()[i].layer(), ObjectSpec::byId(back.objects()[i].type()).layer);
    }
    // Decoded formations are valid documents and encode to the same code.
    EXPECT_EQ(Formation::fromJson(back.toJson()), back);
    EXPECT_EQ(ToolkitCodec::encode(back), code);
}

TEST(ToolkitCodec, Base64FormsAndLengths) {
    const QString code =
        ToolkitCodec::encode(onMap("day", {makePiece("pea", 0, 0), makePiece("melon", 4, 8)}));
    const auto expected = summarize(ToolkitCodec::decode(code));
    ASSERT_EQ(expected.size(), 2u);
    QString urlSafe = code;
    urlSafe.replace(u'+', u'-').replace(u'/', u'_');
    QString unpadded = urlSafe;
    while (unpadded.endsWith(u'=')) unpadded.chop(1);
    // Blanks around the code are dropped, the wide U+3000 space included.
    for (const QString& variant :
         {QStringLiteral("  \n") + code + QStringLiteral("\u3000"), urlSafe, unpadded}) {
        EXPECT_EQ(summarize(ToolkitCodec::decode(variant)), expected) << variant.toStdString();
    }

    const QString bad = QStringLiteral("Toolkit 阵型码 Base64 无效");
    const QString length = QStringLiteral("Toolkit 阵型码长度或填充无效");
    // The message tells how far each text came. 165 characters are one over the limit. Eight
    // letters A decode to 6 bytes and pass the Base64 check, failing only on the length, while 123
    // bytes make exactly 164 characters and fail there too.
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {QString(165, u'A'), bad},
        {QStringLiteral("AAAAA"), bad},
        {QStringLiteral("AAA"), bad},
        {QStringLiteral("AAAA*AAA"), bad},
        {QStringLiteral("AAAA==="), bad},
        {QStringLiteral("===="), bad},
        {QStringLiteral("AAAAAAAA"), length},          // well-formed, 6 bytes
        {encodeBase64(QByteArray(123, 'x')), length},  // 164 characters, but one byte too many
        {QStringLiteral("AAAAAAAAAAAAAB"), length},    // stray bits in the last character, padding missing
        {QStringLiteral("AAAAAAAAAAAAAB=="), length},
        {QStringLiteral("AAAAAAAA=="), QStringLiteral("Base64 填充位置无效")},  // padding where none belongs
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf([&] { ToolkitCodec::decode(c.text); }), c.message) << c.text.toStdString();
    }
}

TEST(Base64, EncodesNormalizesAndDecodesStrictly) {
    const struct {
        QByteArray bytes;
        const char* standard;
        const char* url;
    } cases[] = {{"", "", ""},
                 {"f", "Zg==", "Zg"},
                 {"fo", "Zm8=", "Zm8"},
                 {"foo", "Zm9v", "Zm9v"},
                 {"\xFB\xFF\xBF", "+/+/", "-_-_"},
                 {"\xFB\xF0", "+/A=", "-_A"}};
    // FB F0 shows the alphabets apart: its bits split into 62, 63 and 0, giving "+/A=" in the
    // standard form and "-_A" in the URL one. Normalizing leads from the second back to the first.
    for (const auto& c : cases) {
        EXPECT_EQ(encodeBase64(c.bytes), QLatin1String(c.standard));
        EXPECT_EQ(encodeBase64Url(c.bytes, false), QLatin1String(c.url));
        EXPECT_EQ(normalizeBase64(QString::fromLatin1(c.url)), QLatin1String(c.standard));
        EXPECT_EQ(decodeBase64(QString::fromLatin1(c.standard)), c.bytes);
    }
    EXPECT_EQ(encodeBase64Url("f", true), QStringLiteral("Zg=="));
    // decodeBase64 wants the standard alphabet with complete padding and returns nullopt
    // otherwise. Even "-_-_" fails, although normalizeBase64 takes it.
    for (const char* bad : {"Zg=", "Z===", "Zg=A", "Zm9*", "-_-_"}) {
        EXPECT_EQ(decodeBase64(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
    // Normalizing adds missing padding but does not repair wrong padding: one leftover character,
    // surplus or misplaced "=" and inner blanks throw.
    for (const char* bad : {"Z", "Zm9vZ", "Zg===", "Zm9v=", "Z=g", "Zm 9"}) {
        EXPECT_THROW(normalizeBase64(QString::fromLatin1(bad)), FormatError) << bad;
    }
}

TEST(ToolkitCodec, TrailerChecksSceneAndRakeRow) {
    const QByteArray stream5 = zlibOf(gridOf(5, {}));
    const QByteArray stream6 = zlibOf(gridOf(6, {}));
    const QString refused = QStringLiteral("Toolkit 场景或钉耙行无效");
    // Scenes run from 0 to 5. The rake field is the row plus one, with 0 for no rake, so it may be
    // at most 5 or 6 depending on the scene's rows. In six-row scenes 3 and 4 are refused as well,
    // since they mean rows 2 and 3, the water.
    const struct {
        QByteArray stream;
        int scene;
        int rake;
        bool accepted;
    } cases[] = {
        {stream5, 6, 0, false}, {stream5, 15, 0, false}, {stream5, 0, 6, false}, {stream5, 0, 5, true},
        {stream6, 2, 3, false}, {stream6, 3, 4, false},  {stream6, 2, 6, true},  {stream5, 0, 3, true},
        {stream6, 2, 7, false}, {stream5, 5, 1, true},
    };
    for (const auto& c : cases) {
        const QString message = refusalOf([&] { ToolkitCodec::decode(codeOf(c.stream, c.scene, c.rake)); });
        EXPECT_EQ(message == QStringLiteral("<accepted>"), c.accepted)
            << c.scene << "/" << c.rake << " " << message.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(message, refused);
        }
    }
    // Field 3 means row 2; the trailer has no column, because a rake stands only in column 7.
    const Formation raked = ToolkitCodec::decode(codeOf(stream5, 0, 3));
    ASSERT_EQ(raked.objects().size(), 1);
    EXPECT_EQ(summarize(raked).front(), (Summary{"rake", 2, 7, false, false}));
}

TEST(ToolkitCodec, CraftedStreams) {
    const QByteArray grid5 = gridOf(5, {});
    const QByteArray grid6 = gridOf(6, {});
    const QByteArray good = zlibOf(grid6);
    const auto adlerBytes = [](const QByteArray& data) {
        const uLong a =
            adler32(1, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
        const char bytes[] = {char(a >> 24), char(a >> 16), char(a >> 8), char(a)};
        return QByteArray(bytes, 4);
    };
    // The 108 zero bytes as one stored block: header, block, checksum.
    const auto stored = [&](const QByteArray& payload, std::uint16_t nlen) {
        // 78 DA is the zlib header; the 01 after it marks a final stored block. The length and its
        // complement follow, low byte first: 108 is written 6C 00, and 0xFFFF ^ 108 = 0xFF93 is
        // written 93 FF. Passing another nlen makes the block invalid.
        QByteArray s("\x78\xDA\x01", 3);
        const auto len = static_cast<std::uint16_t>(payload.size());
        const char header[] = {char(len & 0xFF), char(len >> 8), char(nlen & 0xFF), char(nlen >> 8)};
        s += QByteArray(header, 4);
        return s + payload + adlerBytes(payload);
    };
    QByteArray trailing = good;
    // Goes in before the four checksum bytes, so it is left over between the end of the deflate
    // data and the checksum.
    trailing.insert(trailing.size() - 4, '\0');
    QByteArray badAdler = good;
    badAdler[badAdler.size() - 1] = static_cast<char>(badAdler.back() ^ 1);
    QByteArray badHeader = good;
    badHeader[0] = 0x68;  // the walker and the raw inflater never look at the header
    QByteArray presetDictionary = good;
    presetDictionary[1] = static_cast<char>(0xF9);  // 0x78F9 % 31 == 0, with FDICT set
    // Fixed codes: literal 0, then a copy from distance 2, which reaches before the output.
    QByteArray farBack("\x78\xDA", 2);
    farBack += QByteArray("\x63\x00\x42\x00", 4);  // literal 0, length 3 from distance 2, end of block
    // One literal and a copy of three would make four zero bytes, and the checksum fits that,
    // which leaves the distance as the fault under test.
    farBack += adlerBytes(QByteArray(4, '\0'));
    QByteArray oversubscribed("\x78\xDA", 2);
    // Dynamic block, HLIT 257, HDIST 1, HCLEN 4, code-length lengths 1, 1, 1 for 16, 17, 18.
    oversubscribed += QByteArray("\x05\x00\x92\x00", 4);
    // Fills the place of the checksum. Three codes of one bit cannot exist side by side, as one
    // bit tells only two apart, so the table is refused before the checksum counts.
    oversubscribed += QByteArray(4, '\0');

    // The messages follow the stages. Block layout and Huffman tables are judged first, then the
    // inflation with its output limit, last the grid length and zlib's own checks. The limit is
    // the largest grid: 108 bytes are a six-row board, while 109 count as over the limit and not
    // as a wrong length.
    const struct {
        const char* what;
        QByteArray stream;
        int scene;
        const char* message;
    } cases[] = {
        {"good stream", good, 2, "<accepted>"},
        {"stored block", stored(grid6, 0xFFFF ^ 108), 2, "<accepted>"},
        {"LEN/NLEN mismatch", stored(grid6, 0), 2, "未压缩块长度无效"},
        {"block type 3", QByteArray("\x78\xDA\x07\0\0\0\0\0", 8), 2, "保留 deflate 块"},
        {"oversubscribed table", oversubscribed, 2, "Huffman 过度订阅"},
        {"byte after the deflate data", trailing, 2, "deflate 有尾随或缺失数据"},
        {"5-row grid for a 6-row scene", zlibOf(grid5), 2, "Toolkit 网格长度或 zlib 校验无效"},
        {"6-row grid for a 5-row scene", good, 0, "Toolkit 网格长度或 zlib 校验无效"},
        {"wrong Adler-32", badAdler, 2, "Toolkit 网格长度或 zlib 校验无效"},
        {"not a deflate header", badHeader, 2, "Toolkit 网格长度或 zlib 校验无效"},
        {"preset dictionary", presetDictionary, 2, "Toolkit 网格长度或 zlib 校验无效"},
        {"distance before the output", farBack, 2, "Toolkit 压缩数据损坏或超限"},
        {"inflation bomb", zlibOf(QByteArray(60000, '\0')), 2, "Toolkit 压缩数据损坏或超限"},
        {"one byte too many", zlibOf(QByteArray(109, '\0')), 2, "Toolkit 压缩数据损坏或超限"},
    };
    for (const auto& c : cases) {
        // A longer stream would pass 122 bytes with its trailer and get the length message, hiding
        // the fault under test.
        ASSERT_LE(c.stream.size(), 121) << c.what;
        EXPECT_EQ(refusalOf([&] { ToolkitCodec::decode(codeOf(c.stream, c.scene)); }),
                  QString::fromUtf8(c.message))
            << c.what;
    }
}

TEST(ToolkitCodec, CellWords) {
    const QString invalid = QStringLiteral("Toolkit 网格标志无效");
    // The base field holds 1 for lily, 2 for pot and 3 for grave. A cob covers two columns, so
    // column 7 is the last it can start in. Lily, pumpkin, pot and coffee have places of their own
    // and are refused in the main field, and a modifier bit is refused without the object it
    // modifies. 0xC400 is 49 shifted left by ten bits, one past the highest field value.
    const struct {
        const char* what;
        int cell;
        std::uint16_t word;
        std::vector<Summary> pieces;  // empty: refused
    } cases[] = {
        {"pot, imitater main plant, pumpkin, ladder",
         10,
         static_cast<std::uint16_t>((2 << kBaseShift) | mainPlant(0) | kMainImitater | kAwake | kPumpkin |
                                    kLadder),
         {{"pot", 1, 1, false, false},
          {"pea", 1, 1, true, false},
          {"pumpkin", 1, 1, false, false},
          {"ladder", 1, 1, false, false}}},
        {"imitater lily, coffee imitater",
         0,
         static_cast<std::uint16_t>((1 << kBaseShift) | kBaseImitater | kCoffee | kCoffeeImitater),
         {{"lily", 0, 0, true, false}, {"coffee", 0, 0, true, false}}},
        {"cob in column 7", 7, mainPlant(47), {{"cob", 0, 7, false, false}}},
        {"cob in column 8", 8, mainPlant(47), {}},
        {"lily pad in the main field", 0, mainPlant(16), {}},
        {"pumpkin in the main field", 0, mainPlant(30), {}},
        {"flower pot in the main field", 0, mainPlant(33), {}},
        {"coffee in the main field", 0, mainPlant(35), {}},
        {"main field above 48", 0, 0xC400, {}},
        {"awake without a main plant", 0, kAwake, {}},
        {"imitater without a main plant", 0, kMainImitater, {}},
        {"imitater grave", 0, static_cast<std::uint16_t>((3 << kBaseShift) | kBaseImitater), {}},
        {"imitater without a base", 0, kBaseImitater, {}},
        {"pumpkin imitater without a pumpkin", 0, kPumpkinImitater, {}},
        {"coffee imitater without coffee", 0, kCoffeeImitater, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString code = codeOf(zlibOf(gridOf(5, {{c.cell, c.word}})), 0);
        if (c.pieces.empty()) {
            EXPECT_EQ(refusalOf([&] { ToolkitCodec::decode(code); }), invalid);
        } else {
            const Formation formation = ToolkitCodec::decode(code);
            EXPECT_EQ(summarize(formation), c.pieces);
            for (qsizetype i = 0; i < formation.objects().size(); ++i) {
                EXPECT_EQ(formation.objects()[i].id(), QStringLiteral("toolkit-") + QString::number(i));
            }
        }
    }
}

TEST(ToolkitCodec, SleepDependsOnScene) {
    // Plants 8, 42 and 31 sleep in scenes 0, 2 and 4 respectively and are awake in the scene after
    // each; the awake bit wakes plant 8 in scene 0 too. Awake, they have frame row 1, while plant
    // 0, which does not sleep, stays at 0.
    const struct {
        int scene;
        int plant;  // plant number
        bool awakeBit;
        bool asleep;
        int frameRow;
    } cases[] = {
        {0, 8, false, true, 0},   {1, 8, false, false, 1}, {0, 8, true, false, 1},   {2, 42, false, true, 0},
        {3, 42, false, false, 1}, {4, 31, false, true, 0}, {5, 31, false, false, 1}, {0, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        const int rows = c.scene == 2 || c.scene == 3 ? 6 : 5;
        const auto word = static_cast<std::uint16_t>(mainPlant(c.plant) | (c.awakeBit ? kAwake : 0));
        const Formation formation = ToolkitCodec::decode(codeOf(zlibOf(gridOf(rows, {{0, word}})), c.scene));
        ASSERT_EQ(formation.objects().size(), 1);
        const Piece& piece = formation.objects().first();
        EXPECT_EQ(piece.asleep(), c.asleep) << c.scene << " " << c.plant;
        EXPECT_EQ(piece.frameRow(), c.frameRow) << c.scene << " " << c.plant;
        // What came in is what goes out again.
        EXPECT_EQ(ToolkitCodec::exportIssues(formation), QStringList{});
    }
}

TEST(ToolkitCodec, ExportIssues) {
    const auto issues = [](const QString& mapId, QList<Piece> pieces) {
        return ToolkitCodec::exportIssues(onMap(mapId, std::move(pieces)));
    };
    // A message appears once even if two pieces cause it. Sleep is judged by scene: at night an
    // asleep puff is refused, on the roof it is fine, and a sleeping pea is refused as well. In
    // the last case lily and grave share the base slot, pea and cob the main one, and the later
    // piece of each pair is reported.
    const struct {
        const char* what;
        QString mapId;
        QList<Piece> pieces;
        QStringList expected;
    } cases[] = {
        {"not an original scene",
         "day6",
         {makePiece("zombie", 0, 0)},
         {"Toolkit 仅支持六种原版场景", "zombie: Toolkit 不支持此对象"}},
        {"same problem twice",
         "day",
         {makePiece("zombie", 0, 0), makePiece("zombie", 1, 1)},
         {"zombie: Toolkit 不支持此对象"}},
        {"outside the scene",
         "day",
         {makePiece("pea", 5, 0), makePiece("melon", 0, 9)},
         {"pea: 超出场景范围", "melon: 超出场景范围"}},
        {"cob leaving the board", "day", {makePiece("cob", 0, 8)}, {"cob: 超出场景范围"}},
        {"tweaks",
         "day",
         {makePiece("pea", 0, 0,
                    [](PieceArgs& a) {
                        a.scale = 2;
                        a.flipped = true;
                        a.frameCol = 1;
                    }),
          makePiece("melon", 1, 0,
                    [](PieceArgs& a) {
                        // Raw website fields, with nothing else changed, lead to the same refusal.
                        a.websiteFields = QStringList{"27", "2", "1", "0", "0", "0", "0", "160", "75"};
                    }),
          makePiece("puff", 2, 0, [](PieceArgs& a) { a.frameRow = 2; }),
          makePiece("wallnut", 3, 0, [](PieceArgs& a) { a.effects = {"魅惑"}; })},
         {"pea: Toolkit 不支持位置微调、帧、变换或此特效", "melon: Toolkit 不支持位置微调、帧、变换或此特效",
          "puff: Toolkit 不支持位置微调、帧、变换或此特效",
          "wallnut: Toolkit 不支持位置微调、帧、变换或此特效"}},
        {"custom layer",
         "day",
         {makePiece("pea", 0, 0, [](PieceArgs& a) { a.layer = 3; })},
         {"pea: Toolkit 不支持自定义层级"}},
        {"sleep",
         "night",
         {makePiece("puff", 0, 0, [](PieceArgs& a) { a.asleep = true; }),
          makePiece("pea", 1, 0, [](PieceArgs& a) { a.asleep = true; }),
          makePiece("fume", 2, 0, [](PieceArgs& a) { a.asleep = false; })},
         {"puff: 当前场景不支持此睡眠状态", "pea: 当前场景不支持此睡眠状态"}},
        {"asleep mushroom by day",
         "roof",
         {makePiece("puff", 0, 0, [](PieceArgs& a) { a.asleep = true; })},
         {}},
        {"imitater items",
         "day",
         {makePiece("grave", 0, 0, [](PieceArgs& a) { a.effects = {"模仿者"}; }),
          makePiece("pot", 1, 0, [](PieceArgs& a) { a.effects = {"模仿者"}; })},
         {"grave: 此对象不能是模仿者"}},
        {"rake on a water row", "pool", {makePiece("rake", 2, 7)}, {"钉耙必须位于第八列的陆地行"}},
        {"rake on land row 2", "day", {makePiece("rake", 2, 7)}, {}},
        {"rake in another column, and a second rake",
         "day",
         {makePiece("rake", 0, 6), makePiece("rake", 1, 7)},
         {"钉耙必须位于第八列的陆地行", "Toolkit 仅支持一个钉耙"}},
        {"one slot twice",
         "day",
         {makePiece("lily", 0, 0), makePiece("grave", 0, 0), makePiece("pea", 0, 0), makePiece("cob", 0, 0),
          makePiece("pumpkin", 0, 0), makePiece("coffee", 0, 0), makePiece("ladder", 0, 0)},
         {"grave: 同格同层对象重叠", "cob: 同格同层对象重叠"}},
    };
    for (const auto& c : cases) EXPECT_EQ(issues(c.mapId, c.pieces), c.expected) << c.what;

    const Formation settings =
        onMap("moonRoof", {}).copy({.sunValue = 50, .fogColumns = 3, .seedSlots = QStringList{"pea"}});
    EXPECT_EQ(
        ToolkitCodec::exportIssues(settings),
        (QStringList{"Toolkit 不保存选卡", "Toolkit 不保存自定义阳光数", "Toolkit 不保存自定义雾范围"}));
    // encode refuses with all issues in one message, joined by the full-width semicolon.
    EXPECT_EQ(refusalOf([&] { ToolkitCodec::encode(settings); }),
              QStringLiteral("Toolkit 不保存选卡；Toolkit 不保存自定义阳光数；Toolkit 不保存自定义雾范围"));
}

TEST(ToolkitCodec, CellSlots) {
    // Pieces with the same slot exclude each other within a cell. The rake has no slot because the
    // trailer holds it.
    const struct {
        const char* type;
        const char* slot;
    } cases[] = {{"lily", "base"},     {"pot", "base"},      {"grave", "base"}, {"pumpkin", "pumpkin"},
                 {"coffee", "coffee"}, {"ladder", "ladder"}, {"cob", "main"},   {"rake", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ToolkitCodec::cellSlot(QLatin1String(c.type)), QLatin1String(c.slot)) << c.type;
}

// Random grids of mostly well-formed cell words: whatever decodes has no export issues and
// round-trips exactly (the fuzz entry checks both).
TEST(ToolkitCodec, GeneratedGridsKeepTheCodecsPromises) {
    // A fixed seed repeats the same grids on each run, so a failure can be reproduced.
    QRandomGenerator random(11);
    int decoded = 0;
    for (int round = 0; round < 1000; ++round) {
        const int scene = random.bounded(6);
        const int rows = scene == 2 || scene == 3 ? 6 : 5;
        std::map<int, std::uint16_t> cells;
        for (int i = 0; i < rows * 9; ++i) {
            if (random.bounded(3) == 0) continue;
            auto word = static_cast<std::uint16_t>(random.bounded(4) << kBaseShift);
            // Gives 1 to 48, as the upper bound is exclusive. Some values still fail, such as 17,
            // the lily pad's number 16 plus one.
            if (random.bounded(2)) word |= static_cast<std::uint16_t>(random.bounded(1, 49) << kMainShift);
            // Each flag on rarely, so that some grids are valid throughout.
            for (const std::uint16_t flag : {kLadder, kCoffee, kPumpkin, kAwake}) {
                if (random.bounded(4) == 0) word |= flag;
            }
            for (const std::uint16_t flag :
                 {kCoffeeImitater, kPumpkinImitater, kBaseImitater, kMainImitater}) {
                // A modifier without its object invalidates the whole grid, so with up to 54 cells
                // these bits must be much rarer than the others.
                if (random.bounded(40) == 0) word |= flag;
            }
            cells[i] = word;
        }
        // One bad cell is enough to refuse a grid, so about a third of the rounds use a board with
        // a single plant instead.
        if (random.bounded(3) == 0) {
            cells.clear();
            cells[random.bounded(rows * 9)] = static_cast<std::uint16_t>(random.bounded(1, 49) << kMainShift);
        }
        const QByteArray code =
            codeOf(zlibOf(gridOf(rows, cells)), scene, random.bounded(rows + 1)).toLatin1();
        decoded += refusalOf([&] { ToolkitCodec::decode(QString::fromLatin1(code)); }) == u"<accepted>";
        // Runs for refused codes too: a refusal is a normal outcome there and must not escape as
        // an exception.
        EXPECT_NO_THROW(fuzzToolkitCode(reinterpret_cast<const std::uint8_t*>(code.constData()),
                                        static_cast<std::size_t>(code.size())))
            << code.toStdString();
    }
    EXPECT_GT(decoded, 50);  // the generator must reach the decoder's far end often enough to matter
}

}  // namespace
}  // namespace nuv
