#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "domain/formation.h"

namespace nuv {

// Every byte of a toolkit code (the zlib stream and the trailer byte) is stored XORed with this
// mask. The value is this program's own choice: codes that must be read by, or come from, the
// outside toolkit program need the mask that program uses, and this one is not claimed to be it.
inline constexpr std::uint8_t kToolkitByteMask = 0x4E;

// The column of a toolkit code's one rake: the eighth, zero-based 7.
inline constexpr int kToolkitRakeColumn = 7;

// Largest cell grid a code carries: 6 rows × 9 columns × 2 bytes. The inflater's sink stops there.
inline constexpr int kToolkitMaxGridBytes = 108;

// Cell-word bits of the toolkit grid (one little-endian 16-bit word per cell, row by row).
namespace toolkit_cell {
inline constexpr std::uint16_t kLadder = 0x0001;
inline constexpr std::uint16_t kCoffeeImitater = 0x0002;
inline constexpr std::uint16_t kCoffee = 0x0004;
inline constexpr std::uint16_t kPumpkinImitater = 0x0008;
inline constexpr std::uint16_t kPumpkin = 0x0010;
inline constexpr std::uint16_t kBaseImitater = 0x0020;
inline constexpr int kBaseShift = 6;  // 2 bits: 0 none, 1 lily pad, 2 flower pot, 3 grave
inline constexpr std::uint16_t kBaseMask = 0x00C0;
inline constexpr std::uint16_t kAwake = 0x0100;
inline constexpr std::uint16_t kMainImitater = 0x0200;
inline constexpr int kMainShift = 10;  // 6 bits: 0 none, else plant number + 1
}  // namespace toolkit_cell

// The short code of the outside toolkit program: base64 of a zlib-compressed cell grid of one of the
// six original scenes plus a trailer byte (scene, rake row), every byte XORed with the mask above.
// It holds plants, bases, pumpkins, coffee beans, ladders, imitater marks, awake flags and one rake.
class ToolkitCodec {
  public:
    // FormatError with the first fault's message; pieces get ids "toolkit-0", "toolkit-1", … in
    // cell order.
    static Formation decode(const QString& text);

    // FormatError with every export issue joined by "；" when there is any.
    static QString encode(const Formation& formation);

    // Every reason why the formation cannot be written, in the order found, without duplicates.
    static QStringList exportIssues(const Formation& formation);

    // The slot of a cell that an object takes in the grid: "base" (lily pad, flower pot, grave),
    // "pumpkin", "coffee", "ladder", or "main" for every other plant. Rakes take none (empty text).
    static QString cellSlot(const QString& type);
};

}  // namespace nuv
