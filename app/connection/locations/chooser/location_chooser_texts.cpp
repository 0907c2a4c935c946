/*
 * Holds the wording of the location card and chooser and returns each text for the current
 * language through pick. Modes are matched in one spelling, which normalisedMode produces for both
 * the label lookup here and the badge row in location_views.cpp, so a further mode has to be
 * handled in both places.
 */
#include "app/connection/locations/chooser/location_chooser_texts.h"

#include "engine/core/text.h"

namespace zelvo {
namespace {

// The four texts of each entry stand in the order English, Russian, Chinese, Arabic; a new entry
// has to keep it.
const LocalizedText kChooseLocation{"Choose location", "Выбрать локацию", "选择服务器", "اختر خادما"};
const LocalizedText kChooseCountry{"Choose a country to connect.", "Выберите страну для подключения.",
                                   "选择要连接的国家/地区。", "اختر دولة للاتصال."};
const LocalizedText kUnavailable{"Locations are temporarily unavailable", "Локации временно недоступны", "位置暂时不可用",
                                 "المواقع غير متاحة مؤقتاً"};
const LocalizedText kStandard{"Standard", "Стандартный", "标准", "قياسي"};
const LocalizedText kGaming{"Gaming", "Игровой", "游戏", "ألعاب"};
const LocalizedText kNotConnectable{"Not connectable", "Недоступно", "不可连接", "غير قابل للاتصال"};

}  // namespace

// ServerEntry::fromMap already upper-cases the mode, so this matters for entries filled in another
// way: " gaming " still matches "GAMING".
std::string normalisedMode(const ServerEntry& entry) {
    return trimmedUpper(entry.mode);
}

QString locationModeLabel(const ServerEntry& entry, const AppLocalizations& texts) {
    const std::string mode = normalisedMode(entry);
    if (mode == "ZELVO_5G") return zelvo5gModeText();
    if (mode == "GAMING") return pick(texts, kGaming);
    return pick(texts, kStandard);
}

QString chooseLocationTitle(const AppLocalizations& texts) { return pick(texts, kChooseLocation); }
QString chooseCountrySubtitle(const AppLocalizations& texts) { return pick(texts, kChooseCountry); }
QString locationsUnavailableText(const AppLocalizations& texts) { return pick(texts, kUnavailable); }
QString gamingModeText(const AppLocalizations& texts) { return pick(texts, kGaming); }
QString zelvo5gModeText() { return QStringLiteral("Zelvo 5G"); }
QString notConnectableText(const AppLocalizations& texts) { return pick(texts, kNotConnectable); }

}  // namespace zelvo
