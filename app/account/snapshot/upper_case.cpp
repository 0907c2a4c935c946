/*
 * Upper-cases by way of QString, whose toUpper also covers letters outside ASCII, then converts
 * back to UTF-8.
 */
#include "app/account/snapshot/upper_case.h"

#include <QString>

#include "engine/core/text.h"

namespace zelvo {

std::string upperCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string trimmedUpper(std::string_view text) { return upperCased(trim(text)); }

}  // namespace zelvo
