// Any pasted or loaded formation text, through format detection. Whatever is accepted is a valid
// document, and every format that has no export issues for it writes a text that reads back.
#include "domain/file_fuzz_entry.h"
#include "domain/formation_exchange.h"
#include "fuzz/fuzz_input.h"

#include <stdexcept>

using namespace nuv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = decodeUtf8Strict(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (!text) return 0;
    const auto formation = fuzz::acceptedDocument([&] { return FormationExchange::decode(*text); });
    if (!formation) return 0;
    for (const FormationFormat format :
         {FormationFormat::Toolkit, FormationFormat::Website, FormationFormat::Project}) {
        if (!FormationExchange::exportIssues(*formation, format).isEmpty()) continue;
        std::optional<Formation> again;
        try {
            again = FormationExchange::decode(FormationExchange::encode(*formation, format));
        } catch (const NuvError& e) {
            throw std::logic_error("a formation without export issues failed to write or read back as " +
                                   formationFormatName(format).toStdString() + ": " +
                                   e.message().toStdString());
        }
        fuzz::requireValidDocument(*again);
        if (format == FormationFormat::Project)
            fuzz::require(fuzz::sameDocument(*again, *formation), "project text keeps the formation");
    }
    return 0;
}
