#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace nuv {

// What a list of archives needs from a stored document, read in one pass over its JSON text
// without building the document: whether the text is a JSON object with an integer
// "schemaVersion", its "map" text and how many elements of its "objects" array are objects whose
// "type" is "cob". The answer is always the one that decoding the text with the full JSON reader
// gives (a text the pass is not sure of is decoded in full); the formation's rules are not checked.
struct DocumentScan {
    bool wellFormed = false;  // the reader takes it (size, syntax, UTF-8, depth), a top-level object
    bool hasSchemaVersion = false;
    std::optional<QString> map;  // none when "map" is missing or not a string
    int cannonCount = 0;
};

DocumentScan scanDocument(const QByteArray& utf8);

}  // namespace nuv
