#include "app/support/chat/support_chat_frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

const ChatJson* find(const ChatJson& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

std::string textOf(const ChatJson* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

std::int64_t integerOf(const ChatJson* value) {
    if (!value || value->is_null()) return 0;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(n);
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        constexpr double kLimit = 9.2e18;  // inside the 64-bit range
        if (!std::isfinite(d) || d > kLimit || d < -kLimit) return 0;
        return std::llround(d);  // halves away from zero
    }
    const std::string text = trimmed(textOf(value));
    std::int64_t out = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    return (ec == std::errc() && ptr == end && begin != end) ? out : 0;
}

// snake_case first; camelCase when that is missing or null.
const ChatJson* findEither(const ChatJson& object, std::string_view snake, std::string_view camel) {
    const ChatJson* value = find(object, snake);
    if ((!value || value->is_null()) && !camel.empty()) value = find(object, camel);
    return value;
}

std::string text2(const ChatJson& o, std::string_view snake, std::string_view camel = {}) {
    return textOf(findEither(o, snake, camel));
}
std::int64_t int2(const ChatJson& o, std::string_view snake, std::string_view camel) {
    return integerOf(findEither(o, snake, camel));
}

// At most kMaxChatFieldBytes of `text`, cut where a UTF-8 character starts.
std::string shortField(std::string text) {
    if (text.size() <= kMaxChatFieldBytes) return text;
    std::size_t cut = kMaxChatFieldBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// A message object's id as a message keeps it.
std::string messageIdOf(const ChatJson& message) { return shortField(text2(message, "message_id", "messageId")); }

// True when no object or array in `text` lies deeper than `limit`; strings are skipped.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool isFrameKey(const std::string& key) {
    static constexpr std::string_view kKeys[] = {"type",   "success",           "message", "error_code",
                                                 "dialog", "client_message_id", "messages", "support_message"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// Builds the frame from the parser's events, in time linear in the text: the top-level members a frame
// is not read by are passed over as they come, so are the values among "messages" that give no
// message (not an object, or no message id), and a repeated key in an object keeps its first place
// with the last value (as a plain parse does), found through an index once the object has many keys.
class FrameBuilder {
public:
    using Number = ChatJson::number_integer_t;
    using Unsigned = ChatJson::number_unsigned_t;
    using Float = ChatJson::number_float_t;
    using String = ChatJson::string_t;

    // The frame once the text has been read; nothing when it was not an object.
    std::optional<ChatJson> take() { return std::move(frame_); }

    bool null() { return add(ChatJson(nullptr)); }
    bool boolean(bool value) { return add(ChatJson(value)); }
    bool number_integer(Number value) { return add(ChatJson(value)); }
    bool number_unsigned(Unsigned value) { return add(ChatJson(value)); }
    bool number_float(Float value, const String&) { return add(ChatJson(value)); }
    bool string(String& value) { return add(ChatJson(std::move(value))); }
    bool binary(ChatJson::binary_t&) { return add(ChatJson()); }  // JSON text has none

    bool start_object(std::size_t) { return open(ChatJson::object()); }
    bool start_array(std::size_t) { return open(ChatJson::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(String& name) {
        if (skipped_ > 0) return true;
        Open& object = open_.back();
        // Only the frame's own members are kept at the top.
        if (open_.size() == 1 && !isFrameKey(name)) {
            skipNext_ = true;
            return true;
        }
        object.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        ChatJson value;
        String key;                                           // objects: the key of the member being read
        std::unordered_map<std::string, std::size_t> index;  // objects of many keys: key to place
    };
    static constexpr std::size_t kIndexFrom = 16;

    bool open(ChatJson value) {
        // Inside a member passed over, or the top is not an object, or an array among the messages
        // (never a message): only the nesting is followed.
        if (skipped_ > 0 || skipNext_ || (open_.empty() && !value.is_object()) || (inMessages() && !value.is_object())) {
            skipNext_ = false;
            ++skipped_;
            return true;
        }
        open_.push_back({std::move(value), {}, {}});
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        ChatJson value = std::move(open_.back().value);
        open_.pop_back();
        if (open_.empty()) {
            frame_ = std::move(value);
            return true;
        }
        return add(std::move(value));
    }

    // The next value is an element of the frame's "messages".
    bool inMessages() const { return open_.size() == 2 && open_[0].key == "messages" && open_[1].value.is_array(); }

    bool add(ChatJson value) {
        if (skipped_ > 0 || skipNext_ || open_.empty()) {
            skipNext_ = false;
            return true;
        }
        // Of the messages only those that give a message are kept.
        if (inMessages() && (!value.is_object() || trim(messageIdOf(value)).empty())) return true;
        Open& parent = open_.back();
        if (parent.value.is_array()) {
            parent.value.get_ref<ChatJson::array_t&>().push_back(std::move(value));
            return true;
        }
        auto& members = static_cast<ChatJson::object_t::Container&>(parent.value.get_ref<ChatJson::object_t&>());
        if (const std::size_t at = place(parent, members); at < members.size()) {
            members[at].second = std::move(value);
            return true;
        }
        members.emplace_back(std::move(parent.key), std::move(value));
        if (parent.index.empty() && members.size() == kIndexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i) parent.index.emplace(members[i].first, i);
        } else if (!parent.index.empty()) {
            parent.index.emplace(members.back().first, members.size() - 1);
        }
        return true;
    }

    // Where the object already holds the key being read, else past its end.
    static std::size_t place(const Open& object, const ChatJson::object_t::Container& members) {
        if (!object.index.empty()) {
            const auto it = object.index.find(object.key);
            return it == object.index.end() ? members.size() : it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == object.key) return i;
        return members.size();
    }

    std::vector<Open> open_;  // the objects and arrays being read, outermost first
    std::optional<ChatJson> frame_;
    std::size_t skipped_ = 0;  // depth inside a value passed over
    bool skipNext_ = false;    // the next value belongs to a member passed over
};

}  // namespace

std::optional<ChatJson> parseChatFrame(std::string_view text) {
    if (text.size() > kMaxChatFrameBytes) throw FormatError("a chat frame is too large");
    if (!nestingWithin(text, kMaxChatFrameDepth)) throw FormatError("a chat frame is nested too deeply");
    FrameBuilder builder;
    bool read = false;
    try {
        read = ChatJson::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception&) {
        read = false;
    }
    if (!read) throw FormatError("a chat frame is not JSON");
    return builder.take();
}

std::string chatFrameText(const ChatJson& object, std::string_view key) { return textOf(find(object, key)); }

std::int64_t chatFrameInteger(const ChatJson& object, std::string_view key) { return integerOf(find(object, key)); }

bool chatFrameSucceeded(const ChatJson& frame) {
    const ChatJson* value = find(frame, "success");
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    return toLowerAscii(textOf(value)) == "true";
}

std::string chatFrameFailureText(const ChatJson& frame) {
    std::string text = trimmed(chatFrameText(frame, "message"));
    if (text.empty()) text = trimmed(chatFrameText(frame, "error_code"));
    return text;
}

std::optional<usermanager::SupportDialogMessageInfo> readSupportMessage(const ChatJson& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string id = messageIdOf(value);
    if (trim(id).empty()) return std::nullopt;
    usermanager::SupportDialogMessageInfo message;
    message.set_message_id(id);
    message.set_ticket_id(shortField(text2(value, "ticket_id", "ticketId")));
    message.set_author_type(shortField(text2(value, "author_type", "authorType")));
    message.set_body(text2(value, "body"));
    message.set_source(shortField(text2(value, "source")));
    message.set_delivery_state(shortField(text2(value, "delivery_state", "deliveryState")));
    message.set_delivered_at_unix(int2(value, "delivered_at_unix", "deliveredAtUnix"));
    message.set_read_at_unix(int2(value, "read_at_unix", "readAtUnix"));
    message.set_created_at_unix(int2(value, "created_at_unix", "createdAtUnix"));
    return message;
}

std::optional<usermanager::SupportDialogInfo> readSupportDialog(const ChatJson& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string id = text2(value, "ticket_id", "ticketId");
    if (trim(id).empty()) return std::nullopt;
    usermanager::SupportDialogInfo dialog;
    dialog.set_ticket_id(id);
    dialog.set_status(text2(value, "status"));
    dialog.set_source(text2(value, "source"));
    dialog.set_last_message_preview(text2(value, "last_message_preview", "lastMessagePreview"));
    dialog.set_unread_user_count(static_cast<std::int32_t>(int2(value, "unread_user_count", "unreadUserCount")));
    dialog.set_rating_state(text2(value, "rating_state", "ratingState"));
    dialog.set_rating_score(static_cast<std::int32_t>(int2(value, "rating_score", "ratingScore")));
    dialog.set_rating_comment(text2(value, "rating_comment", "ratingComment"));
    dialog.set_last_message_at_unix(int2(value, "last_message_at_unix", "lastMessageAtUnix"));
    dialog.set_created_at_unix(int2(value, "created_at_unix", "createdAtUnix"));
    dialog.set_updated_at_unix(int2(value, "updated_at_unix", "updatedAtUnix"));
    dialog.set_closed_at_unix(int2(value, "closed_at_unix", "closedAtUnix"));
    return dialog;
}

ChatJson joinFrame() {
    ChatJson frame = ChatJson::object();
    frame["type"] = "join";
    frame["page_size"] = 100;
    frame["page"] = 1;
    frame["mark_read"] = true;
    return frame;
}

ChatJson messageFrame(const std::string& body, const std::string& clientMessageId, const std::string& locale) {
    ChatJson frame = ChatJson::object();
    frame["type"] = "message";
    frame["body"] = body;
    frame["client_message_id"] = clientMessageId;
    frame["locale"] = locale;
    return frame;
}

}  // namespace zelvo
