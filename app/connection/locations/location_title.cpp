/*
 * Chooses the title of a location. A known country code wins over the entry's own name, which
 * serves only the remaining codes.
 */
#include "app/connection/locations/location_title.h"

#include "engine/core/text.h"

namespace zelvo {

QString locationTitle(const ServerEntry& entry, const AppLocalizations& texts) {
    static const LocalizedText germany{"Germany", "Германия", "德国", "ألمانيا"};
    static const LocalizedText unitedKingdom{"United Kingdom", "Великобритания", "英国", "المملكة المتحدة"};
    static const LocalizedText france{"France", "Франция", "法国", "فرنسا"};
    static const LocalizedText russia{"Russia", "Россия", "俄罗斯", "روسيا"};

    const std::string code = trimmedUpper(entry.code);
    if (code == "DE") return pick(texts, germany);
    if (code == "GB" || code == "UK") return pick(texts, unitedKingdom);
    if (code == "FR") return pick(texts, france);
    if (code == "RU") return pick(texts, russia);
    const std::string name = trimmed(entry.name);
    // ServerEntry::fromMap names a nameless location "Unknown", so for its entries the code
    // appears only when the given name is blank.
    return QString::fromStdString(!name.empty() ? name : entry.code);
}

}  // namespace zelvo
