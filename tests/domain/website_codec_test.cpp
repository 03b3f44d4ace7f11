/*
 * Checks the codec that reads a website formation string into a Formation and writes it back,
 * through decode, exportIssues and encode. A string is a map number and comma-separated entries,
 * whose white-space-separated fields give a hexadecimal type, one-based row and column, two frame
 * numbers and an effects string, then an optional tail read according to its seventh and eighth
 * fields. Decoding stops at the first fault, while exportIssues collects the reasons a formation
 * cannot be written and encode refuses with them. A decoded piece keeps its original fields, which
 * influence how it is written back, so pieces read from a string and pieces built in memory are
 * both exercised. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "domain/errors.h"
#include "domain/formation.h"
#include "domain/fuzz_entry.h"
#include "domain/website_codec.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// The clock of every decode whose identifiers a test names.
constexpr std::int64_t kDecodeMicros = 1'700'000'000'000'000;

// Drops order and duplicates. Effects are therefore compared without regard to order, and a set as
// large as its source list proves that the values were distinct.
QSet<QString> asSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

// One code, what its single piece reads as, and the code written back from the decoded formation.
struct RoundTripCase {
    const char* code;
    const char* mapId;
    const char* type;
    // Zero-based, while the code counts from 1: the entry "50 3 9" is expected at row 2, column 8.
    int row;
    int col;
    double opacity;
    bool flipped;
    QStringList effects;
    // Empty when the code carries no pixel, even if the writer later supplies one: the zombie "0.5
    // 1" reads without a pixel X and is written with 80.0.
    std::optional<double> pixelX;
    std::optional<double> pixelY;
    // The writer's normal form, not a copy of the input: surrounding blanks go, a missing seventh
    // field becomes 1, and each entry ends with a space.
    const char* reencoded;
};

// Runs each row through decode, a field-by-field check, encode and a second decode. In the ladder
// row, hexadecimal 30 is type 48, "1 2" becomes row 0 and column 1, and the seventh field 0 puts
// the pixel pair 160 75 directly after it.
TEST(WebsiteCodec, DecodesAndReencodesEntries) {
    const QString half = QStringLiteral("半透明");
    const RoundTripCase cases[] = {
        {"2,0 1 1 0 0 0", "day", "pea", 0, 0, 1.0, false, {}, {}, {}, "2,0 1 1 0 0 0 1 "},
        {" 5 , 2F 1 1 0 0 0 ", "moonRoof", "cob", 0, 0, 1.0, false, {}, {}, {}, "5,2F 1 1 0 0 0 1 "},
        {"2,30 1 2 0 0 0 0 160 75",
         "day",
         "ladder",
         0,
         1,
         1.0,
         false,
         {},
         160.0,
         75.0,
         "2,30 1 2 0 0 0 0 160 75 "},
        {"2,0 1 1 0 0 0 0.50", "day", "pea", 0, 0, 0.5, false, {half}, {}, {}, "2,0 1 1 0 0 0 0.5 "},
        {"2,0 1 1 0 0 0 0.5 1", "day", "pea", 0, 0, 0.5, true, {half}, {}, {}, "2,0 1 1 0 0 0 0.5 1 "},
        // Opacity form, flip 0 and nothing after it: the redundant flip is dropped.
        {"2,0 1 1 0 0 0 1 0", "day", "pea", 0, 0, 1.0, false, {}, {}, {}, "2,0 1 1 0 0 0 1 "},
        // Opacity form with pixel and an uninterpreted eleventh field, all kept.
        {"0,0 6 1 0 0 0 1 0 12 34 99",
         "pool",
         "pea",
         5,
         0,
         1.0,
         false,
         {},
         12.0,
         34.0,
         "0,0 6 1 0 0 0 1 0 12 34 99 "},
        // Effects digits 5 to 7 survive while the stored string still matches the piece.
        {"2,0 1 1 0 0 1010111",
         "day",
         "pea",
         0,
         0,
         1.0,
         false,
         {"魅惑", "冰冻"},
         {},
         {},
         "2,0 1 1 0 0 1010111 1 "},
        {"2,0 1 1 0 0 0001dropshadow",
         "day",
         "pea",
         0,
         0,
         1.0,
         false,
         {"高亮", "阴影"},
         {},
         {},
         "2,0 1 1 0 0 0001dropshadow 1 "},
        // Zombies: opacity form, short form (field 7 is the flip, field 8 the pixel X), zero form.
        {"2,50 3 9 0 0 0 1.0 0 720.0",
         "day",
         "zombie",
         2,
         8,
         1.0,
         false,
         {},
         720.0,
         {},
         "2,50 3 9 0 0 0 1.0 0 720.0 "},
        {"2,50 1 1 0 0 0 1 160",
         "day",
         "zombie",
         0,
         0,
         1.0,
         true,
         {},
         160.0,
         {},
         "2,50 1 1 0 0 0 1.0 1 160.0 "},
        {"2,50 1 1 0 0 0 0.5 1",
         "day",
         "zombie",
         0,
         0,
         0.5,
         true,
         {half},
         {},
         {},
         "2,50 1 1 0 0 0 0.5 1 80.0 "},
        {"2,52 1 1 0 0 0 0 300 40",
         "day",
         "cone",
         0,
         0,
         1.0,
         false,
         {},
         300.0,
         40.0,
         "2,52 1 1 0 0 0 1.0 0 300.0 40.0 "},
        // Any Unicode white space separates fields, U+3000 and U+FEFF included.
        {"2,0\u30001\uFEFF1\t0 0 0", "day", "pea", 0, 0, 1.0, false, {}, {}, {}, "2,0 1 1 0 0 0 1 "},
    };
    // The rows are independent, but a failing ASSERT inside the loop leaves the whole test, so
    // later rows are then not run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Formation formation =
            WebsiteCodec::decode(QString::fromUtf8(c.code), countingIds(kDecodeMicros));
        EXPECT_EQ(formation.mapId(), QLatin1String(c.mapId));
        // The string has no field for sun, seed slots or display switches, so decoding has to fill
        // in exactly the values that exportIssues accepts as default; otherwise a freshly read
        // formation could not be exported.
        EXPECT_EQ(formation.sunValue(), 9990);
        EXPECT_EQ(formation.display(), DisplaySwitches::defaults());
        // Fatal on purpose: first() below must not be called on an empty list.
        ASSERT_EQ(formation.objects().size(), 1);
        const Piece& piece = formation.objects().first();
        EXPECT_EQ(piece.type(), QLatin1String(c.type));
        EXPECT_EQ(piece.row(), c.row);
        EXPECT_EQ(piece.col(), c.col);
        // The string carries no layer, so it has to come from the object catalogue.
        EXPECT_EQ(piece.layer(), ObjectSpec::byId(piece.type()).layer);
        EXPECT_EQ(piece.opacity(), c.opacity);
        EXPECT_EQ(piece.flipped(), c.flipped);
        EXPECT_EQ(asSet(piece.effects()), asSet(c.effects));
        // Compares optionals, so an absent pixel matches only an absent one and is not the same as
        // 0.
        EXPECT_EQ(piece.websitePixelX(), c.pixelX);
        EXPECT_EQ(piece.websitePixelY(), c.pixelY);
        // encode throws when there are issues, so an empty list here is its precondition.
        EXPECT_TRUE(WebsiteCodec::exportIssues(formation).isEmpty());
        EXPECT_EQ(WebsiteCodec::encode(formation), QString::fromUtf8(c.reencoded));
        // What the writer produces reads back as the same piece.
        const Formation again = WebsiteCodec::decode(WebsiteCodec::encode(formation));
        // Only values that survive for every row are compared again. Pixels would not: a zombie
        // read without one gains 80.0 when written.
        EXPECT_EQ(again.objects().first().opacity(), c.opacity);
        EXPECT_EQ(again.objects().first().flipped(), c.flipped);
        EXPECT_EQ(asSet(again.objects().first().effects()), asSet(c.effects));
    }
}

// Reads three entries at once to check what is kept for each piece. Of the two puffs, the one with
// frame fields "0 3" is asleep with frame column 3, and the one with "1 0" is awake.
TEST(WebsiteCodec, DecodeKeepsFieldsFramesAndMakesFreshIds) {
    const Formation formation = WebsiteCodec::decode(
        QStringLiteral("2,8 1 1 0 3 0,8 2 1 1 0 0 ,50 1 1 0 0 0 1 160"), countingIds(kDecodeMicros));
    ASSERT_EQ(formation.objects().size(), 3);
    const Piece& asleep = formation.objects()[0];
    EXPECT_EQ(asleep.type(), QStringLiteral("puff"));
    EXPECT_TRUE(asleep.asleep());
    EXPECT_EQ(asleep.frameCol(), 3);
    EXPECT_FALSE(formation.objects()[1].asleep());
    // The fields stay as text, type number included, and are not normalised. The short zombie form
    // therefore still has eight fields here, although encode would expand it.
    EXPECT_EQ(formation.objects()[2].websiteFields(),
              (QStringList{"50", "1", "1", "0", "0", "0", "1", "160"}));
    // Three pieces give a set of size 3 only if no two ids are equal.
    EXPECT_EQ(
        asSet({formation.objects()[0].id(), formation.objects()[1].id(), formation.objects()[2].id()}).size(),
        3);
}

// Each code must be refused with the message for the first fault found, numbering entries from 1.
// A trailing comma counts: "2,0 1 1 0 0 0," has an empty second entry, which is reported for its
// field count.
TEST(WebsiteCodec, DecodeRefusesWithFirstFault) {
    // Overlap is judged on decoded cells, not on text: columns "1" and "1.0" are the same cell,
    // and a differing seventh field such as 0.5 does not keep two entries apart.
    const struct {
        // A QString rather than a literal because one row builds its code at run time, appending
        // 400 zeros to get a number beyond the range of double.
        QString code;
        const char* message;
    } cases[] = {
        {"26,0 1 1 0 0 0", "原站地图编号应在0–25之间"},
        {"", "原站地图编号应在0–25之间"},
        {"002,0 1 1 0 0 0", "原站地图编号应在0–25之间"},
        {"-1,0 1 1 0 0 0", "原站地图编号应在0–25之间"},
        {"2,0 1 1 0 0 0,", "第 2 条：字段数量必须在6到11之间"},
        {"2,0 1 1 0 0", "第 1 条：字段数量必须在6到11之间"},
        {"2,0 1 1 0 0 0 1 0 1 1 1 1", "第 1 条：字段数量必须在6到11之间"},
        {"2,5A 1 1 0 0 0", "第 1 条：未知植物 ID 5A"},
        {"2,0 1 1 0 0 0,5a 1 1 0 0 0", "第 2 条：未知植物 ID 5a"},
        {"2,G 1 1 0 0 0", "第 1 条：植物 ID 不是已验证的十六进制数"},
        {"2,100 1 1 0 0 0", "第 1 条：植物 ID 不是已验证的十六进制数"},
        {"2,0 x 1 0 0 0", "第 1 条：字段必须为数值"},
        {"2,0 +1 1 0 0 0", "第 1 条：字段必须为数值"},
        {"2,0 1e0 1 0 0 0", "第 1 条：字段必须为数值"},
        {"2,0 1. 1 0 0 0", "第 1 条：字段必须为数值"},
        {"2,0 1 1 0 0 0 1 0 \u0661", "第 1 条：字段必须为数值"},  // Arabic-Indic digit one
        // A pixel too large to be finite cannot be written back, so it is not read.
        {"2,50 1 1 0 0 0 1 0 1" + QString(400, u'0'), "第 1 条：字段必须为数值"},
        {"2,0 1.5 1 0 0 0", "第 1 条：坐标和外表帧必须为有效整数"},
        {"2,0 1 1 33 0 0", "第 1 条：坐标和外表帧必须为有效整数"},
        {"2,0 1 1 0 -1 0", "第 1 条：坐标和外表帧必须为有效整数"},
        {"2,0 1 1 0 0 2", "第 1 条：效果必须为至多七位二进制字符串"},
        {"2,0 1 1 0 0 00000000", "第 1 条：效果必须为至多七位二进制字符串"},
        {"2,0 1 1 0 0 0 1.5", "第 1 条：第七字段仅验证默认值 1"},
        {"2,0 1 1 0 0 0 -0.5", "第 1 条：第七字段仅验证默认值 1"},
        {"2,0 1 1 0 0 0 1 2", "第 1 条：翻转字段仅验证0或1"},
        // A zombie whose eighth field is 0..3 is in the opacity form, so that field is a flip.
        {"2,50 1 1 0 0 0 1 2", "第 1 条：翻转字段仅验证0或1"},
        {"2,0 6 1 0 0 0", "第 1 条：坐标或占格越界"},
        {"2,0 0 1 0 0 0", "第 1 条：坐标或占格越界"},
        {"2,0 1 10 0 0 0", "第 1 条：坐标或占格越界"},
        {"2,2F 1 9 0 0 0", "第 1 条：坐标或占格越界"},
        {"2,0 1 1 0 0 0,0 1 1.0 0 0 0", "第 2 条：同格同类别重叠，无法无损导入"},
        {"2,1E 1 1 0 0 0,1E 1 1 0 0 0 0.5", "第 2 条：同格同类别重叠，无法无损导入"},
        // The field count is checked before the type number.
        {"2,G 1 1 0 0", "第 1 条：字段数量必须在6到11之间"},
    };
    for (const auto& c : cases) {
        // The code shown on failure is cut to 60 characters so that the 400-zero row does not
        // flood the log.
        EXPECT_EQ(formatErrorOf([&] { WebsiteCodec::decode(c.code); }), QString::fromUtf8(c.message))
            << c.code.left(60).toStdString();
    }
}

// The accepting side of the bounds and overlap rules: entries may share a cell when their classes
// differ, and zombies may share one even with their own kind.
TEST(WebsiteCodec, DecodeAcceptsDifferentClassesAndZombiesOnOneCell) {
    EXPECT_EQ(WebsiteCodec::decode(QStringLiteral("2,0 1 1 0 0 0,1E 1 1 0 0 0")).objects().size(), 2);
    EXPECT_EQ(WebsiteCodec::decode(QStringLiteral("2,50 1 1 0 0 0,50 1 1 0 0 0")).objects().size(), 2);
    // Type 2F needs a further column to its right, so column 8 of 9 is the last that fits; column
    // 9 is refused in the table of faults.
    EXPECT_EQ(WebsiteCodec::decode(QStringLiteral("2,2F 1 8 0 0 0")).objects().first().col(), 7);
    // Row 6 exists on map 0 but not on map 2, where the same entry is out of bounds. The row limit
    // depends on the map.
    EXPECT_EQ(WebsiteCodec::decode(QStringLiteral("0,0 6 1 0 0 0")).objects().first().row(), 5);
}

// Probes both limits at the last accepted and first refused size. The count limit has to win over
// other faults: map number 99 is itself invalid, yet the message is about the number of entries.
TEST(WebsiteCodec, SizeLimitsComeFirst) {
    QString entries = QStringLiteral("2");
    // Zombies are used because they may pile up on one cell; 5000 plants of one class there would
    // be refused as overlapping.
    for (int i = 0; i < 5000; ++i) entries += QStringLiteral(",50 1 1 0 0 0");
    EXPECT_EQ(WebsiteCodec::decode(entries).objects().size(), 5000);
    // 5001 entries: refused even though every entry is bad.
    EXPECT_EQ(formatErrorOf([] { WebsiteCodec::decode(QStringLiteral("99") + QString(5001, u',')); }),
              QStringLiteral("原站对象超过 5000 条"));
    QString huge = QStringLiteral("2,0 1 1 0 0 0 ");
    // Pads with blanks to 8,388,609 characters, one more than 8 MiB. The text is plain ASCII, so
    // characters and UTF-8 bytes agree, and trailing blanks add no fields.
    huge += QString(8 * 1024 * 1024 - huge.size() + 1, u' ');
    EXPECT_EQ(formatErrorOf([&] { WebsiteCodec::decode(huge); }), QStringLiteral("原站字符串超过 8 MiB"));
    // Removing one blank lands exactly on the limit, which is still accepted.
    huge.chop(1);
    EXPECT_EQ(WebsiteCodec::decode(huge).objects().size(), 1);
}

// Encodes pieces that did not come unchanged from a string: built without fields, altered by copy,
// or moved while keeping old fields. Each result is also read back to see that flip and opacity
// survive.
TEST(WebsiteCodec, EncodesInMemoryPieces) {
    const QString half = QStringLiteral("半透明");
    // Zero form: the seventh field is 0 and the pixel follows at once, leaving no place for a flip
    // or an opacity.
    const Piece ladder = WebsiteCodec::decode(QStringLiteral("2,30 1 2 0 0 0 0 160 75")).objects().first();
    const Piece zombie = WebsiteCodec::decode(QStringLiteral("2,50 1 1 0 0 0 1 0 160 75")).objects().first();
    // Builds the piece anew at another cell but hands over the fields of the old one, so the
    // fields and the position disagree. The expected entries show the difference: the ladder loses
    // its tail 160 75, while the zombie keeps its pixel at 160.0 75.0 and takes only the new row
    // and column.
    const auto moved = [](const Piece& piece, int row, int col) {
        PieceArgs args;
        args.id = piece.id();
        args.type = piece.type();
        args.row = row;
        args.col = col;
        args.layer = piece.layer();
        args.websiteFields = piece.websiteFields();
        return Piece(std::move(args));
    };
    // A change that the zero form cannot hold forces the opacity form. The ladder's tail "0 160
    // 75" becomes "1 1 160 75" when flipped and "0.5 0 160 75" when translucent. Changed effects
    // likewise replace the stored string: 1000111 becomes 0010, without the old digits 5 to 7.
    const struct {
        const char* what;
        Piece piece;
        // Text after the map number, leading comma included; the loop puts the 2 of map "day" in
        // front.
        const char* entry;
    } cases[] = {
        {"zombie without fields", makePiece("zombie", 2, 8), ",50 3 9 0 0 0 1.0 0 720.0 "},
        {"translucent flipped pea",
         makePiece("pea", 0, 0,
                   [&](PieceArgs& a) {
                       a.effects = {half};
                       a.flipped = true;
                   }),
         ",0 1 1 0 0 0 0.5 1 "},
        {"translucent pea", makePiece("pea", 0, 0, [&](PieceArgs& a) { a.effects = {half}; }),
         ",0 1 1 0 0 0 0.5 "},
        {"flipped pea", makePiece("pea", 0, 0, [&](PieceArgs& a) { a.flipped = true; }), ",0 1 1 0 0 0 1 1 "},
        {"imitater pea", makePiece("pea", 0, 0, [&](PieceArgs& a) { a.effects = {"模仿者"}; }),
         ",0 1 1 0 0 1 1 "},
        {"flipped ladder in zero form", ladder.copy({.flipped = true}), ",30 1 2 0 0 0 1 1 160 75 "},
        {"translucent ladder in zero form", ladder.copy({.effects = QStringList{half}}),
         ",30 1 2 0 0 0 0.5 0 160 75 "},
        {"ladder moved: tail reset", moved(ladder, 1, 4), ",30 2 5 0 0 0 1 "},
        {"zombie moved: pixel kept", moved(zombie, 3, 4), ",50 4 5 0 0 0 1.0 0 160.0 75.0 "},
        {"effects changed: string re-encoded",
         WebsiteCodec::decode(QStringLiteral("2,0 1 1 0 0 1000111"))
             .objects()
             .first()
             .copy({.effects = QStringList{"冰冻"}}),
         ",0 1 1 0 0 0010 1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Formation formation = onMap("day", {c.piece});
        EXPECT_EQ(WebsiteCodec::encode(formation), QStringLiteral("2") + QString::fromUtf8(c.entry));
        const Piece back = WebsiteCodec::decode(WebsiteCodec::encode(formation)).objects().first();
        EXPECT_EQ(back.flipped(), c.piece.flipped());
        // The effect 半透明 and an opacity of one half share the seventh field, so a piece carrying
        // that effect has to read back as 0.5 whatever opacity was set in memory.
        EXPECT_EQ(back.opacity(), c.piece.hasEffect(u"半透明") ? 0.5 : c.piece.opacity());
    }
}

// The reader refuses exponents, as "1e0" shows in the table of faults, so the writer has to spell
// out very large and very small pixels digit by digit.
TEST(WebsiteCodec, ExtremeZombiePixelsStayReadable) {
    // Values the usual shortest conversion would print in exponent form.
    for (const QString& pixel : {QStringLiteral("1") + QString(25, u'0'), QStringLiteral("0.0000001"),
                                 QStringLiteral("-123456789012345678901234.5")}) {
        SCOPED_TRACE(pixel.toStdString());
        // The pixel under test is the ninth field, after opacity 1 and flip 0; the closing 2 is
        // the pixel Y.
        const Formation formation =
            WebsiteCodec::decode(QStringLiteral("2,50 1 1 0 0 0 1 0 ") + pixel + " 2");
        const QString code = WebsiteCodec::encode(formation);
        // Nothing else in this entry can contain a lower-case e, so finding one would mean an
        // exponent.
        EXPECT_FALSE(code.contains(u'e'));
        const Piece back = WebsiteCodec::decode(code).objects().first();
        // Exact equality is intended: the written digits must restore the same double. The
        // reference is the first decoded value, since the input text may have no exact double, as
        // with the 24-digit number.
        EXPECT_EQ(back.websitePixelX(), formation.objects().first().websitePixelX());
    }
    // Whole numbers keep a decimal point, so 160 is written as 160.0, and 1.5e-7 becomes
    // 0.00000015.
    const struct {
        double value;
        const char* text;
    } reals[] = {{160.0, "160.0"},
                 {0.5, "0.5"},
                 {1e21, "1000000000000000000000.0"},
                 {1.5e-7, "0.00000015"},
                 {-2.0, "-2.0"}};
    for (const auto& r : reals) {
        EXPECT_EQ(formatWebsiteReal(r.value), QLatin1String(r.text));
        EXPECT_EQ(parseWebsiteNumber(formatWebsiteReal(r.value)), r.value);
    }
    // Infinity has no decimal spelling that the reader would accept, so formatting must fail
    // rather than emit text.
    EXPECT_THROW(formatWebsiteReal(std::numeric_limits<double>::infinity()), ArgumentError);
}

// Unlike decode, exportIssues goes on after the first problem, so the expected lists cover every
// reason and their order. Positions in the messages count from 1: a pea at row 5, column 0 is
// reported as (6,1).
TEST(WebsiteCodec, ExportIssuesListEveryReason) {
    const auto issuesOf = [](const Formation& f) { return WebsiteCodec::exportIssues(f); };
    const Formation plain = onMap("day", {});

    // Changes two settings at once; the slot message comes before the sun message, although the
    // sun is named first here.
    const Formation sunAndSlot = plain.copy({.sunValue = 8000, .seedSlots = QStringList{"pea"}});
    EXPECT_EQ(issuesOf(sunAndSlot),
              (QStringList{"原站阵型字符串不能表达自定义卡槽", "当前网页码导出不支持自定义阳光数值"}));
    // encode reports the same issues in the same order, joined by line breaks.
    EXPECT_EQ(formatErrorOf([&] { WebsiteCodec::encode(sunAndSlot); }),
              QStringLiteral("原站阵型字符串不能表达自定义卡槽\n当前网页码导出不支持自定义阳光数值"));

    EXPECT_EQ(issuesOf(plain.copy({.fogColumns = 2})), QStringList{"原站阵型字符串不能表达自定义雾列数"});
    EXPECT_EQ(issuesOf(plain.copy({.mapId = QStringLiteral("moon")})), QStringList{"此地图没有原站地图编号"});
    const QString displayIssue = QStringLiteral("当前网页码导出不支持这些显示设置，请恢复默认设置");
    // Any difference from defaults() is an issue, whether the switches are empty or one more is
    // turned on, and both give the same single message.
    EXPECT_EQ(issuesOf(plain.copy({.display = DisplaySwitches{}})), QStringList{displayIssue});
    EXPECT_EQ(issuesOf(plain.copy({.display = DisplaySwitches::defaults().with("坐标", true)})),
              QStringList{displayIssue});
    QList<Piece> many;
    // Zombies again, because their stacking is not an issue; the count message is then the only
    // one expected.
    for (int i = 0; i < 5001; ++i) many.append(makePiece("zombie", 0, 0));
    EXPECT_EQ(issuesOf(plain.copy({.pieces = many})), QStringList{"对象数量超过 5000"});

    const struct {
        const char* what;
        Piece piece;
        // A type without a number ends the checks for its piece: the ducky is also scaled and far
        // off the board, yet only its type is reported.
        QStringList issues;
    } pieces[] = {
        {"no type number",
         makePiece("ducky", 9, 9, [](PieceArgs& a) { a.scale = 2; }),
         {"ducky（10,10）：当前网页码导出不支持此对象类型"}},
        {"row outside the map", makePiece("pea", 5, 0), {"pea（6,1）：对象越界"}},
        {"cob leaving the board", makePiece("cob", 0, 8), {"cob（1,9）：对象越界"}},
        {"asleep plant",
         makePiece("pea", 0, 0, [](PieceArgs& a) { a.asleep = true; }),
         {"pea（1,1）：此对象不支持睡眠状态"}},
        {"asleep mushroom is fine", makePiece("puff", 0, 0, [](PieceArgs& a) { a.asleep = true; }), {}},
        {"outline",
         makePiece("pea", 0, 0, [](PieceArgs& a) { a.appearance = "轮廓"; }),
         {"pea（1,1）：当前网页码导出不支持自定义外表名称"}},
        {"scale, opacity, vertical flip and layer",
         makePiece("pea", 0, 0,
                   [](PieceArgs& a) {
                       // Four independent deviations must give four messages, in the order scale,
                       // opacity, vertical flip, layer. The opacity 0.3 is refused because only
                       // full and half can be written.
                       a.scale = 1.5;
                       a.opacity = 0.3;
                       a.flippedVertical = true;
                       a.layer = 11;
                   }),
         {"pea（1,1）：当前网页码导出不支持缩放", "pea（1,1）：当前网页码导出仅支持完全显示或半透明",
          "pea（1,1）：当前网页码导出不支持上下翻转", "pea（1,1）：自定义图层不能表示"}},
        {"unknown effect",
         makePiece("pea", 0, 0, [](PieceArgs& a) { a.effects = {"发光"}; }),
         {"pea（1,1）：此效果没有原站对应位"}},
    };
    for (const auto& c : pieces) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(issuesOf(plain.copy({.pieces = QList<Piece>{c.piece}})), c.issues);
    }

    // Stacking: one issue per class and cell, listed once however often it repeats.
    const Formation stacked = plain.copy(
        {.pieces = QList<Piece>{makePiece("pea", 0, 0), makePiece("pumpkin", 0, 0), makePiece("pea", 0, 0),
                                makePiece("pea", 0, 0), makePiece("zombie", 0, 0), makePiece("zombie", 0, 0),
                                makePiece("crater", 0, 0), makePiece("crater", 0, 0)}});
    // The three peas give one message, and the pumpkin none, because its class is Shell. The two
    // zombies are exempt, and the craters form a class of their own, listed after the plants as in
    // the piece list.
    EXPECT_EQ(issuesOf(stacked), (QStringList{"pea（1,1）：同格同类别 Plant 重叠无法保留",
                                              "crater（1,1）：同格同类别 Prop:crater 重叠无法保留"}));
}

// Numbers are decimal here but hexadecimal in a code: zombie 80 is written 50 and cob 47 is
// written 2F. Names are case-sensitive, so "Ice" is 56, "ice" is 14 and "Pea" has no number.
TEST(WebsiteCodec, TypeNumbersAndOverlapKinds) {
    const struct {
        const char* type;
        int number;
    } cases[] = {{"pea", 0},   {"lily", 16},  {"cob", 47}, {"ladder", 48},        {"Ice", 56}, {"zombie", 80},
                 {"imp", 104}, {"ducky", -1}, {"ice", 14}, {"ladderZombie", 101}, {"Pea", -1}, {"boss", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(WebsiteCodec::indexForType(QLatin1String(c.type)), c.number) << c.type;
        // The reverse lookup is tried only for real numbers; -1 marks a type that the website
        // format cannot name.
        if (c.number >= 0) {
            EXPECT_EQ(WebsiteCodec::typeForIndex(c.number), QLatin1String(c.type));
        }
    }
    // A gap in the numbering gives a null string, which callers test with isNull().
    EXPECT_TRUE(WebsiteCodec::typeForIndex(57).isNull());
    // Every numbered type is a catalogue object.
    for (int n = 0; n < 256; ++n) {
        const QString type = WebsiteCodec::typeForIndex(n);
        if (!type.isNull()) {
            EXPECT_TRUE(ObjectSpec::contains(type)) << n;
        }
    }
    // The website map list must match the beginning of BoardMap::all() position by position.
    // Reordering either one breaks this, while maps added after the listed ones do not.
    for (int i = 0; i < WebsiteCodec::mapIds().size(); ++i) {
        EXPECT_EQ(BoardMap::all()[static_cast<std::size_t>(i)].id, WebsiteCodec::mapIds()[i]);
    }
    // The kind decides what may share a cell. Pot and lily have the same one and so exclude each
    // other, while props such as Ice and Stripe get a kind of their own.
    const struct {
        const char* type;
        const char* kind;
    } kinds[] = {{"cone", "Zombies"},       {"pot", "Container"},    {"lily", "Container"},
                 {"pumpkin", "Shell"},      {"coffee", "Addons"},    {"ladder", "Ladder"},
                 {"rake", "Rake"},          {"grave", "Tombstones"}, {"Ice", "Prop:Ice"},
                 {"Stripe", "Prop:Stripe"}, {"cob", "Plant"}};
    for (const auto& k : kinds)
        EXPECT_EQ(WebsiteCodec::overlapKind(QLatin1String(k.type)), QLatin1String(k.kind));
}

// The index is where the pixel X stands, or would stand, counted from 0. A seventh field of 0
// gives 7. A zombie ending "1 160" also gives 7, because 160 cannot be a flip, but one ending "1
// 3" gives 8. A pea ending "1 160" gives 8, since the short form belongs to zombies.
TEST(WebsiteCodec, PositionIndexAgreesWithPiece) {
    const struct {
        const char* type;
        QStringList fields;
        int index;
    } cases[] = {
        {"pea", {}, 8},
        {"pea", {"0", "1", "1", "0", "0", "0"}, 8},
        {"pea", {"0", "1", "1", "0", "0", "0", "1"}, 8},
        {"pea", {"0", "1", "1", "0", "0", "0", "0", "160"}, 7},
        {"zombie", {"50", "1", "1", "0", "0", "0", "1", "160"}, 7},
        {"zombie", {"50", "1", "1", "0", "0", "0", "1", "3"}, 8},
        {"zombie", {"50", "1", "1", "0", "0", "0", "1", "0", "160"}, 8},
        {"pea", {"0", "1", "1", "0", "0", "0", "1", "160"}, 8},
        {"zombie", {"50", "1", "1", "0", "0", "0", "x", "0"}, 7},
    };
    for (const auto& c : cases) {
        const Piece piece = makePiece(c.type, 0, 0, [&](PieceArgs& a) {
            // An empty list in the table means that the piece has no fields at all, so the
            // property is left unset.
            if (!c.fields.isEmpty()) a.websiteFields = c.fields;
        });
        EXPECT_EQ(websitePositionIndex(piece.websiteFields(), piece.type()), c.index)
            << c.fields.join(' ').toStdString();
        // The member must give the same answer as the free function, or reading and writing could
        // look for the pixel in different places.
        EXPECT_EQ(piece.websitePositionIndex(), c.index) << c.fields.join(' ').toStdString();
    }
}

// Puts one piece of every numbered type on a single board and takes it through encode and decode,
// so that a type whose frames, bounds or class are mishandled shows up without a row of its own.
TEST(WebsiteCodec, EveryNumberedTypeRoundTrips) {
    QList<Piece> pieces;
    int cell = 0;
    for (int n = 0; n < 128; ++n) {
        const QString type = WebsiteCodec::typeForIndex(n);
        if (type.isNull()) continue;
        // Fills six rows of eight columns. Column 7 is the highest used, which leaves the cob its
        // second column. After 48 pieces the layout starts again at the first cell: piece 50 goes
        // to row 0, column 2.
        pieces.append(makePiece(type, cell / 8 % 6, cell % 8));
        ++cell;
    }
    const Formation formation = onMap("pool", pieces);
    // Also confirms that types sharing a cell after the wrap differ in class. It is fatal because
    // encode would throw on any issue.
    ASSERT_TRUE(WebsiteCodec::exportIssues(formation).isEmpty())
        << WebsiteCodec::exportIssues(formation).join('\n').toStdString();
    const QString code = WebsiteCodec::encode(formation);
    const Formation back = WebsiteCodec::decode(code);
    // Fatal because the loop below indexes both lists by the same i.
    ASSERT_EQ(back.objects().size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(back.objects()[i].type(), pieces[i].type());
        EXPECT_EQ(back.objects()[i].row(), pieces[i].row());
        EXPECT_EQ(back.objects()[i].col(), pieces[i].col());
        // None of these pieces was put to sleep, so a mushroom's written frame has to read back as
        // awake.
        EXPECT_EQ(back.objects()[i].asleep(), pieces[i].asleep()) << pieces[i].type().toStdString();
    }
    // The first code came from pieces without fields and this one from pieces that carry decoded
    // fields; both routes must give the same text.
    EXPECT_EQ(WebsiteCodec::encode(back), code);
}

// Codes assembled from plausible and implausible fields: whatever decodes must be a valid document,
// and whatever is exportable must re-encode stably (the fuzz entry checks both).
TEST(WebsiteCodec, GeneratedCodesKeepTheCodecsPromises) {
    // A fixed seed gives the same 3000 codes on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    int decoded = 0;
    // Hexadecimal; 39 is 57, which has no type, so part of the codes are refused on purpose.
    const QStringList types = {"0",  "8",  "1E", "2F", "10", "21", "30", "32",
                               "34", "38", "50", "52", "5E", "68", "39"};
    const QStringList numbers = {"0",   "1",    "2",  "3", "0.5", "1.0", "0.25",
                                 "160", "75.5", "-3", "9", "10",  "32"};
    const QStringList frames = {"0", "1", "2", "1.0", "32"};
    const QStringList effects = {"0", "1", "1000", "0011dropshadow", "1111111", "0000black", "0100imitater"};
    const auto pick = [&random](const QStringList& list) { return list.at(random.bounded(list.size())); };
    for (int round = 0; round < 3000; ++round) {
        // The bound is exclusive, giving 0 to 25. The map number is thus always valid and refusals
        // come from the entries.
        QString code = QString::number(random.bounded(26));
        const int entries = random.bounded(1, 4);
        for (int e = 0; e < entries; ++e) {
            // A braced list evaluates its elements from left to right, so the order of the random
            // draws, and with it the generated code, does not depend on the compiler.
            QStringList fields = {pick(types),
                                  QString::number(random.bounded(1, 7)),
                                  QString::number(random.bounded(1, 10)),
                                  pick(frames),
                                  pick(frames),
                                  pick(effects)};
            // Adds 0 to 4 fields to the 6 fixed ones, which stays within the accepted count of 6
            // to 11, so codes get past that check to the later ones.
            const int extra = random.bounded(0, 5);
            for (int i = 0; i < extra; ++i) fields.append(pick(numbers));
            code += QLatin1Char(',') + fields.join(QLatin1Char(' '));
        }
        const QByteArray bytes = code.toUtf8();
        // Adds 1 when decode raised no FormatError, which formatErrorOf reports with this marker
        // text.
        decoded += formatErrorOf([&] { WebsiteCodec::decode(code); }) == u"<no FormatError>";
        // Runs for refused codes too: the entry point must cope with both outcomes and signals a
        // broken promise by throwing.
        EXPECT_NO_THROW(fuzzWebsiteCode(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())))
            << bytes.toStdString();
    }
    // Guards against an empty success: if nearly all codes were refused, the loop above would pass
    // without testing encode. At least 301 of 3000 have to decode.
    EXPECT_GT(decoded, 300) << "the generator must reach the decoder's far end often enough to matter";
}

}  // namespace
}  // namespace nuv
