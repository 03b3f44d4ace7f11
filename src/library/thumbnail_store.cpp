/*
 * Boils a formation down to JSON and hashes it, so a picture is found by what it shows; the store
 * lookup itself comes back empty.
 */
#include "library/thumbnail_store.h"

#include <QCryptographicHash>

#include "domain/zombie_layout.h"
#include "editor/png_export.h"

namespace nuv {

QString ThumbnailStore::key(const Formation& formation) {
    Json objects = Json::array();
    // Order counts: the same pieces listed in another order give another key.
    for (const Piece& piece : formation.objects()) {
        Json json = piece.toJson();
        json.erase("id");
        json.erase("asleep");
        objects.push_back(std::move(json));
    }
    Json content = Json::object();
    content["renderer"] = kRendererVersion;
    content["size"] = Json::array({kThumbnailSize.width(), kThumbnailSize.height()});
    // Added only when the layout is present, so keys of other formations are what they would be
    // without this member.
    if (ZombieLayout::contains(formation)) content["zombieAnchors"] = 1;
    content["map"] = toUtf8(formation.mapId());
    content["objects"] = std::move(objects);
    const std::string text = writeJson(content);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QCoro::Task<std::optional<QImage>> ThumbnailStore::read(QString key) {
    Q_UNUSED(key);
    co_return std::nullopt;
}

}  // namespace nuv
