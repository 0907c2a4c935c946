// What the sign-in pictures are built from: an account store over an API client that talks to a fake
// backend of its own (it mails codes, nothing else), and the page's dependencies over it.
#pragma once

#include <memory>

#include <QObject>

#include "app/account/sign_in/sign_in_page_state.h"

namespace zelvo {

class AccountStore;
class ApiClient;
class GalleryEnvironment;
class InMemorySecureStore;
class SignInPage;
class XrayConnectionService;
namespace testing {
class FakeBackend;
}

// Lives as long as the picture: parent it to the picture's frame once the page is in it.
class GalleryAccount : public QObject {
    Q_OBJECT
public:
    GalleryAccount();
    ~GalleryAccount() override;

    AccountStore& store() { return *store_; }

private:
    std::unique_ptr<testing::FakeBackend> backend_;
    std::shared_ptr<InMemorySecureStore> secure_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<XrayConnectionService> xray_;
    std::unique_ptr<AccountStore> store_;
};

// Messages go nowhere; every feature is allowed; the phrase is always the same twelve words.
SignInPageDependencies galleryPageDependencies(GalleryAccount& account, GalleryEnvironment& environment);

// Requests the registration e-mail's code for real, so that its field shows and the cooldown runs.
void markRegistrationCodeRequested(SignInPageState& state, GalleryEnvironment& environment);

// The sign-in gate over the account (nothing stored: it settles on the sign-in page).
QWidget* gallerySignInGate(GalleryAccount& account, GalleryEnvironment& environment);

// Scrolls the page so that its form is in view (`toEnd`: down to the submit button).
void scrollToForm(QWidget& frame, SignInPage& page, bool toEnd = false);

}  // namespace zelvo
