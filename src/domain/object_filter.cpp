/*
 * Tells whether one piece falls under a Chinese filter label: labels with their own rule are
 * tested first, and the rest are compared with the category of the piece's catalogue entry.
 */
#include "domain/object_filter.h"

namespace nuv {

bool ObjectFilter::matches(const Piece& piece, const QString& label) {
    if (label == u"全部") return true;
    const QString& type = piece.type();
    const ObjectSpec& spec = piece.spec();
    if (label == u"普通植物")
        return spec.isPlant() && type != u"lily" && type != u"pot" && type != u"pumpkin" && type != u"coffee";
    if (label == u"容器") return type == u"lily" || type == u"pot";
    if (label == u"南瓜") return type == u"pumpkin";
    if (label == u"咖啡豆") return type == u"coffee";
    if (label == u"梯子") return type == u"ladder";
    if (label == u"墓碑") return type == u"grave";
    if (label == u"钉耙") return type == u"rake";
    if (label == u"物品及特效") return spec.isItem() || spec.isEffect();
    // A label that names no category matches nothing here.
    return spec.category == label;
}

}  // namespace nuv
