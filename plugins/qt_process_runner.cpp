#include "plugins/qt_process_runner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <QCoro/QCoroSignal>

#include "engine/async/next_emission.h"

namespace zelvo {
namespace {

// Whether `program` names an executable regular file, a name without a slash being looked up on the
// search path as QProcess looks it up.
bool isRunnable(const QString& program) {
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return false;
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

}  // namespace

QCoro::Task<ProcessResult> QtProcessRunner::run(std::string program, std::vector<std::string> arguments,
                                                std::chrono::milliseconds timeout) {
    ProcessResult result;
    // A start that fails in the child (no such file, not executable) keeps one pipe descriptor open
    // for good inside QProcess, so what cannot be run is not started at all. Every check before a
    // connect runs programs that some systems lack, and it must not use up the process's descriptors.
    const QString name = QString::fromStdString(program);
    if (!isRunnable(name)) co_return result;
    QProcess process;
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    process.setProgram(name);
    process.setArguments(args);
    // QProcess reports a failed start through a state change back to NotRunning; awaiting the
    // state change (rather than "started") returns at once for a program that does not exist.
    // stateChanged is a private signal, hence nextEmission rather than qCoro.
    process.start(QIODevice::ReadWrite);
    while (process.state() == QProcess::Starting) co_await nextEmission(&process, &QProcess::stateChanged);
    result.started = process.state() == QProcess::Running;
    if (!result.started) co_return result;
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning) {
        const auto finished = co_await qCoro(&process, &QProcess::finished, timeout);
        if (!finished && process.state() != QProcess::NotRunning) {
            result.timedOut = true;
            process.kill();
            if (process.state() != QProcess::NotRunning)
                co_await qCoro(&process, &QProcess::finished, std::chrono::seconds(2));
        }
    }
    result.standardOutput = process.readAllStandardOutput().toStdString();
    result.standardError = process.readAllStandardError().toStdString();
    result.exitCode = (!result.timedOut && process.exitStatus() == QProcess::NormalExit) ? process.exitCode() : -1;
    co_return result;
}

}  // namespace zelvo
