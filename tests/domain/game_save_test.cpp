/*
 * Builds small PC save files in memory, breaks or cuts them in chosen ways, and compares what the
 * decoder returns or the refusal text it gives. A builder holds the fields and arrays of one save
 * and turns them into bytes on demand, so a test can change it further and build again. Good saves
 * are checked piece by piece, broken ones by exact message, and randomly altered ones by the kind
 * of exception alone. The last test feeds mixed bytes to the four fuzz entry points, which must
 * let no exception out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "domain/errors.h"
#include "domain/file_fuzz_entry.h"
#include "domain/game_save_codec.h"
#include "fixtures/save_builder.h"

namespace nuv {
namespace {

using testing::putI32;
using testing::putU32;
using testing::SaveBuilder;

// Folds both outcomes of a decode into one string, so a table of cases can compare text. A refusal
// gives the error's own message and success gives the marker "<decoded>", which no expected
// refusal uses. Only FormatError is caught: any other exception passes through and fails the
// calling test.
QString messageOf(const QByteArray& bytes) {
    try {
        GameSaveCodec::decode(bytes);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<decoded>");
}

// The sole effect expected on an imitater's piece; pieces of other plants and of items must have
// an empty effect list.
const QString kImitater = QStringLiteral("模仿者");

TEST(GameSave, ReadsPlantsAndItemsOfAGoodSave) {
    SaveBuilder save(0);
    save.sun = 1234;
    save.plant(0, 0, 0);            // pea
    save.plant(8, 1, 1, -1, true);  // sleeping puff-shroom
    save.plant(48, 2, 2, 5);        // imitater that has not turned yet: snow pea
    // A free record takes up a place in the array but yields no piece, so the expected list below
    // has no entry for it.
    save.arrays[SaveBuilder::Plants].addFree();
    save.plant(5, 3, 3, 48);                      // an imitater's copy of a snow pea
    // The builder hands back the record's bytes, so a test can set single flags by offset. Offsets
    // 321 and 322 drop the plant when set to 1, offset 324 drops it when 0, and offset 323 is the
    // sleep flag.
    save.plant(0, 4, 4)[321] = 1;                 // no longer on the lawn
    save.plant(0, 4, 5)[322] = 1;                 // likewise
    save.plant(0, 4, 6)[324] = 0;                 // not taken
    save.plant(0, 4, 7, -1, true);                // a pea with the sleep flag
    save.plant(47, 0, 7);                         // cob at the last column it fits
    save.arrays[SaveBuilder::Plants].addFree(3);  // a free-list link
    // Item records take type, row and column like plants. Types 1, 2, 3 and 11 come back as grave,
    // crater, ladder and rake, and they follow all plants in the result although they have an
    // array of their own.
    save.item(1, 2, 8);
    save.item(2, 3, 8);
    save.item(3, 4, 8);
    save.item(11, 0, 8);
    // The gone flag has to be tested before the type. With the flag clear, type 4 makes the
    // decoder refuse the whole save, as the "unknown item" case shows.
    save.item(4, 1, 8)[32] = 1;  // an unknown item that has gone is never looked at

    const GameSaveImport result = GameSaveCodec::decode(save.build());
    const Formation& f = result.formation();
    EXPECT_EQ(f.mapId(), QStringLiteral("day"));
    EXPECT_EQ(f.sunValue(), 1234);
    EXPECT_EQ(f.fogColumns(), 0);
    EXPECT_TRUE(f.seedSlots().isEmpty());
    EXPECT_EQ(f.display(), DisplaySwitches::defaults());

    // What one kept record must turn into. The layer depends on the type: 10 for the plants here,
    // 5 for grave and rake, -1 for the crater and 25 for the ladder.
    struct Expected {
        const char* type;
        int row, col, layer;
        bool imitater, asleep;
        int frameRow;
    };
    // Listed in record order with the dropped records left out. An unturned imitater (type 48 with
    // target 5) and a finished copy (type 5 marked 48) both become "snow" with the imitater
    // effect. The sleep flag is kept even on a pea, which is not a mushroom.
    const std::vector<Expected> expected = {
        {"pea", 0, 0, 10, false, false, 0},    {"puff", 1, 1, 10, false, true, 0},
        {"snow", 2, 2, 10, true, false, 0},    {"snow", 3, 3, 10, true, false, 0},
        {"pea", 4, 7, 10, false, true, 0},     {"cob", 0, 7, 10, false, false, 0},
        {"grave", 2, 8, 5, false, false, 0},   {"crater", 3, 8, -1, false, false, 0},
        {"ladder", 4, 8, 25, false, false, 0}, {"rake", 0, 8, 5, false, false, 0},
    };
    // Has to be an ASSERT, because the loop indexes the objects by the expected count and would
    // run past the end of a shorter list.
    ASSERT_EQ(f.objects().size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Piece& p = f.objects()[static_cast<qsizetype>(i)];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.type);
        // Ids number the kept pieces, not the records. The sleeping pea is the ninth plant record,
        // but one free record and three dropped plants come before it, so it is "save-4".
        EXPECT_EQ(p.id(), QStringLiteral("save-") + QString::number(i));
        EXPECT_EQ(p.type(), QString::fromLatin1(e.type));
        EXPECT_EQ(p.row(), e.row);
        EXPECT_EQ(p.col(), e.col);
        EXPECT_EQ(p.layer(), e.layer);
        EXPECT_EQ(p.effects(), e.imitater ? QStringList{kImitater} : QStringList{});
        EXPECT_EQ(p.asleep(), e.asleep);
        EXPECT_EQ(p.frameRow(), e.frameRow);
    }
    EXPECT_EQ(result.notes(),
              (QStringList{
                  QStringLiteral(
                      "实验性 PC 存档导入：仅提取六种标准场地的植物、睡眠、模仿者、墓碑、弹坑、梯子和钉耙。"),
                  QStringLiteral(
                      "不恢复波数、血量、冷却、僵尸、子弹、掉落物、小推车或战斗动画；原文件保持不变。")}));
    // The import is always readable back as an archive.
    EXPECT_EQ(Formation::fromJson(f.toJson()), f);
}

// Scene 3 has six rows, so row 5 is valid here, while the same row on the day lawn is refused as
// out of bounds. The awake puff-shroom gets frame row 1, where the sleeping one in the previous
// test got 0.
TEST(GameSave, AwakeMushroomOnAPoolSceneAndTheSixthRow) {
    SaveBuilder save(3);
    save.plant(8, 5, 0);  // puff-shroom on row 5
    const Formation f = GameSaveCodec::decode(save.build()).formation();
    EXPECT_EQ(f.mapId(), QStringLiteral("fog"));
    ASSERT_EQ(f.objects().size(), 1);
    EXPECT_FALSE(f.objects()[0].asleep());
    EXPECT_EQ(f.objects()[0].frameRow(), 1);
}

TEST(GameSave, CountsWhatItLeavesOut) {
    SaveBuilder save(0);
    save.addRecords(SaveBuilder::Zombies, 3);
    // The first two notes are fixed; the third appears only when something was left out. value(2)
    // returns an empty string if the note is absent, so the comparison fails cleanly instead of
    // indexing past the end.
    EXPECT_EQ(GameSaveCodec::decode(save.build()).notes().value(2),
              QStringLiteral("此存档含 3 个僵尸、0 个子弹、0 个掉落物和 0 辆小推车，均未导入。"));
    // The same builder is reused, so the three zombies are still in it and the second build must
    // report all four counts together.
    save.addRecords(SaveBuilder::Projectiles, 1);
    save.addRecords(SaveBuilder::Drops, 2);
    save.addRecords(SaveBuilder::Mowers, 5);
    const QStringList notes = GameSaveCodec::decode(save.build()).notes();
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes[2], QStringLiteral("此存档含 3 个僵尸、1 个子弹、2 个掉落物和 5 辆小推车，均未导入。"));
}

// Arrays the decoder takes no pieces from may have any stride that is a multiple of 4 up to 16384.
// This covers a small one and the upper limit itself; strides 6 and 16388 are refused in the table
// below.
TEST(GameSave, FurtherArraysOfAnyStrideAreCheckedAndSkipped) {
    SaveBuilder save(0);
    save.arrays[7].stride = 8;
    save.arrays[7].add();
    save.arrays[7].addFree();
    save.arrays[11].stride = 16384;
    save.arrays[11].add();
    EXPECT_EQ(messageOf(save.build()), QStringLiteral("<decoded>"));
}

// Every way of breaking a save that the reader must refuse, with the message it gives.
TEST(GameSave, RefusesBrokenSaves) {
    const QString notSupported =
        QStringLiteral("不是支持的 PC 关卡存档；请选择 game*_13.dat，而非 user*.dat");
    const QString sceneOrSun = QStringLiteral("存档场景或阳光数据无效，可能为其他游戏版本");
    // The sun has two limits with different messages. Values from 100,000,000 to 1,000,000,000 are
    // valid in a save but too large for a formation and get this text, while -1 and 1,000,000,001
    // get the scene-or-sun text.
    const QString sunTooLarge = QStringLiteral("存档阳光数值超过 99999999，无法导入");
    const QString structure = QStringLiteral("PC 存档结构尺寸不匹配或截断，可能为其他版本");
    const QString counts = QStringLiteral("PC 存档数组计数损坏");
    const QString layout = QStringLiteral("PC 存档数组结构不受支持");
    // Covers the type and the imitater field together. Type 49 is out of range, an unturned
    // imitater (48) needs a target other than -1 or 48, and an ordinary plant may carry 48 as its
    // mark but not 7.
    const QString plantState = QStringLiteral("PC 存档包含尚未支持的植物类型或模仿者状态");
    const QString bounds = QStringLiteral("PC 存档中的布阵格位越界");
    const QString tail = QStringLiteral("PC 存档尾部缺失或损坏");
    const QString flag = QStringLiteral("PC 存档布尔字段损坏");
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the changes made through it would never reach the save being built.
    auto plants = [](SaveBuilder& s) -> testing::SaveArray& { return s.arrays[SaveBuilder::Plants]; };
    // One way to break a save. The scene goes to the builder's constructor before change runs, so
    // a case that assigns s.scene afterwards overrides just that field.
    struct Case {
        const char* name;
        int scene;
        std::function<void(SaveBuilder&)> change;
        QString message;
    };
    const std::vector<Case> cases = {
        {"version 3", 0, [](SaveBuilder& s) { s.version = 3; }, notSupported},
        {"other magic", 0, [](SaveBuilder& s) { s.magic = 0x12345678; }, notSupported},
        {"header size", 0, [](SaveBuilder& s) { s.headerSize = 16; }, notSupported},
        {"board size", 0, [](SaveBuilder& s) { s.boardSize = 22088; }, structure},
        {"scene 6", 0, [](SaveBuilder& s) { s.scene = 6; }, sceneOrSun},
        {"scene -1", 0, [](SaveBuilder& s) { s.scene = -1; }, sceneOrSun},
        {"negative sun", 0, [](SaveBuilder& s) { s.sun = -1; }, sceneOrSun},
        // The save allows up to 1,000,000,000; the archive could not read such a formation back.
        {"sun above the formation limit", 0, [](SaveBuilder& s) { s.sun = 100'000'000; }, sunTooLarge},
        {"sun at the save limit", 0, [](SaveBuilder& s) { s.sun = 1'000'000'000; }, sunTooLarge},
        {"sun above the save limit", 0, [](SaveBuilder& s) { s.sun = 1'000'000'001; }, sceneOrSun},
        {"pool row 4 water", 2, [](SaveBuilder& s) { s.rowKind[4] = 2; },
         QStringLiteral("暂不支持此存档的自定义草皮或水路")},
        {"day row 5 playable", 0, [](SaveBuilder& s) { s.rowKind[5] = 1; },
         QStringLiteral("暂不支持此存档的自定义草皮或水路")},
        {"day water cell", 0, [](SaveBuilder& s) { s.cellKind[0][1] = 3; },
         QStringLiteral("暂不支持此存档的自定义格位地形")},
        {"pool land cell in water", 2, [](SaveBuilder& s) { s.cellKind[8][3] = 1; },
         QStringLiteral("暂不支持此存档的自定义格位地形")},
        {"capacity above 65536", 0, [&](SaveBuilder& s) { plants(s).capacity = 65537; }, counts},
        {"used above capacity", 0,
         [&](SaveBuilder& s) {
             // One plant gives room for one record, so a used count of 2 fails the count check
             // before any record is looked at.
             s.plant(0, 0, 0);
             plants(s).used = 2;
         },
         counts},
        {"allocated above capacity", 0,
         [&](SaveBuilder& s) {
             s.plant(0, 0, 0);
             plants(s).allocated = 2;
         },
         counts},
        {"empty array with bytes", 0,
         [](SaveBuilder& s) {
             // An array of capacity 0 must have no block. The free record added here supplies
             // bytes that the zero counts do not account for.
             s.arrays[8].capacity = 0;
             s.arrays[8].allocated = 0;
             s.arrays[8].addFree();
         },
         QStringLiteral("空数组尺寸无效")},
        {"block not capacity times stride", 0,
         [&](SaveBuilder& s) {
             // The counts agree with each other (1 allocated within a capacity of 2), but the
             // block holds a single record, so its size is not 2 times the stride.
             s.plant(0, 0, 0);
             plants(s).capacity = 2;
             plants(s).allocated = 1;
         },
         layout},
        {"wrong known stride", 0,
         [](SaveBuilder& s) {
             // 240 would pass the general stride rule, but an array whose records are read must
             // have exactly its own stride.
             s.arrays[SaveBuilder::Items].stride = 240;
             s.item(1, 0, 0);
         },
         layout},
        {"further stride not a multiple of 4", 0,
         [](SaveBuilder& s) {
             s.arrays[6].stride = 6;
             s.arrays[6].add();
         },
         layout},
        {"further stride above 16384", 0,
         [](SaveBuilder& s) {
             // 16388 is a multiple of 4, so the upper limit of 16384 alone refuses it.
             s.arrays[6].stride = 16388;
             s.arrays[6].add();
         },
         layout},
        {"block longer than the file", 0,
         [&](SaveBuilder& s) {
             // The block claims 2,147,483,647 bytes. The structure message, not the layout one,
             // shows that the length is compared with the remaining bytes before it is compared
             // with capacity times stride.
             plants(s).blockBytes = 0x7FFFFFFF;
             plants(s).capacity = 1;
         },
         structure},
        {"id word names another index", 0,
         [&](SaveBuilder& s) {
             s.plant(0, 0, 0);
             s.plant(0, 0, 1);
             // The low half of an id word is the record's own index. Here it is 0 in the record at
             // index 1, which is a mismatch.
             plants(s).setIdWord(1, 0x00010000);
         },
         QStringLiteral("PC 存档对象索引损坏")},
        {"free link beyond capacity", 0,
         [&](SaveBuilder& s) {
             // With two records in the array, link 3 points past the end. The first test uses the
             // same link in an array of eleven records, where it is valid.
             s.plant(0, 0, 0);
             plants(s).addFree(3);
         },
         QStringLiteral("PC 存档空闲索引损坏")},
        {"used count disagrees", 0,
         [&](SaveBuilder& s) {
             s.plant(0, 0, 0);
             s.plant(0, 0, 1);
             plants(s).used = 1;
         },
         QStringLiteral("PC 存档对象数量不一致")},
        {"used count above records", 0,
         [&](SaveBuilder& s) {
             // Two records make a used count of 2 plausible, so it passes the count check. The
             // mismatch shows up when the live records are tallied and only one is found.
             s.plant(0, 0, 0);
             plants(s).addFree();
             plants(s).used = 2;
         },
         QStringLiteral("PC 存档对象数量不一致")},
        {"tail too short", 0, [](SaveBuilder& s) { s.tailBytes = 27; }, tail},
        {"tail magic", 0, [](SaveBuilder& s) { s.tailMagic = 0xFEEDDEAE; }, tail},
        {"no tail", 0, [](SaveBuilder& s) { s.tailBytes = 0; }, tail},
        {"imitater type 7 on a snow pea", 0, [](SaveBuilder& s) { s.plant(5, 0, 0, 7); }, plantState},
        {"imitater of an imitater", 0, [](SaveBuilder& s) { s.plant(48, 0, 0, 48); }, plantState},
        {"unturned imitater without a target", 0, [](SaveBuilder& s) { s.plant(48, 0, 0, -1); }, plantState},
        {"plant type 49", 0, [](SaveBuilder& s) { s.plant(49, 0, 0); }, plantState},
        {"sleep flag 2", 0, [](SaveBuilder& s) { s.plant(0, 0, 0)[323] = 2; }, flag},
        {"gone flag 2", 0, [](SaveBuilder& s) { s.plant(0, 0, 0)[321] = 2; }, flag},
        {"item gone flag 2", 0, [](SaveBuilder& s) { s.item(1, 0, 0)[32] = 2; }, flag},
        {"cob at column 8", 0, [](SaveBuilder& s) { s.plant(47, 0, 8); }, bounds},
        {"row 5 on a day lawn", 0, [](SaveBuilder& s) { s.plant(0, 5, 0); }, bounds},
        {"negative column", 0, [](SaveBuilder& s) { s.plant(0, 0, -1); }, bounds},
        {"item beyond the lawn", 0, [](SaveBuilder& s) { s.item(1, 0, 9); }, bounds},
        {"huge row", 0, [](SaveBuilder& s) { s.plant(0, 0x7FFFFFFF, 0); }, bounds},
        {"unknown item", 0, [](SaveBuilder& s) { s.item(4, 0, 0); },
         QStringLiteral("PC 存档包含尚未支持的场地物品（类型 4）")},
    };
    // Each case gets a fresh builder, so no damage carries over, and EXPECT lets the remaining
    // cases run after a failure.
    for (const Case& c : cases) {
        SaveBuilder save(c.scene);
        c.change(save);
        EXPECT_EQ(messageOf(save.build()), c.message) << c.name;
    }
}

TEST(GameSave, SizeLimitsComeFirst) {
    const QString tooSmallOrLarge = QStringLiteral("PC 存档为空、过短或超过 32 MiB");
    EXPECT_EQ(messageOf(QByteArray()), tooSmallOrLarge);
    EXPECT_EQ(messageOf(SaveBuilder().build().left(23)), tooSmallOrLarge);
    QByteArray large = SaveBuilder().build();
    // The zeros go in before the last four bytes, so the ending that the decoder checks stays in
    // place. Their number brings the total to exactly kMaxBytes + 1.
    large.insert(large.size() - 4, QByteArray(GameSaveCodec::kMaxBytes + 1 - large.size(), '\0'));
    EXPECT_EQ(messageOf(large), tooSmallOrLarge);
    // One byte less is exactly 32 MiB: a long tail, which the reader accepts.
    large.remove(large.size() - 5, 1);
    EXPECT_EQ(messageOf(large), QStringLiteral("<decoded>"));
}

TEST(GameSave, SunUpToTheFormationLimitIsKept) {
    SaveBuilder save(0);
    // The largest accepted value, one below the 100,000,000 refused in the table above.
    save.sun = 99'999'999;
    EXPECT_EQ(GameSaveCodec::decode(save.build()).formation().sunValue(), 99'999'999);
}

TEST(GameSave, AtMostAsManyPiecesAsAFormationHolds) {
    SaveBuilder save(4);
    // The remainders keep each plant within five rows and nine columns. They give just 45
    // different cells, so plant 45 lands on plant 0's cell: pieces sharing a cell are all kept and
    // all count toward the limit.
    for (int i = 0; i < GameSaveCodec::kMaxPieces; ++i) save.plant(0, i % 5, i % 9);
    EXPECT_EQ(GameSaveCodec::decode(save.build()).formation().objects().size(), GameSaveCodec::kMaxPieces);
    // The extra piece is an item, which shows that plants and items share one limit although they
    // are stored in separate arrays.
    save.item(2, 0, 0);
    EXPECT_EQ(messageOf(save.build()), QStringLiteral("对象超过 5000 个"));
}

TEST(GameSave, EveryTruncationIsAFormatError) {
    SaveBuilder save(2);
    save.plant(0, 0, 0);
    save.item(1, 1, 1);
    save.addRecords(SaveBuilder::Zombies, 2);
    const QByteArray full = save.build();
    // Inside the counts of the last array: the word reader's own message.
    EXPECT_EQ(messageOf(full.left(full.size() - 28 - 8)), QStringLiteral("PC 存档截断"));
    // Tries each length through roughly the last 2000 bytes, where the arrays and tail are, then
    // steps by 61 through the rest to save time. The index is signed, so stepping below zero ends
    // the loop. The message may vary with the cut, so the check is just that nothing decodes.
    for (qsizetype n = full.size() - 1; n >= 0; n -= (n > full.size() - 2000 ? 1 : 61)) {
        const QString message = messageOf(full.left(n));
        EXPECT_NE(message, QStringLiteral("<decoded>")) << n;
    }
}

// Random byte changes of a good save: the reader either reads it or refuses it with a
// FormatError, and never reads outside the bytes (the sanitizer build checks that).
TEST(GameSave, CorruptedBytesNeverEscapeAsAnythingButFormatErrors) {
    SaveBuilder save(0);
    save.plant(8, 1, 1, -1, true);
    save.plant(48, 2, 2, 5);
    save.item(11, 0, 7);
    save.addRecords(SaveBuilder::Mowers, 1);
    const QByteArray good = save.build();
    // A fixed seed with plain remainders gives the same changes on each run, so a failing round
    // can be repeated.
    std::mt19937 random(7);
    // The board's bytes start at offset 20, after 16 bytes and a 4-byte word; the arrays follow
    // the board.
    const qsizetype boardEnd = 16 + 4 + SaveBuilder::kBoardBytes;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the header, the board fields that are read, and the arrays.
            const std::uint32_t pick = random() % 3;
            // Each change picks one of three regions with about equal chance: offsets 0 to 23,
            // offsets 21500 to 21523, or anything after the board. Choosing evenly over the whole
            // file would spend most rounds on board bytes that the decoder does not read.
            qsizetype at = pick == 0 ? static_cast<qsizetype>(random() % 24)
                           : pick == 1
                               ? 20 + 21480 + static_cast<qsizetype>(random() % 24)
                               : boardEnd + static_cast<qsizetype>(random() % (good.size() - boardEnd));
            // The new value can equal the old one, so a round may leave the save unchanged and
            // decode normally.
            bytes[at] = static_cast<char>(random() & 0xFF);
        }
        try {
            // Some changed saves still decode, and their formation is then compared with its own
            // JSON round trip. An exception of another type is not caught here and fails the test.
            const GameSaveImport result = GameSaveCodec::decode(bytes);
            EXPECT_EQ(Formation::fromJson(result.formation().toJson()), result.formation());
        } catch (const FormatError&) {
        }
    }
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// The fuzz entry points take any bytes: the decoders refuse with the system's own errors, which the
// entry points swallow, and whatever they accept keeps its promises.
TEST(FuzzEntries, TakeAnyBytes) {
    std::mt19937 random(11);
    // Each input goes to all four entry points, so a valid project text also reaches the save
    // decoder and a valid save also reaches the text decoders.
    std::vector<QByteArray> inputs = {
        QByteArray(),
        QByteArray("{"),
        QByteArray("NUVF1:e30"),
        QByteArray("2,0 1 1 0 0 0"),
        QByteArray("\xFF\xFE"),
        testing::SaveBuilder().build(),
        QByteArray(R"({"type":"nuvstudio.archive-collection","version":1,"archives":[{}]})"),
        ProjectCodec::encode(Formation()).toUtf8(),
        ArchiveBundle::encode({ArchiveRecord(QStringLiteral("i"), QStringLiteral("n"), QString(), {}, true,
                                             Formation(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))})
            .toUtf8()};
    // Random inputs are 0 to 63 bytes long, far shorter than a whole save, so getting past the
    // size check of the save decoder depends on the built save above.
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(static_cast<qsizetype>(random() % 64), '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        inputs.push_back(bytes);
    }
    for (const QByteArray& bytes : inputs) {
        // The pointer borrows the array's buffer, which stays alive and unchanged for the four
        // calls.
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto size = static_cast<std::size_t>(bytes.size());
        EXPECT_NO_THROW(fuzzGameSave(data, size));
        EXPECT_NO_THROW(fuzzProjectFile(data, size));
        EXPECT_NO_THROW(fuzzArchiveBundle(data, size));
        EXPECT_NO_THROW(fuzzFormationText(data, size));
    }
}

}  // namespace
}  // namespace nuv
