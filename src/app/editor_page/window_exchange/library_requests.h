#pragma once

// The requests that the library hands the main editor page: everything that changes what the
// editor shows, or must not happen behind its back. The library window sends them through the
// host ("openEditor", delivered as "libraryOpen"); the library page embedded in the editor hands
// them over directly. Each kind is a small value; the library builds one and encodes it, the main
// page decodes it and its handlers only ever see the decoded value.
//
// The fields that a kind does not need are read leniently (a missing id is the empty id, which no
// archive has), so a request is refused by what the editor finds, with the user text of that.

#include "domain/formation.h"
#include "embedding/channel_value.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace nuv {

// How the editor opens the document of a request.
struct OpenPlacement {
    bool newTab = false;
    // The file the document came from, so that its file actions refer to that file.
    std::optional<QString> filePath;
    std::optional<QString> fileFormat;
};

// "archive-dedup".
struct DedupArchivesRequest {};

// "archives-delete": an empty list does nothing.
struct DeleteArchivesRequest {
    QStringList ids;
};

// "archive-delete".
struct DeleteArchiveRequest {
    QString id;
};

// "archive-rename": also a new note and tags; none keeps the archive's own.
struct RenameArchiveRequest {
    QString id;
    QString name;
    std::optional<QString> note;
    std::optional<QStringList> tags;
};

// "archive-rollback": the version becomes the archive's present state and is opened.
struct RollbackArchiveRequest {
    QString id;
    QString versionId;
    OpenPlacement placement;
};

// "new": an unlinked document.
struct NewDocumentRequest {
    Formation document;
    std::optional<QString> name;  // none: the editor's default name
    QString sessionId;            // the sender's session; sent along, not used by the editor
    OpenPlacement placement;
};

// "draft", "preset-preview", "archive" and "archive-edit": a stored document opened by its id.
struct OpenStoredRequest {
    enum class Source { Draft, PresetPreview, Archive, ArchiveEdit };
    Source source = Source::Archive;
    QString id;
    OpenPlacement placement;
};

using LibraryRequest =
    std::variant<DedupArchivesRequest, DeleteArchivesRequest, DeleteArchiveRequest, RenameArchiveRequest,
                 RollbackArchiveRequest, NewDocumentRequest, OpenStoredRequest>;

ChannelValue encodeLibraryRequest(const LibraryRequest& request);
// FormatError "未知存档类型" for a request that is no map, of no known kind, or a rename without a
// name; FormatError "阵型内容无效" (or the formation's own error) for a new document that is no
// formation.
LibraryRequest decodeLibraryRequest(const ChannelValue& request);

}  // namespace nuv
