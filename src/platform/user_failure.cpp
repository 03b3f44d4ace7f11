/*
 * Turns a raw failure text into what the user reads. userFailure recognises the SQLite binding's
 * format and maps its number through sqliteReason, keeping the full text as the detail; userReason
 * logs that detail and returns the reason, while failureSentence puts the translated reason into a
 * translated sentence.
 */
#include "platform/user_failure.h"

#include "platform/app_language.h"

#include <QDebug>

namespace nuv {

namespace {

// SQLite's primary result codes.
QString sqliteReason(int code) {
    // Extended result codes keep the primary code in their low byte: 778 is 3 * 256 + 10, so it is
    // reported as case 10.
    switch (code & 0xff) {
        case 3:   // SQLITE_PERM
        case 23:  // SQLITE_AUTH
            return QStringLiteral("没有访问存档库的权限");
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return QStringLiteral("存档库正被其他程序使用");
        case 8:  // SQLITE_READONLY
            return QStringLiteral("存档库或数据文件夹是只读的");
        case 10:  // SQLITE_IOERR
            return QStringLiteral("读写存档库文件时出错");
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            return QStringLiteral("存档库文件已损坏或不是存档库");
        case 13:  // SQLITE_FULL
            return QStringLiteral("磁盘空间已满");
        case 14:  // SQLITE_CANTOPEN
            return QStringLiteral("无法打开存档库文件");
        default:
            return QStringLiteral("存档库出错");
    }
}

}  // namespace

UserFailure userFailure(const QString& failureText) {
    // "SQLite <step> (<code>): <words>", as the binding writes it.
    if (!failureText.startsWith(QLatin1String("SQLite "))) return {failureText, QString()};
    const qsizetype open = failureText.indexOf(QLatin1String(" ("));
    const qsizetype close = open < 0 ? -1 : failureText.indexOf(QLatin1String("):"), open);
    bool number = false;
    // In "SQLite step (26): ..." open is 11 and close is 15, so two characters are taken from
    // index 13, giving 26. A missing bracket or a non-number leaves number false, and the whole
    // text becomes the reason.
    const int code = close < 0 ? 0 : failureText.mid(open + 2, close - open - 2).toInt(&number);
    if (!number) return {failureText, QString()};
    return {sqliteReason(code), failureText};
}

QString failureSentence(const AppLanguage& language, const QString& sentence, const UserFailure& failure) {
    // The placeholder is filled after translation, so a translated sentence has to keep "{error}"
    // or the reason is lost.
    return language.text(sentence).replace(QStringLiteral("{error}"), language.text(failure.reason));
}

QString userReason(const QString& failureText) {
    const UserFailure failure = userFailure(failureText);
    if (!failure.detail.isEmpty()) qWarning().noquote() << "library:" << failure.detail;
    return failure.reason;
}

}  // namespace nuv
