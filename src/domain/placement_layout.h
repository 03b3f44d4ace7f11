#pragma once

#include <QString>
#include <utility>

#include "domain/formation.h"

namespace nuv {

// The reduction of a formation for a toolkit code: zombies and decoration are dropped, and pieces
// with effects, transforms, custom layers or web designer positions are reset; both are counted
// so the user can be told.
class PlacementLayout {
  public:
    static PlacementLayout prepare(const Formation& formation);

    const Formation& formation() const noexcept { return formation_; }
    int ignoredObjects() const noexcept { return ignoredObjects_; }
    int strippedEffects() const noexcept { return strippedEffects_; }

    // "已忽略 N 个僵尸或装饰对象" and "已忽略 N 个对象的图像特效或外观变换", each only when its
    // count is above 0, joined by "；"; empty when nothing was dropped or reset.
    QString notice() const;

    // The status text after a toolkit code of the formation was copied.
    static QString completion(const Formation& formation);

  private:
    PlacementLayout(Formation formation, int ignoredObjects, int strippedEffects)
        : formation_(std::move(formation)),
          ignoredObjects_(ignoredObjects),
          strippedEffects_(strippedEffects) {}

    Formation formation_;
    int ignoredObjects_ = 0;
    int strippedEffects_ = 0;
};

}  // namespace nuv
