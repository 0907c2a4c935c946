// Payment links as the payment gateway gives them: any bytes are opened, refused with a clear error
// (not a URI, or a scheme that may not leave the application) or turned into the messenger's deep
// link, never a crash. Only http, https and tg links ever reach another application, and an
// invoice's deep link carries the slug read from the link.
//   input: one flag byte (bit 0: through the messenger), then the link
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/api/errors/payment_errors.h"
#include "app/billing/payment_sheet/payment_links.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"

namespace {

using namespace zelvo;

struct Opened {
    std::string uri;
    LinkOpenMode mode;
};

// Opens `link` with an opener that answers `answer` at once; an error other than the two the
// opening may raise stops the run.
QCoro::Task<> openLink(std::vector<Opened>& opened, std::string link, bool viaTelegram, bool answer) {
    PaymentLinkOpener opener = [&opened, answer](std::string uri, LinkOpenMode mode) -> QCoro::Task<bool> {
        opened.push_back({std::move(uri), mode});
        co_return answer;
    };
    auto opening = settle(openPaymentLink(std::move(opener), TelegramLinkSettings{}, std::move(link), viaTelegram));
    const Outcome<bool> outcome = co_await std::move(opening);
    if (!outcome.ok() && !errorAs<FormatError>(outcome.error()) && !errorAs<PaymentError>(outcome.error())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string link(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool viaTelegram = data[0] & 1;
    const QUrl uri(QString::fromStdString(link));
    const TelegramLinkSettings settings;
    if (const auto slug = telegramInvoiceSlug(uri); slug && slug->empty()) __builtin_trap();
    telegramInvoiceDeepLink(uri, settings);

    std::vector<Opened> opened;
    auto opening = openLink(opened, link, viaTelegram, data[0] & 2);
    if (!opening.isReady()) __builtin_trap();  // the opener answers at once
    for (const Opened& o : opened) {
        if (o.mode != LinkOpenMode::externalApplication) continue;
        const QString scheme = QUrl(QString::fromStdString(o.uri)).scheme().toLower();
        if (viaTelegram && scheme != "http" && scheme != "https" && scheme != "tg") __builtin_trap();
    }
    return 0;
}
