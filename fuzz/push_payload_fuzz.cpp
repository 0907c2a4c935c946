// The data of an opened push notification: any keys and values give a deep link or none, never a
// crash; a deep link is trimmed and never blank, and only the two top-up links open the top-up.
//   input: key \n value \n key \n value ... (up to 8 entries)
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/services/push/push_notification_service.h"
#include "engine/core/text.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    const auto fields = fuzz::fieldsOf(data, size, 16);
    PushMessage message;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) message.data[std::string(fields[i])] = std::string(fields[i + 1]);
    const std::optional<std::string> link = PushNotificationService::deepLinkOf(message);
    if (link && (link->empty() || trim(*link).size() != link->size())) __builtin_trap();
    if (link && isTopUpDeepLink(*link) && toLowerAscii(*link) != "zelvo://balance/topup" &&
        toLowerAscii(*link) != "zelvo://billing/topup")
        __builtin_trap();
    for (const auto& field : fields) isTopUpDeepLink(field);
    return 0;
}
