#pragma once

// The short messages, confirmations and small dialogs both windows use, and two text helpers.
// Dialogs are window-modal, opened with open() and awaited; closing one in any other way than its
// buttons (Escape, the window's close button) counts as cancelling. Texts go through the engine's
// AppLanguage unless said otherwise.

#include "domain/formation.h"
#include "domain/formation_exchange.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace nuv {

class AppLanguage;

// Shows the translated text as a short message at the bottom of `context`'s window; nothing when
// `context` is gone or no longer shown.
void message(QWidget* context, const AppLanguage& language, const QString& text);

// "取消" gives false, "确认" true; any other way of closing, false.
QCoro::Task<bool> confirm(QWidget* context, const AppLanguage& language, QString title, QString body);

struct TextPromptOptions {
    QString initial;
    bool multiline = false;  // up to 10 lines, accepting line breaks
};
// The field's text exactly as typed (possibly empty) on "确定"; none when cancelled.
QCoro::Task<std::optional<QString>> textPrompt(QWidget* context, const AppLanguage& language, QString title,
                                               TextPromptOptions options = {});

// What the archive dialog yields: the trimmed name, the note as typed, the tags and the update
// flag, which this dialog always leaves false.
struct ArchiveDetails {
    QString name;
    QString note;
    QStringList tags;
    bool update = false;
    bool operator==(const ArchiveDetails&) const = default;
};
struct ArchiveDialogOptions {
    bool metadata = false;  // "编辑存档信息"
    bool saveAs = false;    // "另存为"
};
// The save and details dialog of an archive. A blank name keeps it open.
QCoro::Task<std::optional<ArchiveDetails>> archiveDialog(QWidget* context, const AppLanguage& language, QString name,
                                                         QString note, QStringList tags,
                                                         ArchiveDialogOptions options = {});

// The file format for exporting `formation`; a format with export issues cannot be confirmed.
QCoro::Task<std::optional<FormationFormat>> formationFormatPrompt(QWidget* context, const AppLanguage& language,
                                                                  Formation formation,
                                                                  FormationFormat initial = FormationFormat::Toolkit);

// "2024-03-07 09:05" in the time's own zone: the year unpadded, the rest in two digits.
QString date(const QDateTime& time);

// Every UTF-16 unit that is not an ASCII letter or digit, "_", "-" or a CJK unified ideograph
// (U+4E00 to U+9FFF) becomes "_"; nothing is removed.
QString safeName(const QString& text);

// The tags field: split at "," and "，", each piece trimmed, empty pieces dropped.
QStringList splitTags(const QString& text);

}  // namespace nuv
