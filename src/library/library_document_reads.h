#pragma once

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "library/library_entry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QThreadPool;

namespace nuv {

// What the browser knows of one row's document.
struct EntryDocument {
    enum class State {
        Reading,  // not read yet, or the read is under way (also while the file is busy)
        Read,
        Broken,  // the stored text does not decode as a formation
        Gone,    // the archive was changed or deleted since it was listed
    };
    State state = State::Reading;
    QString thumbnailKey = {};  // Read
    int objects = 0;            // Read
    ArchiveSummary summary = {};  // Read: the document's own map and cannon count
    QString problem = {};         // Gone: the reason, as the open path words it (untranslated)
    // The decoded formation of the read that just finished; never kept by the reads.
    std::shared_ptr<const Formation> formation = {};
};

// Reads the documents of listed rows for the browser's pictures and detail, off the GUI thread:
// a listed archive's document lives in the database file, whose reads may wait for another
// program's write lock. One read at a time on a thread of its own; the detail's reads go before
// the tiles'. What a read found is remembered by row and modification time (the picture key, the
// object count; a document that does not decode; an archive changed or deleted elsewhere), never
// the formation itself. A read that failed for a busy or unreadable file is remembered as nothing:
// `retryDue` asks the views to ask again a little later. GUI-thread object.
class LibraryDocumentReads : public QObject {
    Q_OBJECT
  public:
    explicit LibraryDocumentReads(QObject* parent = nullptr);
    ~LibraryDocumentReads() override;

    // A row's key: its identifier and, for an archive, its modification time, so a changed archive
    // is read anew.
    static QString keyOf(const LibraryEntry& entry);

    // What is known of the row now, without reading the file. Presets and records that hold their
    // document already are worked out here at once (their formation comes with the answer); a
    // preset whose code does not decode is Broken.
    EntryDocument known(const LibraryEntry& entry);
    // What was remembered of the row; Reading when nothing was. Works nothing out (for painting).
    EntryDocument::State stateOf(const LibraryEntry& entry) const;
    // known(), starting a read when the answer is Reading, or when `formation` is asked for and the
    // answer has none, and no read runs for the row already. `first` puts the read ahead of the
    // others queued.
    EntryDocument want(const LibraryEntry& entry, bool first = false, bool formation = false);

    // How long a failed read waits before the views are asked to try again (tests shorten it).
    void setRetryDelay(int ms) { retry_.setInterval(ms); }

  signals:
    // A read ended with an answer (Read, Broken or Gone); `document.formation` is set for Read.
    void documentRead(const QString& key, const EntryDocument& document);
    // Reads failed for a busy or unreadable file since the last time: ask again what is still
    // wanted.
    void retryDue();

  private:
    void remember(const QString& key, EntryDocument document);

    QThreadPool* pool_;  // deleted off the GUI thread once its last read ends
    QHash<QString, EntryDocument> known_;  // without formations
    QSet<QString> running_;
    QTimer retry_;
};

}  // namespace nuv
