#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "domain/formation.h"
#include "embedding/method_channel.h"
#include "platform/project_files.h"

namespace nuv {

class OriginalAssets;

// Full pictures of a formation for the library's actions and the editor: the board with its scene
// at twice its logical size (1600 x 1200 PNG), copied to the pasteboard through the host or saved
// as a file the user names.
class FormationImages {
  public:
    static constexpr double kMultiplier = 2.0;

    // `files`: the engine's files channel ("nuv_formation_editor/files"); `assets` must outlive
    // every operation.
    FormationImages(OriginalAssets& assets, MethodChannel files, ProjectFiles projectFiles);

    // PNG bytes of the formation; the artwork store's and the encoder's failures pass through.
    QCoro::Task<QByteArray> render(Formation formation) const;
    // Renders, then copyBytes.
    QCoro::Task<void> copy(Formation formation) const;
    // Hands the PNG to the host ("copyImage"). FileSystemError "当前平台不支持复制图片" unless the
    // host answers true; a host error reply passes through as ChannelError.
    QCoro::Task<void> copyBytes(QByteArray bytes) const;
    // Asks where to save "<name>.png" (see fileName) and writes it; false when the panel was
    // cancelled. (`export` itself is a C++ keyword.)
    QCoro::Task<bool> exportImage(Formation formation, QString name) const;

    // `name` with "\\", "/", ":", "*", "?", '"', "<", ">", "|" and U+0000 to U+001F replaced by "_",
    // followed by ".png".
    static QString fileName(const QString& name);

  private:
    QPointer<OriginalAssets> assets_;
    MethodChannel files_;
    ProjectFiles projectFiles_;
};

}  // namespace nuv
