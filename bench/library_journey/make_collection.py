"""Writes an archive collection file of N distinct formations (default 1,800) for the import step:
  python3 make_collection.py <file> [count]"""
import json
import sys

OFFSET = 20000
TYPES = ["pea", "puff", "zombie", "lily"]


def formation(i):
    objects = []
    for k in range(6):
        kind = TYPES[(i + k) % len(TYPES)]
        piece = {"id": f"p{k}", "type": kind, "row": (i + k) % 6, "col": (i * 7 + k) % 9, "layer": 10,
                 "width": 1, "height": 1, "scale": 1.0, "opacity": 1.0, "frameRow": 0, "frameCol": 0,
                 "websiteEffects": "0"}
        if kind == "puff":
            piece["asleep"] = True
        piece.update({"flipped": False, "flippedVertical": False, "effects": [], "appearance": "默认"})
        objects.append(piece)
    return {"schemaVersion": 1, "map": "pool", "sunValue": OFFSET + i, "fogColumns": 0, "seedSlots": [],
            "board": {"rows": 6, "columns": 9}, "objects": objects,
            "display": {"坐标": False, "阳光": True, "卡槽": True, "小推车": True, "脑子": False, "迷雾": False,
                        "继续标识": False, "泥土": False}}


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1800
    archives = [{"name": f"导入 {i}", "note": f"旅程 {i}", "tags": ["imported", f"batch{i % 5}"],
                 "favorite": i % 10 == 0, "document": formation(i)} for i in range(count)]
    text = json.dumps({"type": "nuvstudio.archive-collection", "version": 1, "archives": archives},
                      ensure_ascii=False, indent=2)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    print(path, len(text.encode("utf-8")), "bytes")


if __name__ == "__main__":
    main()
