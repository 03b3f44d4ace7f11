/*
 * Runs library requests through encodeLibraryRequest and decodeLibraryRequest and checks both
 * directions. The first test pins the exact JSON text of well-formed requests and feeds that text
 * back to the decoder. The second hands the decoder maps with wrong or absent fields that it must
 * tolerate, and the third gives it input that it must refuse by throwing. Read together, they show
 * where the decoder draws the line between a field that has a default and one that ends the
 * request.
 */
#include "app/editor_page/window_exchange/library_requests.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "exchange_test_support.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

using testing::wallnutAt;

// What the library sends, key for key and in this order, and that the editor reads it back as
// the same request.
TEST(LibraryRequestsTest, EveryKindIsSentAsTheEditorReadsIt) {
    const Formation document = wallnutAt(1, 2);
    // The canonical text is kept as UTF-8 so that it can be wrapped in a ChannelValue further
    // down, which quotes and escapes it as a JSON string.
    const std::string documentJson = writeJsonText(document.toJson()).toStdString();
    using Source = OpenStoredRequest::Source;
    // A placement with all three members set. The rows that pass {} to an OpenStoredRequest show
    // the contrast: their placement keys are still written, as false and null.
    const OpenPlacement file{true, QStringLiteral("/tmp/a.txt"), QStringLiteral("toolkit")};
    struct Case {
        LibraryRequest request;
        const char* wire;
    };
    // Absent values are written in two ways. A rename without note and tags leaves both keys out,
    // while an open request writes null for a missing filePath and fileFormat. The texts are
    // compared as strings, so key order counts too.
    const Case cases[] = {
        {DedupArchivesRequest{}, R"({"kind":"archive-dedup"})"},
        {DeleteArchivesRequest{{QStringLiteral("a1"), QStringLiteral("a2")}},
         R"({"kind":"archives-delete","ids":["a1","a2"]})"},
        {DeleteArchiveRequest{QStringLiteral("a1")}, R"({"kind":"archive-delete","id":"a1"})"},
        {RenameArchiveRequest{QStringLiteral("a1"), QStringLiteral("新名"), std::nullopt, std::nullopt},
         R"({"kind":"archive-rename","id":"a1","name":"新名"})"},
        {RenameArchiveRequest{QStringLiteral("a1"), QStringLiteral("新名"), QStringLiteral("备注"),
                              QStringList{QStringLiteral("甲"), QStringLiteral("乙")}},
         R"({"kind":"archive-rename","id":"a1","name":"新名","note":"备注","tags":["甲","乙"]})"},
        {RollbackArchiveRequest{QStringLiteral("a1"), QStringLiteral("v3"), {}},
         R"({"kind":"archive-rollback","id":"a1","versionId":"v3"})"},
        {OpenStoredRequest{Source::Archive, QStringLiteral("a1"), {}},
         R"({"kind":"archive","newTab":false,"id":"a1","filePath":null,"fileFormat":null})"},
        {OpenStoredRequest{Source::ArchiveEdit, QStringLiteral("a1"), file},
         R"({"kind":"archive-edit","newTab":true,"id":"a1","filePath":"/tmp/a.txt","fileFormat":"toolkit"})"},
        {OpenStoredRequest{Source::Draft, QStringLiteral("d1"), {}},
         R"({"kind":"draft","newTab":false,"id":"d1","filePath":null,"fileFormat":null})"},
        {OpenStoredRequest{Source::PresetPreview, QStringLiteral("original-4"), {}},
         R"({"kind":"preset-preview","newTab":false,"id":"original-4","filePath":null,"fileFormat":null})"},
    };
    for (const Case& c : cases) {
        const QString sent = writeJsonText(encodeLibraryRequest(c.request));
        EXPECT_EQ(sent, QString::fromUtf8(c.wire));
        const LibraryRequest read = decodeLibraryRequest(readJson(sent, QStringLiteral("bad")));
        // The index tells which request type was decoded, and encoding the result again compares
        // its fields: an id lost in decoding would be missing from the second text.
        EXPECT_EQ(read.index(), c.request.index()) << c.wire;
        EXPECT_EQ(writeJsonText(encodeLibraryRequest(read)), sent);
    }

    // A new document travels as its canonical text, with the sender's name and session id.
    const LibraryRequest created =
        NewDocumentRequest{document, QStringLiteral("阵型"), QStringLiteral("s1"), {}};
    const ChannelValue wire = encodeLibraryRequest(created);
    // The document is JSON text inside a JSON string, so its own quotes must arrive escaped.
    // Wrapping the text in a ChannelValue and writing that yields the quoted form put in place of
    // %1.
    EXPECT_EQ(writeJsonText(wire),
              QStringLiteral(R"({"kind":"new","newTab":false,"documentJson":%1,"name":"阵型","id":"s1",)"
                             R"("filePath":null,"fileFormat":null})")
                  .arg(writeJsonText(ChannelValue(documentJson))));
    const auto read = std::get<NewDocumentRequest>(decodeLibraryRequest(wire));
    EXPECT_EQ(read.document, document);
    EXPECT_EQ(read.name, QStringLiteral("阵型"));
}

TEST(LibraryRequestsTest, FieldsOfTheWrongKindAreReadAsTheirDefaults) {
    // A number for note and a bare string for tags both decode to nullopt, just as if the keys
    // were absent. That differs from an empty value, which would be a value of its own.
    const auto rename = std::get<RenameArchiveRequest>(decodeLibraryRequest(
        ChannelValue{{"kind", "archive-rename"}, {"id", "a1"}, {"name", "x"}, {"note", 3}, {"tags", "t"}}));
    EXPECT_EQ(rename.note, std::nullopt) << "keeps the archive's note";
    EXPECT_EQ(rename.tags, std::nullopt) << "keeps the archive's tags";
    // A list is filtered entry by entry: ["t", 1] keeps "t" and drops the number, and the rest of
    // the list survives.
    const auto tags = std::get<RenameArchiveRequest>(decodeLibraryRequest(
        ChannelValue{{"kind", "archive-rename"}, {"name", "x"}, {"tags", ChannelValue::array({"t", 1})}}));
    EXPECT_EQ(tags.tags, QStringList{QStringLiteral("t")});
    EXPECT_EQ(tags.id, QString()) << "no id: an archive that is not found";

    // Wrong types are not converted. The text "yes" does not count as true for newTab, and the
    // number 4 does not become a path.
    const auto opened = std::get<OpenStoredRequest>(decodeLibraryRequest(
        ChannelValue{{"kind", "archive"}, {"id", "a1"}, {"newTab", "yes"}, {"filePath", 4}}));
    EXPECT_FALSE(opened.placement.newTab);
    EXPECT_EQ(opened.placement.filePath, std::nullopt);
    // A bare string is not taken as a list of one, so this request names no archive to delete
    // instead of deleting "a1".
    const auto deleted = std::get<DeleteArchivesRequest>(
        decodeLibraryRequest(ChannelValue{{"kind", "archives-delete"}, {"ids", "a1"}}));
    EXPECT_TRUE(deleted.ids.isEmpty());
    // The kind and documentJson are enough for a new document.
    const auto unnamed = std::get<NewDocumentRequest>(decodeLibraryRequest(ChannelValue{
        {"kind", "new"}, {"documentJson", writeJsonText(wallnutAt(0, 0).toJson()).toStdString()}}));
    EXPECT_EQ(unnamed.name, std::nullopt) << "the editor's default name";
}

TEST(LibraryRequestsTest, MalformedRequestsAreRefusedWithTheirText) {
    const QString unknown = QStringLiteral("未知存档类型");
    const QString badDocument = QStringLiteral("阵型内容无效");
    struct Case {
        ChannelValue request;
        QString message;  // empty: the formation's own refusal
    };
    // The first five rows have no usable kind: a plain string, an array, a map without the key, a
    // number and an unknown name. A rename needs its name as a string, so a missing and a null one
    // are refused alike. "{" is not JSON and gets the document text, whereas "[1, 2]" parses and
    // is refused only when it is read as a formation.
    const Case cases[] = {
        {ChannelValue("archive"), unknown},
        {ChannelValue::array({"kind", "archive"}), unknown},
        {ChannelValue{{"id", "a1"}}, unknown},
        {ChannelValue{{"kind", 1}, {"id", "a1"}}, unknown},
        {ChannelValue{{"kind", "archive-open"}, {"id", "a1"}}, unknown},
        {ChannelValue{{"kind", "archive-rename"}, {"id", "a1"}}, unknown},
        {ChannelValue{{"kind", "archive-rename"}, {"id", "a1"}, {"name", nullptr}}, unknown},
        {ChannelValue{{"kind", "new"}}, badDocument},
        {ChannelValue{{"kind", "new"}, {"documentJson", "{"}}, badDocument},
        {ChannelValue{{"kind", "new"}, {"documentJson", "[1, 2]"}}, {}},
    };
    for (const Case& c : cases) {
        try {
            decodeLibraryRequest(c.request);
            // This records a failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted " << c.request.dump();
        } catch (const FormatError& error) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message) << c.request.dump();
            }
        } catch (const NuvError& error) {
            // A NuvError that is not caught as FormatError is accepted only in the row that
            // expects no particular text.
            EXPECT_TRUE(c.message.isEmpty()) << c.request.dump() << ": " << error.message().toStdString();
        }
    }
}

}  // namespace
}  // namespace nuv
