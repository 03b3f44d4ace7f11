#pragma once

#include <QString>

#include "domain/formation.h"

namespace nuv {

// The object filters of batch deletion and the shovel, chosen by their Chinese label.
class ObjectFilter {
  public:
    // "全部" every piece; "普通植物" plants other than bases, pumpkins and coffee beans; "容器" bases;
    // "南瓜", "咖啡豆", "梯子", "墓碑", "钉耙" the one object; "物品及特效" items and effects; any other
    // label selects the pieces whose category equals it ("植物", "僵尸", …). The piece's type must
    // be in the catalogue (FormatError otherwise).
    static bool matches(const Piece& piece, const QString& label);
};

}  // namespace nuv
