#pragma once

#include "library/library_entry.h"
#include "library/library_presets.h"

#include <QList>

namespace nuv {

// The browser's view of one built-in preset: answers from the preset (its preview entry where it
// has one, so listing and filtering decode nothing).
class LibraryPresetRow final : public BrowserPreset {
  public:
    explicit LibraryPresetRow(std::shared_ptr<const LibraryPreset> preset) : preset_(std::move(preset)) {}

    QString id() const override { return preset_->id(); }
    QString name() const override { return preset_->name(); }
    QString mapId() const override { return preset_->mapId(); }
    int cannonCount() const override { return preset_->cannonCount(); }
    Formation document() const override { return preset_->document(); }
    std::optional<QString> thumbnailKey() const override { return preset_->thumbnailKey(); }

    const std::shared_ptr<const LibraryPreset>& preset() const noexcept { return preset_; }

  private:
    std::shared_ptr<const LibraryPreset> preset_;
};

// The presets as the browser's inputs take them, in the same order.
QList<BrowserPresetPtr> browserPresets(const LibraryPresetList& presets);

}  // namespace nuv
