/*
 * Turns the error code and message of a refused route configuration into the text the user reads.
 * Both message functions end in describeResponseError, which receives the two-table lookup as a
 * function and the general text as its fallback.
 */
#include "app/connection/route/route_config_error.h"

#include "app/api/errors/code_text_table.h"
#include "app/api/errors/error_texts.h"

namespace zelvo {
namespace {

constexpr LocalizedText kCouldNotPrepare{"Could not prepare the connection.", "Не получилось подготовить подключение.",
                                         "无法准备连接。", "تعذر تجهيز الاتصال."};

const CodeTextTable& routeTable() {
    // Built on the first call and then shared. Codes listed in one row share its text, so both
    // codes of the last row read the same as the fallback.
    static const CodeTextTable table = {
        {{"xray_server_id_required"}, {"Choose a server.", "Выберите сервер.", "请选择要连接的服务器。", "اختر خادما للاتصال."}},
        {{"xray_server_not_found"},
         {"Selected server is unavailable.", "Выбранный сервер недоступен.", "未找到所选服务器。",
          "لم يتم العثور على الخادم المحدد."}},
        {{"subscription_required"},
         {"Choose a subscription plan.", "Выберите тариф.", "请选择订阅套餐。", "اختر خطة اشتراك."}},
        {{"xray_config_unavailable", "xray_internal"}, kCouldNotPrepare},
    };
    return table;
}

std::optional<QString> commonThenRoute(const AppLocalizations& texts, std::string_view code) {
    // The common table wins, so a route row for a code it already knows would have no effect here.
    if (auto text = commonErrorTextForCode(texts, code)) return text;
    return routeConfigErrorTextForCode(texts, code);
}

}  // namespace

std::optional<QString> routeConfigErrorTextForCode(const AppLocalizations& texts, std::string_view code) {
    return routeTable().textFor(texts, code);
}

QString prepareConnectionErrorMessage(std::string_view errorCode, std::string_view message,
                                      const AppLocalizations& texts) {
    return describeResponseError(errorCode, pick(texts, kCouldNotPrepare), &commonThenRoute, texts, message);
}

QString prepareConnectionErrorMessage(std::string_view errorCode, std::string_view message) {
    // The language is read at the call, so a message made earlier keeps the language of that
    // moment.
    return prepareConnectionErrorMessage(errorCode, message, currentAppLocalizations());
}

}  // namespace zelvo
