// Support chat frames as the server's websocket delivers them: any bytes are refused with a clear
// error (too large, nested too deeply, not JSON) or read by the frame rules, never a crash; what a
// frame gives is read from the members it is read by only.
//   input: the frame's text
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/support/chat/support_chat_frames.h"
#include "engine/core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ChatJson> frame;
    try {
        frame = parseChatFrame(text);
    } catch (const FormatError&) {
        return 0;
    }
    if (!frame) return 0;
    for (const auto& [key, value] : frame->items())
        if (key != "type" && key != "success" && key != "message" && key != "error_code" && key != "client_message_id" &&
            key != "dialog" && key != "messages" && key != "support_message")
            __builtin_trap();
    chatFrameText(*frame, "type");
    chatFrameText(*frame, "client_message_id");
    chatFrameSucceeded(*frame);
    chatFrameFailureText(*frame);
    chatFrameInteger(*frame, "error_code");
    if (const auto it = frame->find("dialog"); it != frame->end()) readSupportDialog(*it);
    if (const auto it = frame->find("support_message"); it != frame->end()) {
        if (auto message = readSupportMessage(*it); message && message->message_id().empty()) __builtin_trap();
    }
    if (const auto it = frame->find("messages"); it != frame->end() && it->is_array())
        for (const auto& value : *it) readSupportMessage(value);
    return 0;
}
