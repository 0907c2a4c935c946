// Where the sign-in gate stands. `authorized` and `noSubscription` count as signed in.
#pragma once

#include <string>

namespace zelvo {

enum class AuthGateStatus { loading, unauthenticated, checkingSubscription, authorized, noSubscription };

inline bool isSignedIn(AuthGateStatus status) {
    return status == AuthGateStatus::authorized || status == AuthGateStatus::noSubscription;
}

// "AuthGateStatus.authorized" and so on.
inline std::string authGateStatusText(AuthGateStatus status) {
    switch (status) {
        case AuthGateStatus::loading: return "AuthGateStatus.loading";
        case AuthGateStatus::unauthenticated: return "AuthGateStatus.unauthenticated";
        case AuthGateStatus::checkingSubscription: return "AuthGateStatus.checkingSubscription";
        case AuthGateStatus::authorized: return "AuthGateStatus.authorized";
        case AuthGateStatus::noSubscription: return "AuthGateStatus.noSubscription";
    }
    return "AuthGateStatus.loading";
}

}  // namespace zelvo
