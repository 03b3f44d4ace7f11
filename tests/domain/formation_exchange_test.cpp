/*
 * Exercises FormationExchange, which turns text into a Formation and back in the Toolkit, Website
 * and Project formats. Incoming text is trimmed, measured and handed to a codec by detectFormat.
 * On the way out, layoutDocument reduces a formation to what a format holds, exportIssues lists
 * what stands in the way, and encode throws those same issues. The cases check these steps against
 * one another, so a change to one of them has to keep the others in agreement. The last case
 * builds a document that the JSON reader refuses, because issues must still be computed for it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/project_codec.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// A formation with everything a code cannot carry besides its pieces.
Formation decorated(const QString& mapId, QList<Piece> pieces) {
    // The sun, fog, slots and display set below differ from the defaults (9990, 0, none, 坐标 off),
    // so a format that drops them yields a formation that no longer equals this one.
    FormationArgs args;
    args.mapId = mapId;
    args.sunValue = 1500;
    args.fogColumns = 3;
    args.seedSlots = {QStringLiteral("pea"), QStringLiteral("snow")};
    // Index 0 needs the filled seedSlots above: the Formation constructor throws a FormatError for
    // an index that points at no slot.
    args.imitaterSeedSlots = {0};
    args.display = DisplaySwitches{{QStringLiteral("坐标"), true}};
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

TEST(FormationFormat, NamesAndTextForms) {
    const std::vector<std::pair<FormationFormat, const char*>> names = {
        {FormationFormat::Toolkit, "toolkit"},
        {FormationFormat::Website, "website"},
        {FormationFormat::Project, "project"}};
    for (const auto& [format, name] : names) {
        EXPECT_EQ(formationFormatName(format), QLatin1String(name));
        EXPECT_EQ(formationFormatFromName(QLatin1String(name)), format);
        EXPECT_EQ(formationFormatText(format), QStringLiteral("FormationFormat.") + QLatin1String(name));
    }
    // The lookup is case sensitive, and an unknown name gives nullopt instead of a default format.
    EXPECT_EQ(formationFormatFromName(QStringLiteral("Toolkit")), std::nullopt);
    // 7 matches none of the three formats named above; the name function falls back to "project"
    // for it and does not throw.
    EXPECT_EQ(formationFormatName(static_cast<FormationFormat>(7)), QStringLiteral("project"));
}

TEST(FormationExchange, DetectsTheFormat) {
    const QString bom(QChar(0xFEFF));
    // Leading white space and a byte order mark are skipped first. Then digits that run to the end
    // or to a comma mean Website, a "{" or the exact prefix "NUVF1:" means Project, and the rest,
    // empty text included, falls to Toolkit. So "12" and "12,3" are Website while "12a" and "-1,2"
    // are Toolkit, and in the last case the leading "x" hides the brace.
    const std::vector<std::pair<QString, FormationFormat>> cases = {
        {QStringLiteral("12"), FormationFormat::Website},
        {QStringLiteral("12,3"), FormationFormat::Website},
        {QStringLiteral("  2,0 1 1 0 0 0 \n"), FormationFormat::Website},
        {QStringLiteral("12a"), FormationFormat::Toolkit},
        {QStringLiteral("AB12"), FormationFormat::Toolkit},
        {QStringLiteral("-1,2"), FormationFormat::Toolkit},
        {QStringLiteral(""), FormationFormat::Toolkit},
        {QStringLiteral("NUVF1:"), FormationFormat::Project},
        {QStringLiteral("NUVF1:anything at all"), FormationFormat::Project},
        {QStringLiteral("nuvf1:abc"), FormationFormat::Toolkit},
        {QStringLiteral("{}"), FormationFormat::Project},
        {QStringLiteral("   ") + bom + QStringLiteral("{\"a\":1}"), FormationFormat::Project},
        {bom + QStringLiteral(" 5,"), FormationFormat::Website},
        {QStringLiteral("x") + bom + QStringLiteral("{"), FormationFormat::Toolkit},
    };
    for (const auto& [text, format] : cases)
        EXPECT_EQ(FormationExchange::detectFormat(text), format) << text.toStdString();
}

TEST(FormationExchange, DecodeCleansAndDispatches) {
    const Formation f = decorated(QStringLiteral("night"), {makePiece("pea", 1, 1)});
    const QString project = ProjectCodec::encode(f);
    const QString bom(QChar(0xFEFF));
    // The mark sits after white space here, so trimming must handle the two mixed together before
    // the format is detected. The equality covers sun, fog, slots and display as well as the
    // pieces.
    EXPECT_EQ(FormationExchange::decode(QStringLiteral("  \t") + bom + project + QStringLiteral("\n")), f);
    // A mark inside the text is content, and the project reader refuses it.
    EXPECT_NE(messageOf([&] { FormationExchange::decode(QStringLiteral("{") + bom + project.mid(1)); }),
              QStringLiteral("<no error>"));

    // The prefixed form carries the same project JSON, as UTF-8 bytes in the URL-safe Base64
    // alphabet.
    const QByteArray bytes = project.toUtf8();
    EXPECT_EQ(FormationExchange::decode(QStringLiteral("NUVF1:") +
                                        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding))),
              f);

    // In this code the number before the comma selects the map, 2 being "day", and the group after
    // it describes one object.
    const Formation website = FormationExchange::decode(QStringLiteral(" 2,0 1 1 0 0 0 "));
    EXPECT_EQ(website.mapId(), QStringLiteral("day"));
    ASSERT_EQ(website.objects().size(), 1);
    EXPECT_EQ(website.objects()[0].type(), QStringLiteral("pea"));

    // Without a format argument encode writes a Toolkit code. That code brings back the map and
    // the piece, but the reader numbers the pieces itself, hence the id "toolkit-0".
    const QString code = FormationExchange::encode(f);
    const Formation toolkit = FormationExchange::decode(QStringLiteral("\n") + code + QStringLiteral("  "));
    EXPECT_EQ(toolkit.mapId(), QStringLiteral("night"));
    ASSERT_EQ(toolkit.objects().size(), 1);
    EXPECT_EQ(toolkit.objects()[0].id(), QStringLiteral("toolkit-0"));
}

TEST(FormationExchange, DecodeRefusesEmptyAndOversizedTextFirst) {
    EXPECT_EQ(messageOf([] { FormationExchange::decode(QString()); }), QStringLiteral("阵型内容为空"));
    // U+3000, the ideographic space, counts as white space too, so this text is empty after
    // trimming.
    EXPECT_EQ(messageOf([] { FormationExchange::decode(QStringLiteral(" \n\t\u3000")); }),
              QStringLiteral("阵型内容为空"));
    EXPECT_EQ(messageOf([] { FormationExchange::decode(QString(QChar(0xFEFF))); }),
              QStringLiteral("阵型内容为空"));
    // The limit is inclusive and counts UTF-8 bytes, not characters. U+4E00 takes three bytes, so
    // limit / 3 + 1 = 2796203 of them make 8388609 bytes, one over 8388608, although the string is
    // far shorter than the limit in characters.
    const qsizetype limit = 8 * 1024 * 1024;
    EXPECT_EQ(messageOf([&] { FormationExchange::decode(QString(limit + 1, QLatin1Char('A'))); }),
              QStringLiteral("阵型文件超过 8 MiB"));
    EXPECT_EQ(messageOf([&] { FormationExchange::decode(QString(limit / 3 + 1, QChar(0x4E00))); }),
              QStringLiteral("阵型文件超过 8 MiB"));
    // White space around the text does not count against the limit.
    EXPECT_NE(
        messageOf([&] {
            FormationExchange::decode(QString(limit, QLatin1Char(' ')) + QStringLiteral("2,0 1 1 0 0 0"));
        }),
        QStringLiteral("阵型文件超过 8 MiB"));
    // The codec's own message passes through unchanged.
    EXPECT_EQ(messageOf([] { FormationExchange::decode(QStringLiteral("26,0 1 1 0 0 0")); }),
              QStringLiteral("原站地图编号应在0–25之间"));
}

TEST(FormationExchange, ProjectKeepsEverything) {
    const Formation f = decorated(QStringLiteral("highland"), {makePiece("zombie", 5, 8, [](PieceArgs& a) {
                                      a.scale = 2;
                                      a.effects = {QStringLiteral("冰冻")};
                                  })});
    // Project is the lossless format: layoutDocument changes nothing, so the result must equal the
    // input as a whole, including scale and effects that the piece was given.
    EXPECT_EQ(FormationExchange::layoutDocument(f, FormationFormat::Project), f);
    EXPECT_TRUE(FormationExchange::exportIssues(f, FormationFormat::Project).isEmpty());
    EXPECT_EQ(FormationExchange::decode(FormationExchange::encode(f, FormationFormat::Project)), f);
}

TEST(FormationExchange, WebsiteKeepsPiecesAndDropsTheRest) {
    const QList<Piece> pieces = {
        makePiece("pea", 0, 0, [](PieceArgs& a) { a.flipped = true; }),
        makePiece("zombie", 2, 8, [](PieceArgs& a) { a.effects = {QStringLiteral("半透明")}; }),
        makePiece("puff", 1, 4, [](PieceArgs& a) { a.asleep = false; })};
    // The map "day6" is one that Toolkit refuses and Website keeps, so the map must come through
    // this layout unchanged.
    const Formation f = decorated(QStringLiteral("day6"), pieces);
    const Formation laidOut = FormationExchange::layoutDocument(f, FormationFormat::Website);
    EXPECT_EQ(laidOut.objects(), pieces);
    EXPECT_EQ(laidOut.mapId(), QStringLiteral("day6"));
    // From here on the layout must show the Formation defaults, not the values that decorated()
    // set.
    EXPECT_EQ(laidOut.sunValue(), 9990);
    EXPECT_EQ(laidOut.fogColumns(), 0);
    EXPECT_TRUE(laidOut.seedSlots().isEmpty());
    EXPECT_TRUE(laidOut.imitaterSeedSlots().empty());
    EXPECT_EQ(laidOut.display(), DisplaySwitches::defaults());
    EXPECT_TRUE(FormationExchange::exportIssues(f, FormationFormat::Website).isEmpty());

    const Formation back = FormationExchange::decode(FormationExchange::encode(f, FormationFormat::Website));
    // This has to be an ASSERT, because the loop below indexes back.objects() by the positions of
    // pieces and must not run on a shorter list.
    ASSERT_EQ(back.objects().size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(back.objects()[i].type(), pieces[i].type());
        EXPECT_EQ(back.objects()[i].row(), pieces[i].row());
        EXPECT_EQ(back.objects()[i].col(), pieces[i].col());
        EXPECT_EQ(back.objects()[i].flipped(), pieces[i].flipped());
        EXPECT_EQ(back.objects()[i].asleep(), pieces[i].asleep());
    }
}

TEST(FormationExchange, ToolkitLayoutResetsWhatTheCodeCannotHold) {
    const Formation f = decorated(
        QStringLiteral("pool"),
        {
            makePiece("puff", 0, 0,
                      [](PieceArgs& a) {
                          // No frame row is given, so the awake flag puts this mushroom on frame
                          // row 1. The column 2 is there to show that the layout resets it to 0.
                          a.asleep = false;
                          a.frameCol = 2;
                      }),                                                   // awake: frame row 1
            makePiece("fume", 0, 1, [](PieceArgs& a) { a.frameRow = 0; }),  // asleep
            makePiece("pea", 0, 2,
                      [](PieceArgs& a) {
                          a.frameRow = 4;
                          a.frameCol = 3;
                      }),
            makePiece("pea", 1, 2,
                      [](PieceArgs& a) { a.websiteFields = QStringList{"0", "2", "3", "0", "0", "0", "1"}; }),
            makePiece("zombie", 4, 4),
        });
    // Only the custom sun, seed slots and fog set this formation apart, and the layout drops them.
    EXPECT_EQ(FormationExchange::exportIssues(f), QStringList());
    const Formation laidOut = FormationExchange::layoutDocument(f, FormationFormat::Toolkit);
    // Five pieces go in and four come out: the zombie is left out of the layout and, as the empty
    // list above shows, raises no issue. The indexes below rely on the order of the others being
    // kept.
    ASSERT_EQ(laidOut.objects().size(), 4);
    const QList<Piece>& p = laidOut.objects();
    // A mushroom's frame row holds its sleep state, 1 for awake and 0 for asleep, so it survives
    // the layout. The pea at p[2] loses its frame row 4, which has no such meaning.
    EXPECT_EQ(p[0].frameRow(), 1);
    EXPECT_FALSE(p[0].asleep());
    EXPECT_EQ(p[1].frameRow(), 0);
    EXPECT_TRUE(p[1].asleep());
    for (const Piece& piece : p) {
        EXPECT_EQ(piece.frameCol(), 0) << piece.id().toStdString();
        EXPECT_FALSE(piece.websiteFields().has_value()) << piece.id().toStdString();
    }
    EXPECT_EQ(p[2].frameRow(), 0);
    EXPECT_EQ(laidOut.sunValue(), 9990);
    EXPECT_TRUE(laidOut.seedSlots().isEmpty());

    const Formation back = FormationExchange::decode(FormationExchange::encode(f));
    ASSERT_EQ(back.objects().size(), 4);
    EXPECT_EQ(back.mapId(), QStringLiteral("pool"));
    EXPECT_TRUE(back.objects()[1].asleep()) << "a mushroom asleep on a day scene stays asleep";
}

TEST(FormationExchange, EncodeRefusesWithTheCodecsIssues) {
    // Unlike the zombie in the previous case, "ducky" is reported as an issue and not quietly
    // dropped.
    const Formation f = decorated(QStringLiteral("day"), {makePiece("ducky", 0, 0)});
    const QStringList issues = FormationExchange::exportIssues(f);
    EXPECT_EQ(issues, QStringList{QStringLiteral("ducky: Toolkit 不支持此对象")});
    // The thrown message is the whole issue list joined with "；", so the text shown by a failed
    // encode matches the list shown beforehand.
    EXPECT_EQ(messageOf([&] { FormationExchange::encode(f); }), issues.join(QStringLiteral("；")));

    const Formation offMap = decorated(QStringLiteral("day6"), {});
    // value(0) gives an empty string when the list is empty, so a missing issue fails the
    // comparison and does not index out of range.
    EXPECT_EQ(FormationExchange::exportIssues(offMap).value(0), QStringLiteral("Toolkit 仅支持六种原版场景"));
    EXPECT_TRUE(FormationExchange::exportIssues(offMap, FormationFormat::Website).isEmpty());
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// The live code view asks for issues on every edit, whatever the document holds in memory.
TEST(FormationExchange, ExportIssuesNeverFailOnDocumentsTheReaderWouldRefuse) {
    // The constructors accept an unknown map, an unknown type and a cell far off the board; such
    // values are refused when JSON is read. That is how a document like this can exist in memory.
    FormationArgs args;
    args.mapId = QStringLiteral("moon");
    PieceArgs unknown;
    unknown.id = QStringLiteral("u");
    unknown.type = QStringLiteral("nonsense");
    args.pieces = {Piece(unknown), makePiece("pea", 99, 99, [](PieceArgs& a) {
                       a.scale = 50;
                       a.layer = 9999;
                   })};
    const Formation f(args);
    for (FormationFormat format :
         {FormationFormat::Toolkit, FormationFormat::Website, FormationFormat::Project}) {
        // Declared outside the macro so that the list filled inside it is still there for the
        // check that follows.
        QStringList issues;
        EXPECT_NO_THROW(issues = FormationExchange::exportIssues(f, format))
            << formationFormatName(format).toStdString();
        // Project reports nothing even for this document, while the two code formats must each
        // name at least one issue.
        EXPECT_EQ(issues.isEmpty(), format == FormationFormat::Project);
    }
}

}  // namespace
}  // namespace nuv
