#pragma once

#include <QByteArrayView>
#include <QString>

#include "domain/formation.h"

namespace nuv {

// The project file: one formation in an envelope naming the format, its version and the built-in
// catalogue it refers to, written pretty-printed for people to read. Also reads the one-line
// application string "NUVF1:" + base64url(project file bytes). Pure text codec, no file access.
class ProjectCodec {
  public:
    static constexpr qsizetype kMaxProjectBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kMaxAppStringUnits = 16 * 1024 * 1024;

    // Two-space indent, one member or element a line.
    static QString encode(const Formation& formation);

    // FormatError "项目超过 8 MiB", "项目格式或资源清单不受支持", "项目字段缺失或类型不正确", the
    // JSON reader's error, or the formation reader's own format error.
    static Formation decode(const QString& text);

    // The bytes of a project file: refused above 8 MiB and unless they are strict UTF-8.
    static Formation decodeBytes(QByteArrayView utf8);

    // FormatError "此入口只接受 NUVF1；原站字符串请使用专用入口", "字符串过大", a base64url or UTF-8
    // error, or any error of decode. The "=" padding may be left out.
    static Formation fromAppString(const QString& text);
};

}  // namespace nuv
