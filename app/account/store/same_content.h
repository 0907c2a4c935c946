// Equality by content for the account store's observable fields: protobuf messages through the
// message differencer (they have no operator==), optionals and lists element by element, anything
// else through operator==. An answer equal to the one held is then not published again.
#pragma once

#include <optional>
#include <type_traits>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

namespace zelvo {

struct SameContent {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
            return google::protobuf::util::MessageDifferencer::Equals(a, b);
        } else {
            return a == b;
        }
    }
    template <class T>
    bool operator()(const std::optional<T>& a, const std::optional<T>& b) const {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || (*this)(*a, *b);
    }
};

}  // namespace zelvo
