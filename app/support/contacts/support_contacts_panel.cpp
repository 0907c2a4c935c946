/*
 * Draws the support contacts as a column that is thrown away and built anew whenever its content
 * or language changes. setContent() stores the state and asks for a retranslation, and
 * retranslate() leads to rebuild(), which reads only the stored state. Each contact becomes a row
 * that holds its own copy of the contact and the callbacks, and breaks its value into lines again
 * on each resize. Clicks change nothing here: they go out through the callbacks, and what they
 * cause comes back through setContent().
 */
#include "app/support/contacts/support_contacts_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/support/support_icons.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr int kIconSize = 20;
constexpr int kSmallIcon = 16;
constexpr int kButtonHeight = 44;
constexpr int kValueMaxLines = 4;

// The texts stand in the order English, Russian, Chinese, Arabic, here and in the constants below;
// a new text must keep it.
constexpr LocalizedText kLoading{"Loading support contacts", "Загружаем контакты поддержки", "正在加载支持联系方式",
                                 "جار تحميل جهات الدعم"};
constexpr LocalizedText kUnavailable{"Support contacts are temporarily unavailable.",
                                     "Контакты поддержки временно недоступны.", "支持联系方式暂时不可用。",
                                     "جهات الدعم غير متاحة مؤقتا."};
constexpr LocalizedText kOpenChat{"Open in-app chat", "Открыть чат в приложении", "打开应用内聊天",
                                  "فتح دردشة التطبيق"};
constexpr LocalizedText kOpenTelegram{"Open linked Telegram support", "Открыть привязанную Telegram-поддержку",
                                      "打开已绑定的 Telegram 支持", "افتح دعم Telegram المرتبط"};
constexpr LocalizedText kPreparing{"Preparing secure link", "Готовим безопасную ссылку", "正在准备安全链接",
                                   "جار تجهيز الرابط الآمن"};
constexpr LocalizedText kCopy{"Copy", "Скопировать", "复制", "نسخ"};
constexpr LocalizedText kOpen{"Open", "Открыть", "打开", "فتح"};

// Gives #AARRGGBB, which style sheets accept; the default name() would drop the alpha.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// The format is fixed to plain text because QLabel otherwise guesses, and markup in a contact or
// description would be rendered. Without text interaction the label ignores mouse events, so a
// click on it reaches the contact row beneath.
QLabel* plainLabel(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

QLabel* iconLabel(QWidget* parent, SupportIcon icon, const QColor& colour, int size) {
    auto* label = new QLabel(parent);
    label->setPixmap(supportIconPixmap(icon, colour, size));
    label->setFixedSize(size, size);
    return label;
}

// The kind is compared without regard to ASCII case, so "Email" gets the mail icon; an unknown or
// empty kind gets the link icon.
SupportIcon iconForKind(const std::string& kind) {
    const std::string k = toLowerAscii(kind);
    if (k == "email") return SupportIcon::mail;
    if (k == "telegram" || k == "telegram_support_bot") return SupportIcon::messenger;
    return SupportIcon::link;
}

// The disabled colours are needed for the Telegram button, which is disabled while its link is
// being prepared.
QPushButton* primaryButton(QWidget* parent, const char* name) {
    const ColorScheme& scheme = appColorScheme();
    auto* button = new IconLabelButton(parent);
    button->setObjectName(name);
    button->setMinimumHeight(kButtonHeight);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                         " padding: 0 16px; font-weight: bold; }"
                                         " QPushButton:disabled { background: %3; color: %4; }")
                              .arg(css(scheme.primary), css(scheme.onPrimary), css(scheme.surfaceContainerHighest),
                                   css(scheme.onSurfaceVariant)));
    return button;
}

QPushButton* iconButton(QWidget* parent, SupportIcon icon, const char* name) {
    const ColorScheme& scheme = appColorScheme();
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setIcon(supportIcon(icon, scheme.onSurfaceVariant, kIconSize));
    button->setIconSize(QSize(kIconSize, kIconSize));
    // The 18-pixel radius in the style below is half this size and makes the hover background a
    // circle; change both together.
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; }"
                                         " QPushButton:hover { background: %1; }")
                              .arg(css(scheme.surfaceContainerHighest)));
    return button;
}

}  // namespace

// ---- SupportContactRow ---------------------------------------------------------------------------

SupportContactRow::SupportContactRow(SupportContact contact, SupportContactsActions actions, QWidget* parent)
    : ScreenView(parent), contact_(std::move(contact)), actions_(std::move(actions)) {
    const ColorScheme& scheme = appColorScheme();
    setCursor(Qt::PointingHandCursor);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("supportContactRow");
    // The rule is tied to the object name so that the labels and buttons inside do not take the
    // background. Renaming the row therefore needs a new style sheet, as rebuild() sets one.
    setStyleSheet(QStringLiteral("#supportContactRow { background: %1; border-radius: 12px; }")
                      .arg(css(scheme.surfaceContainerHigh)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kSmall, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    row->addWidget(iconLabel(this, iconForKind(contact_.kind), scheme.primary, kIconSize), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* label = plainLabel(this, QString::fromStdString(contact_.label), "label");
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    texts->addWidget(label);
    value_ = plainLabel(this, shownValue(), "value");
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.onSurfaceVariant)));
    // layOutValue() puts the line breaks in itself; wrapping by the label would break those lines
    // a second time.
    value_->setWordWrap(false);
    value_->setMinimumWidth(1);
    // The text's own width is ignored, so a long link cannot widen the row, and the label's width
    // comes from the layout alone. layOutValue() relies on that width.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(value_);
    row->addLayout(texts, 1);

    copy_ = iconButton(this, SupportIcon::copy, "copy");
    open_ = iconButton(this, SupportIcon::open, "open");
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    row->addWidget(open_, 0, Qt::AlignVCenter);
    // A callback that is not set makes the button do nothing; the same holds for the other
    // actions.
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (actions_.copyContact) actions_.copyContact(contact_);
    });
    connect(open_, &QPushButton::clicked, this, [this] {
        if (actions_.openContact) actions_.openContact(contact_);
    });
    // Comes last because retranslate() uses copy_ and open_.
    retranslateNow();
}

// A contact without a value shows its url instead. This is the full text; the label may hold a
// shortened one.
QString SupportContactRow::shownValue() const {
    return QString::fromStdString(contact_.value.empty() ? contact_.url : contact_.value);
}

// Returns the text as drawn, with line breaks and perhaps an ellipsis, so it is not fit for
// copying or opening; the callbacks get contact_ for that.
QString SupportContactRow::displayedValue() const { return value_->text(); }

void SupportContactRow::retranslate(const AppLocalizations& texts) {
    copy_->setToolTip(pick(texts, kCopy));
    copy_->setAccessibleName(copy_->toolTip());
    open_->setToolTip(pick(texts, kOpen));
    open_->setAccessibleName(open_->toolTip());
}

// The whole row acts as an open button. The release must still be inside the row, so dragging off
// it cancels the click. A completed click on one of the two buttons is accepted there and does not
// arrive here.
void SupportContactRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.openContact)
        actions_.openContact(contact_);
    // The callback may have led to rebuild(), which takes this row off the panel. The row still
    // exists here because its deletion is deferred.
    ScreenView::mouseReleaseEvent(event);
}

void SupportContactRow::resizeEvent(QResizeEvent* event) {
    ScreenView::resizeEvent(event);
    layOutValue();
}

// Breaks the value into the label's width by hand, so that a fifth line is not shown and the fourth
// ends in an ellipsis when more follows.
void SupportContactRow::layOutValue() {
    const int width = value_->width();
    // The minimum width is 1, so such a width means that the label has no real place yet; the text
    // stays as it is until a later resize.
    if (width <= 1) return;
    const QString full = shownValue();
    QTextLayout layout(full, value_->font());
    QTextOption option;
    // Breaks between words where possible and inside a word otherwise, since addresses and links
    // often have no spaces.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines taken, the fourth gets all the remaining text, not just its own part,
        // so that elidedText() can tell whether more follows. A value of six lines thus shows
        // three whole lines and a fourth with an ellipsis; one of exactly four usually fits and
        // stays uncut.
        if (lines.size() == kValueMaxLines - 1) {
            const QString rest = full.mid(line.textStart());
            lines << value_->fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // A line's range includes the space at which it was broken, which would shift
        // right-aligned text.
        lines << full.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = lines.join('\n');
    // New text can change the label's height and so resize the row, which calls this method again.
    // The same width gives the same lines, so that second pass ends here.
    if (value_->text() != shown) value_->setText(shown);
}

// ---- SupportContactsPanel ------------------------------------------------------------------------

SupportContactsPanel::SupportContactsPanel(SupportContactsActions actions, QWidget* parent)
    : ScreenView(parent), actions_(std::move(actions)) {
    setObjectName("supportContactsPanel");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing::kMedium);
    retranslateNow();
}

// An unchanged state is skipped, which keeps the present widgets and any focus or press on them.
// Until the first rebuild nothing is skipped, or a first state equal to the initial fields would
// never be drawn.
void SupportContactsPanel::setContent(bool loading, std::optional<SupportInfo> info, bool telegramLinkPreparing) {
    if (built_ && loading == loading_ && info == info_ && telegramLinkPreparing == telegramLinkPreparing_) return;
    loading_ = loading;
    info_ = std::move(info);
    telegramLinkPreparing_ = telegramLinkPreparing;
    retranslateNow();
}

// The labels are not kept as fields, so a language change replaces the whole content too.
void SupportContactsPanel::retranslate(const AppLocalizations& texts) { rebuild(texts); }

// Builds the content on showing if no rebuild has happened by then.
void SupportContactsPanel::showEvent(QShowEvent* event) {
    if (!built_) retranslateNow();
    ScreenView::showEvent(event);
}

// Empties the column, then draws one of two states: a single status line when there is no info, or
// the full list. Info wins over loading, so contacts already held stay visible during a refresh.
void SupportContactsPanel::rebuild(const AppLocalizations& texts) {
    built_ = true;
    while (QLayoutItem* item = layout_->takeAt(0)) {
        // Taken off the panel at once (a click may be running in one of them), deleted later.
        const auto discard = [](QWidget* widget) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        };
        if (QWidget* widget = item->widget()) discard(widget);
        // Widgets in a nested row are children of the panel, not of the row's layout, so deleting
        // the layout would leave them on screen. Only one level is searched, which suffices as
        // long as rebuild() nests no deeper. The layout inside the Telegram button belongs to that
        // button and goes with it.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) discard(child->widget());
                delete child;
            }
        }
        delete item;
    }
    const ColorScheme& scheme = appColorScheme();

    if (!info_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing::kSmall);
        if (loading_) {
            auto* busy = new BusyIndicator(kSmallIcon, this, scheme.primary);
            busy->setObjectName("support_loading");
            row->addWidget(busy, 0, Qt::AlignVCenter);
        }
        QLabel* text = plainLabel(this, pick(texts, loading_ ? kLoading : kUnavailable), "support_status");
        text->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.onSurfaceVariant)));
        row->addWidget(text, 1);
        layout_->addLayout(row);
        return;
    }

    const SupportInfo& info = *info_;
    // Text of blanks alone is left out, here and for the hours and tips below, so no empty line
    // takes up spacing. Other text is shown untrimmed.
    if (!trim(info.description).empty())
        layout_->addWidget(plainLabel(this, QString::fromStdString(info.description), "support_description"));
    if (!trim(info.workingHours).empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing::kSmall);
        // Aligned to the top so that the clock stays beside the first line when the hours wrap.
        row->addWidget(iconLabel(this, SupportIcon::clock, scheme.onSurfaceVariant, kSmallIcon), 0, Qt::AlignTop);
        QLabel* hours = plainLabel(this, QString::fromStdString(info.workingHours), "support_hours");
        hours->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.onSurfaceVariant)));
        row->addWidget(hours, 1);
        layout_->addLayout(row);
    }
    for (const auto& tip : info.quickActions) {
        if (trim(tip).empty()) continue;
        QLabel* line = plainLabel(this, QStringLiteral("• ") + QString::fromStdString(tip), "support_tip");
        line->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.onSurfaceVariant)));
        layout_->addWidget(line);
    }

    QPushButton* chat = primaryButton(this, "support_open_chat");
    chat->setText(pick(texts, kOpenChat));
    chat->setIcon(supportIcon(SupportIcon::chat, scheme.onPrimary, kIconSize));
    connect(chat, &QPushButton::clicked, this, [this] {
        if (actions_.openChat) actions_.openChat();
    });
    layout_->addWidget(chat);

    if (info.offersTelegramSupport()) {
        QPushButton* telegram = primaryButton(this, "support_open_telegram");
        if (telegramLinkPreparing_) {
            telegram->setText(pick(texts, kPreparing));
            // A disabled button emits no clicked signal, so the link cannot be requested again
            // from here while it is being prepared.
            telegram->setEnabled(false);
            // The button draws only its text, so the indicator is placed over it by a layout of
            // its own. Leading alignment puts it on the right in right-to-left languages.
            auto* inner = new QHBoxLayout(telegram);
            inner->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
            auto* busy = new BusyIndicator(kSmallIcon, telegram, scheme.onSurfaceVariant);
            busy->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(busy, 0, Qt::AlignLeading | Qt::AlignVCenter);
            inner->addStretch(1);
        } else {
            telegram->setText(pick(texts, kOpenTelegram));
            telegram->setIcon(
                supportIcon(SupportIcon::messenger, scheme.onPrimary, kIconSize, layoutDirection() == Qt::RightToLeft));
        }
        connect(telegram, &QPushButton::clicked, this, [this] {
            if (actions_.openTelegramSupport) actions_.openTelegramSupport();
        });
        layout_->addWidget(telegram);
    }

    for (std::size_t i = 0; i < info.contacts.size(); ++i) {
        auto* row = new SupportContactRow(info.contacts[i], actions_, this);
        // The new name replaces the one set in the row's constructor, whose style rule then no
        // longer matches. The background is therefore set again under the new name,
        // "support_contact_0" for the first row.
        row->setObjectName(QStringLiteral("support_contact_%1").arg(i));
        row->setStyleSheet(QStringLiteral("#support_contact_%1 { background: %2; border-radius: 12px; }")
                               .arg(i)
                               .arg(css(scheme.surfaceContainerHigh)));
        layout_->addWidget(row);
    }
}

}  // namespace zelvo
