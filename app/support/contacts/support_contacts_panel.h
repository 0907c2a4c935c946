// The support card's body on the settings screen: while loading "Loading support contacts", without
// information "Support contacts are temporarily unavailable.", else the description, the working
// hours beside a clock, the tips as bullet lines, the "Open in-app chat" button, the linked Telegram
// button when a contact offers it, and one SupportContactRow per contact.
//
// Every text from the server is plain text. Object names for tests: "support_open_chat",
// "support_open_telegram", "support_contact_<n>" (rows, from 0), and inside a row "copy" and "open".
#pragma once

#include <functional>
#include <optional>

#include "app/shell/ui/screen_view.h"
#include "app/support/contacts/support_info.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

struct SupportContactsActions {
    std::function<void()> openTelegramSupport;
    std::function<void()> openChat;
    std::function<void(const SupportContact&)> openContact;
    std::function<void(const SupportContact&)> copyContact;
};

// One contact: an icon by kind, the label in bold and the value (or the url when the value is empty)
// in at most four lines; tapping the row opens the contact, as does the "Open" button; "Copy" copies.
class SupportContactRow : public ScreenView {
    Q_OBJECT
public:
    SupportContactRow(SupportContact contact, SupportContactsActions actions, QWidget* parent = nullptr);

    // What the row shows under the label and what "Copy" copies.
    QString shownValue() const;
    // The shown value as laid out: at most four lines, the last ending in an ellipsis when cut.
    QString displayedValue() const;

protected:
    void retranslate(const AppLocalizations& texts) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutValue();

    SupportContact contact_;
    SupportContactsActions actions_;
    QLabel* value_;
    QPushButton* copy_;
    QPushButton* open_;
};

class SupportContactsPanel : public ScreenView {
    Q_OBJECT
public:
    explicit SupportContactsPanel(SupportContactsActions actions, QWidget* parent = nullptr);

    // Rebuilds the panel when anything differs from what it shows.
    void setContent(bool loading, std::optional<SupportInfo> info, bool telegramLinkPreparing);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild(const AppLocalizations& texts);

    SupportContactsActions actions_;
    bool loading_ = false;
    std::optional<SupportInfo> info_;
    bool telegramLinkPreparing_ = false;
    QVBoxLayout* layout_;
    bool built_ = false;
};

}  // namespace zelvo
