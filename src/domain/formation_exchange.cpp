/*
 * Recognises the format of a formation text from its first characters and hands it to the matching
 * codec, and in the other direction writes a formation as one of three formats. Reading cleans the
 * text first, so detection and decoding look at the same characters. Writing first passes through
 * layoutDocument, which reduces the formation to what the target format carries; the list of
 * export issues is computed from that same reduced document. Nothing is kept between calls.
 */
#include "domain/formation_exchange.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/project_codec.h"
#include "domain/text.h"
#include "domain/toolkit_codec.h"
#include "domain/website_codec.h"

namespace nuv {

namespace {

// Counted in UTF-8 bytes of the cleaned text, so white space stripped at the ends does not use up
// the limit.
constexpr qsizetype kMaxTextBytes = 8 * 1024 * 1024;

// A byte-order mark at the start goes together with any white space before it; a mark further in
// stays. Then white space at both ends goes.
QString clean(const QString& text) {
    // The explicit test for the mark stops the scan there, whether or not isWhiteSpace accepts it.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) != QChar(0xFEFF) && isWhiteSpace(text.at(i).unicode())) ++i;
    if (i < text.size() && text.at(i) == QChar(0xFEFF)) return trimWhiteSpace(text.mid(i + 1));
    return trimWhiteSpace(text);
}

// A decimal number followed by a comma or the end.
bool startsLikeWebsiteCode(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') ++i;
    // "12,3" and "12" pass; "12a", ",3" and the empty text do not.
    return i > 0 && (i == text.size() || text.at(i) == u',');
}

FormationFormat detectClean(const QString& text) {
    // decode repeats these tests in the same order, because project text has two readers there; a
    // change to one must be made in both.
    if (text.startsWith(u'{') || text.startsWith(u"NUVF1:")) return FormationFormat::Project;
    if (startsLikeWebsiteCode(text)) return FormationFormat::Website;
    return FormationFormat::Toolkit;
}

int indexOf(FormationFormat format) {
    return static_cast<int>(format);
}

}  // namespace

QString formationFormatName(FormationFormat format) {
    switch (indexOf(format)) {
        case 0:
            return QStringLiteral("toolkit");
        case 1:
            return QStringLiteral("website");
        default:
            return QStringLiteral("project");
    }
}

std::optional<FormationFormat> formationFormatFromName(const QString& name) {
    if (name == u"toolkit") return FormationFormat::Toolkit;
    if (name == u"website") return FormationFormat::Website;
    if (name == u"project") return FormationFormat::Project;
    return std::nullopt;
}

QString formationFormatText(FormationFormat format) {
    return QStringLiteral("FormationFormat.") + formationFormatName(format);
}

FormationFormat FormationExchange::detectFormat(const QString& text) {
    return detectClean(clean(text));
}

Formation FormationExchange::decode(const QString& text) {
    const QString cleaned = clean(text);
    // More UTF-16 units than the limit always make more UTF-8 bytes: refuse a huge paste before
    // converting it.
    if (cleaned.size() > kMaxTextBytes || cleaned.toUtf8().size() > kMaxTextBytes)
        throw FormatError(QStringLiteral("阵型文件超过 8 MiB"));
    // Must come before the prefix tests: an empty text matches none of them and would end up in
    // the toolkit codec.
    if (cleaned.isEmpty()) throw FormatError(QStringLiteral("阵型内容为空"));
    if (cleaned.startsWith(u'{')) return ProjectCodec::decode(cleaned);
    if (cleaned.startsWith(u"NUVF1:")) return ProjectCodec::fromAppString(cleaned);
    if (startsLikeWebsiteCode(cleaned)) return WebsiteCodec::decode(cleaned);
    return ToolkitCodec::decode(cleaned);
}

QString FormationExchange::encode(const Formation& formation, FormationFormat format) {
    const Formation laidOut = layoutDocument(formation, format);
    switch (indexOf(format)) {
        case 0:
            return ToolkitCodec::encode(laidOut);
        case 1:
            return WebsiteCodec::encode(laidOut);
        default:
            return ProjectCodec::encode(laidOut);
    }
}

QStringList FormationExchange::exportIssues(const Formation& formation, FormationFormat format) {
    switch (indexOf(format)) {
        case 0:
            return ToolkitCodec::exportIssues(layoutDocument(formation, format));
        case 1:
            return WebsiteCodec::exportIssues(layoutDocument(formation, format));
        default:
            return {};
    }
}

Formation FormationExchange::layoutDocument(const Formation& formation, FormationFormat format) {
    const int index = indexOf(format);
    // Returning early keeps sun, fog, seed slots and switches, which the rebuild below resets.
    if (index >= 2) return formation;
    QList<Piece> pieces;
    if (index == 0) {
        const Formation prepared = PlacementLayout::prepare(formation).formation();
        pieces.reserve(prepared.objects().size());
        for (const Piece& piece : prepared.objects()) {
            PieceArgs args = pieceArgsOf(piece);
            // Read from the prepared piece before its frame row is replaced, since a sleeping
            // mushroom's sleep state is derived from that row.
            const bool asleep = piece.asleep();
            args.websiteFields.reset();
            args.asleep = asleep;
            // A sleeping mushroom with frame row 3 counts as awake and gets row 1; with row 0 it
            // stays at 0. Other types get row 0 whatever they had.
            args.frameRow = Piece::isSleepingMushroom(piece.type()) && !asleep ? 1 : 0;
            args.frameCol = 0;
            pieces.append(Piece(std::move(args)));
        }
    } else {
        // Website pieces keep their frames and website fields.
        pieces = formation.objects();
    }
    // Fields not set here take the defaults of FormationArgs, such as sun 9990 and fog 0. The
    // imitater slots stay empty, which leaves the constructor's one check nothing to reject.
    FormationArgs args;
    args.mapId = formation.mapId();
    args.pieces = std::move(pieces);
    return Formation(std::move(args));
}

}  // namespace nuv
