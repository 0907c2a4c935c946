/*
 * Finds a readable reason for a failed start-up and shows it in the system's language. While a
 * StartUpFailureWatch lives, its log sink keeps the reason from App's own refusal line, and
 * reasonFor prefers that to the exception it is given. The watch must therefore exist before App
 * is loaded and still be alive when the reason is asked for. tellTheUser blocks until its box is
 * closed or times out.
 */
#include "macos/Runner/app/start_up_notice.h"

#include <mutex>

#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

// The line App's entry writes when it refuses to start.
constexpr const char* kAppTag = "App";
constexpr const char* kAppRefusal = "Start-up failed";
constexpr int kShownForMs = 15000;

// Guards appReason_, which the log sink writes and appRefused and reasonFor read; all watches
// share this one mutex.
std::mutex& reasonMutex() {
    static std::mutex mutex;
    return mutex;
}

// Expects a two-letter code; one without its own text, such as "de", gets English.
QString pick(const QString& language, const char* en, const char* ru, const char* zh, const char* ar) {
    if (language == "ru") return QString::fromUtf8(ru);
    if (language == "zh") return QString::fromUtf8(zh);
    if (language == "ar") return QString::fromUtf8(ar);
    return QString::fromUtf8(en);
}

}  // namespace

StartUpFailureWatch::StartUpFailureWatch() {
    sink_ = Log::addSink([this](const LogRecord& record) {
        // The error must be present because it is dereferenced below. If several lines match, the
        // last one's reason is kept.
        if (record.level != LogLevel::Error || record.tag != kAppTag || !record.error) return;
        if (record.message.find(kAppRefusal) == std::string::npos) return;
        std::lock_guard lock(reasonMutex());
        appReason_ = readableReason(*record.error);
    });
}

// The sink captures this, so it has to go before the object does.
StartUpFailureWatch::~StartUpFailureWatch() { Log::removeSink(sink_); }

bool StartUpFailureWatch::appRefused() const {
    std::lock_guard lock(reasonMutex());
    return appReason_.has_value();
}

std::string StartUpFailureWatch::reasonFor(const std::exception_ptr& error) const {
    {
        std::lock_guard lock(reasonMutex());
        if (appReason_) return *appReason_;
    }
    try {
        // Rethrowing is how the type behind the pointer is reached; error must not be null.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message().empty() ? e.textForm() : e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string readableReason(const std::string& textForm) {
    // rfind with position 0 tests only the start of the text. One prefix at most is removed: "Bad
    // state: no view" gives "no view".
    for (const std::string prefix : {"FormatException: ", "Bad state: ", "Exception: "})
        if (textForm.rfind(prefix, 0) == 0) return textForm.substr(prefix.size());
    // PlatformException(code, message, details): the message.
    const std::string platform = "PlatformException(";
    if (textForm.rfind(platform, 0) == 0 && textForm.back() == ')') {
        // Cutting between the first and last separator keeps commas inside the message:
        // "PlatformException(io, a, b, null)" gives "a, b". With a single separator, last equals
        // first and the text is returned whole.
        const std::size_t first = textForm.find(", ");
        const std::size_t last = textForm.rfind(", ");
        if (first != std::string::npos && last > first) return textForm.substr(first + 2, last - first - 2);
    }
    return textForm;
}

QString startUpFailedText(const QString& language) {
    return pick(language, "Zelvo VPN could not start.", "Не удалось запустить Zelvo VPN.", "Zelvo VPN 无法启动。",
                "تعذّر تشغيل Zelvo VPN.");
}

QString runningProgramDoesNotAnswerText(const QString& language) {
    return pick(language, "Zelvo VPN is already running but does not respond. Quit it and start Zelvo VPN again.",
                "Zelvo VPN уже запущен, но не отвечает. Завершите его и запустите Zelvo VPN снова.",
                "Zelvo VPN 已在运行，但没有响应。请退出后重新启动 Zelvo VPN。",
                "Zelvo VPN قيد التشغيل بالفعل لكنه لا يستجيب. أغلقه ثم شغّل Zelvo VPN من جديد.");
}

// "ru_RU" becomes "ru"; the plain "C" locale stays "C" and so leads to English.
QString systemLanguage() { return QLocale::system().name().left(2); }

void tellTheUser(const QString& text, const QString& details) {
    const QString platform = QGuiApplication::platformName();
    // These platforms show nothing on a screen, so the box would only block until its timer fired.
    if (platform == "offscreen" || platform == "minimal") return;
    QMessageBox box(QMessageBox::Warning, "Zelvo VPN", details.isEmpty() ? text : text + "\n\n" + details,
                    QMessageBox::Ok);
    box.setObjectName("startUpNotice");
    // The reason may hold a path or a server's words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (systemLanguage() == "ar") box.setLayoutDirection(Qt::RightToLeft);
    // Set before exec, which blocks in its own event loop and so works before the application's
    // loop has started. With the box as context, the call is dropped if the box is gone before the
    // 15 seconds are up.
    QTimer::singleShot(kShownForMs, &box, &QMessageBox::accept);
    box.exec();
}

}  // namespace zelvo
