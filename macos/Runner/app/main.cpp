// The Zelvo VPN program: starts the application, lets AppDelegate build the window that runs App,
// and runs until told to quit (closing the window does not end it). A second launch only asks the
// running program to show its window; when that program does not answer, the launch says so and ends.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include "engine/core/logger.h"
#include "macos/Runner/app/app_delegate.h"
#include "macos/Runner/app/single_instance.h"

namespace {

// Shown for a while, then the launch ends: nothing else tells a user who started it from the desktop.
void sayTheRunningProgramDoesNotAnswer() {
    const QString language = QLocale::system().name().left(2);
    QString text = "Zelvo VPN is already running but does not respond. Quit it and start Zelvo VPN again.";
    if (language == "ru")
        text = QString::fromUtf8("Zelvo VPN уже запущен, но не отвечает. Завершите его и запустите Zelvo VPN снова.");
    else if (language == "zh")
        text = QString::fromUtf8("Zelvo VPN 已在运行，但没有响应。请退出后重新启动 Zelvo VPN。");
    else if (language == "ar")
        text = QString::fromUtf8("Zelvo VPN قيد التشغيل بالفعل لكنه لا يستجيب. أغلقه ثم شغّل Zelvo VPN من جديد.");
    QMessageBox box(QMessageBox::Warning, "Zelvo VPN", text, QMessageBox::Ok);
    if (language == "ar") box.setLayoutDirection(Qt::RightToLeft);
    QTimer::singleShot(15000, &box, &QMessageBox::accept);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zelvo::SingleInstance instance;
    switch (instance.askRunningInstanceToReopen()) {
        case zelvo::SingleInstance::Running::reopened:
            zelvo::Log::info("main", "Zelvo VPN is already running: asked it to show its window");
            return 0;
        case zelvo::SingleInstance::Running::notAnswering:
            zelvo::Log::warning("main", "Zelvo VPN is already running but does not answer: not starting a second one");
            sayTheRunningProgramDoesNotAnswer();
            return 1;
        case zelvo::SingleInstance::Running::none:
            break;
    }
    zelvo::AppDelegate delegate;
    instance.listen([&delegate] { delegate.applicationShouldHandleReopen(true); });
    try {
        delegate.launch();
    } catch (...) {
        zelvo::Log::failure("main", "🚨 Start-up failed:", std::current_exception());
        return 1;
    }
    return app.exec();
}
