// Telegram links as the backend and the user give them, and the page behind the free-proxy short link:
// any bytes give a result (or a FormatError for a redirect location), never a crash. A proxy link
// found in a page is a proxy link, and a login payload read from a link is one.
//   input: deep link \n bot message \n bot name \n redirect location \n page text
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/account/telegram/telegram_links.h"
#include "engine/core/errors.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    const auto fields = fuzz::fieldsOf(data, size, 5);
    const std::string_view deepLink = fields[0], botMessage = fields[1], botName = fields[2];
    const std::string_view location = fields[3], page = fields[4];

    const std::vector<std::string> links = telegramBotLinks(deepLink, botMessage, botName);
    for (std::size_t i = 0; i < links.size(); ++i)
        for (std::size_t j = i + 1; j < links.size(); ++j)
            if (links[i] == links[j]) __builtin_trap();
    telegramBotNameOrDefault(std::string(botName));
    normalizeTelegramBotName(deepLink);
    if (auto payload = extractTelegramLoginPayload(deepLink); payload && !isTelegramLoginPayload(payload))
        __builtin_trap();
    encodeQueryComponent(botMessage);
    hasTelegramProxyParameters(deepLink);

    if (auto proxy = findTelegramProxyLink(page); proxy && !isTelegramProxyLink(*proxy)) __builtin_trap();
    try {
        const int status = size > 0 ? 300 + data[0] % 100 : 302;
        redirectTarget(QUrl("https://go.zelvo.app/r/tgproxy"), status, std::string(location));
    } catch (const FormatError&) {
    }
    return 0;
}
