// What an idle, connected home screen costs: the process's CPU time over a stretch of wall time with
// the window shown and with it hidden, next to an empty window of the same size.
//
//   home_screen_idle_bench [--seconds N]     (default 10; QT_QPA_PLATFORM picks the display)
//
// Prints one line per case: CPU milliseconds (user + system) and their share of one core.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/shell/frame/window_policy.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/qt_scheduler.h"

namespace zelvo {
namespace {

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for `seconds` of wall time and gives the CPU time it took.
double cpuOver(int seconds) {
    const double before = cpuMilliseconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMilliseconds() - before;
}

QWidget* framed(QWidget* view) {
    auto* frame = new QWidget;
    applyAppTheme(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) layout->addWidget(view);
    AppLocalizations::provide(frame, AppLanguage::en);
    frame->resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
    return frame;
}

QWidget* connectedHome(std::shared_ptr<Scheduler> scheduler) {
    auto* page = new HomePageView(std::move(scheduler));
    HomeViewInputs inputs;
    ServerEntry entry;
    entry.id = 1;
    entry.name = "Frankfurt";
    entry.code = "DE";
    entry.latencyMs = 42;
    inputs.servers = {entry};
    inputs.selected = entry;
    inputs.connected = true;
    inputs.connectedSeconds = 3600;
    inputs.trafficPlan.planMode = "ZELVO_5G";
    inputs.trafficPlan.trafficBalanceBytes = 20LL * 1073741824;
    page->setInputs(inputs);
    return framed(new HomeShell(page));
}

void measure(const char* name, QWidget* window, int seconds) {
    window->show();
    cpuOver(1);  // the first frames and the stars' delays
    const double shown = cpuOver(seconds);
    window->hide();
    cpuOver(1);
    const double hidden = cpuOver(seconds);
    const double wall = seconds * 1000.0;
    std::printf("%-22s shown: %8.1f ms CPU (%5.2f %% of a core)   hidden: %8.1f ms CPU (%5.2f %% of a core)\n", name,
                shown, 100 * shown / wall, hidden, 100 * hidden / wall);
    std::fflush(stdout);
}

}  // namespace
}  // namespace zelvo

int main(int argc, char** argv) {
    int seconds = 10;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
    QApplication app(argc, argv);
    auto scheduler = std::make_shared<zelvo::QtScheduler>();
    std::printf("idle CPU over %d s, window %gx%g, platform %s\n", seconds, zelvo::kMainWindowSize.width,
                zelvo::kMainWindowSize.height, qPrintable(QGuiApplication::platformName()));
    std::unique_ptr<QWidget> empty(zelvo::framed(nullptr));
    zelvo::measure("empty window", empty.get(), seconds);
    empty.reset();
    std::unique_ptr<QWidget> home(zelvo::connectedHome(scheduler));
    zelvo::measure("connected home screen", home.get(), seconds);
    return 0;
}
