// The support chat's frames: one JSON object per websocket message.
//
// The client sends, keys in this order:
//   {"type":"join","page_size":100,"page":1,"mark_read":true}
//   {"type":"message","body":<trimmed text>,"client_message_id":"app-<epoch microseconds>","locale":<language>}
// The server sends "snapshot" (success, message, error_code, dialog, messages), "message" (success,
// message, error_code, client_message_id, dialog, support_message) and "error" (client_message_id,
// message, error_code); the type is compared lower-cased and other types are ignored.
//
// Reading rules, the same for every frame:
//   text     the text form of whatever value stands under the key; missing or null gives ""
//   integer  a JSON integer as it is; a fraction rounded half away from zero; otherwise the text form
//            read as a decimal integer; 0 when that fails or the key is missing
//   success  missing counts as true; a JSON boolean as it is; anything else is true only when its text
//            form, lower-cased, is "true"
//   keys     in message and dialog objects snake_case first, camelCase when that is missing or null
//            ("body", "source" and "status" have one key only)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/api/schema/usermanager_support.pb.h"

namespace zelvo {

using ChatJson = nlohmann::ordered_json;

// Bounds on one received frame, checked before it is parsed: the server's largest frame is a page of
// 100 messages, and no key it sends holds more than a few levels of objects and arrays.
constexpr std::size_t kMaxChatFrameBytes = 4 * 1024 * 1024;
constexpr int kMaxChatFrameDepth = 16;
// What a message keeps of each of its short texts (ids, author type, source, delivery state): the
// server's are a few dozen bytes; a longer one is cut there. The body is bounded by the dialog.
constexpr std::size_t kMaxChatFieldBytes = 256;

// One received frame's text read as JSON: the object with only the keys a frame is read by (type,
// success, message, error_code, client_message_id, dialog, messages, support_message), "messages"
// holding only the values that give a message (see readSupportMessage), or nothing for any other JSON
// value. FormatError for a text over kMaxChatFrameBytes, nested deeper than
// kMaxChatFrameDepth, or not JSON. It runs on the window's thread: its time is linear in the text,
// whatever the number of values or keys.
std::optional<ChatJson> parseChatFrame(std::string_view text);

std::string chatFrameText(const ChatJson& object, std::string_view key);
std::int64_t chatFrameInteger(const ChatJson& object, std::string_view key);
bool chatFrameSucceeded(const ChatJson& frame);
// "message" trimmed, else "error_code" trimmed.
std::string chatFrameFailureText(const ChatJson& frame);

// Nothing for a value that is not an object or whose message id is empty after trimming. The short
// texts are cut at kMaxChatFieldBytes (before the id is checked).
std::optional<usermanager::SupportDialogMessageInfo> readSupportMessage(const ChatJson& value);
// Nothing for a value that is not an object or whose ticket id is empty after trimming.
std::optional<usermanager::SupportDialogInfo> readSupportDialog(const ChatJson& value);

ChatJson joinFrame();
ChatJson messageFrame(const std::string& body, const std::string& clientMessageId, const std::string& locale);

}  // namespace zelvo
