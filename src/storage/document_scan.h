#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace nuv {

// What a list of archives needs from a stored document, read in one pass over its JSON text
// without building the document: whether the text is a JSON object with an integer
// "schemaVersion", its "map" text and how many elements of its "objects" array are objects whose
// "type" is "cob". The pass checks the JSON syntax but not the formation's rules.
struct DocumentScan {
    bool wellFormed = false;  // JSON syntax, a top-level object, nesting within the reader's cap
    bool hasSchemaVersion = false;
    std::optional<QString> map;  // none when "map" is missing or not a string
    int cannonCount = 0;
};

DocumentScan scanDocument(const QByteArray& utf8);

}  // namespace nuv
