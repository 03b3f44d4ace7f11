#pragma once

// A failure as the user reads it: a sentence of ours (Chinese, translated where shown) and, apart
// from it, the outside library's own words, which the user can copy into a report but which never
// stand inside our sentence.

#include <QString>

namespace nuv {

class AppLanguage;

struct UserFailure {
    QString reason;  // Chinese source text
    QString detail;  // the database library's words ("SQLite step (26): file is not a database"), or empty
};

// Splits a failure's text: one from our SQLite binding ("SQLite <step> (<code>): <words>") gives
// the sentence that its result code stands for and the whole text as the detail; any other text
// is the reason itself.
UserFailure userFailure(const QString& failureText);

// The reason alone, for a sentence of ours; the outside library's words, if any, go to the log.
QString userReason(const QString& failureText);

// `reason` translated and put into `sentence` (a Chinese source text holding "{error}"), also
// translated; the detail is not part of it.
QString failureSentence(const AppLanguage& language, const QString& sentence, const UserFailure& failure);

}  // namespace nuv
