#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "domain/formation.h"
#include "domain/placement_layout.h"

namespace nuv {

// The code and file formats a formation can leave the system in, by index. Operations treat every
// index from 2 upwards as the project format.
enum class FormationFormat { Toolkit = 0, Website = 1, Project = 2 };

// The stored and sent name: "toolkit", "website" or "project".
QString formationFormatName(FormationFormat format);
// The format of a stored name, or nullopt for any other text.
std::optional<FormationFormat> formationFormatFromName(const QString& name);
// "FormationFormat." followed by the name.
QString formationFormatText(FormationFormat format);

// The one door through which formations leave the system as codes or project text and come back.
class FormationExchange {
  public:
    // Project for "{" or "NUVF1:", website for a decimal number followed by "," or the end,
    // toolkit otherwise; after removing a leading byte-order mark and surrounding white space.
    static FormationFormat detectFormat(const QString& text);

    // FormatError "阵型文件超过 8 MiB" or "阵型内容为空", else the chosen codec's own errors.
    static Formation decode(const QString& text);

    // The formation laid out for the format, then written; the codec's FormatError (joining its
    // export issues) when it cannot be.
    static QString encode(const Formation& formation, FormationFormat format = FormationFormat::Toolkit);

    // Every reason why encode would refuse; empty for the project format. Never fails.
    static QStringList exportIssues(const Formation& formation,
                                    FormationFormat format = FormationFormat::Toolkit);

    // The formation as the format carries it: unchanged for project; for the codes without seed
    // slots, custom sun, fog or display options, and for toolkit reduced by PlacementLayout with
    // its frames and sleep in the toolkit's form. Never fails.
    static Formation layoutDocument(const Formation& formation, FormationFormat format);
};

}  // namespace nuv
