// Fakes at the platform edge for the VPN bridge and conflict tests: canned command outputs, a fixed
// host-name table and a scripted internet probe.
#pragma once

#include <QFile>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "testing/system_fakes/host_resolvers.h"
#include "app/connection/engine/internet_probe.h"
#include "engine/core/errors.h"
#include "engine/platform/process_runner.h"

namespace zelvo::testing {

inline std::string readTestData(const std::string& relative) {
    QFile file(QString(ZELVO_TESTS_DIR "/app/connection/data/") + QString::fromStdString(relative));
    if (!file.open(QIODevice::ReadOnly)) throw StateError("missing test data " + relative);
    return file.readAll().toStdString();
}

inline ProcessResult ranWith(std::string output, int exitCode = 0) {
    ProcessResult r;
    r.started = true;
    r.exitCode = exitCode;
    r.standardOutput = std::move(output);
    return r;
}

// Answers each program (by path) with a canned result; a program without one cannot be started.
class CannedProcessRunner : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds timeout;
    };

    QCoro::Task<ProcessResult> run(std::string program, std::vector<std::string> arguments,
                                   std::chrono::milliseconds timeout) override {
        calls.push_back({program, arguments, timeout});
        ProcessResult result;
        if (auto it = results.find(program); it != results.end()) result = it->second;
        co_return result;
    }

    std::map<std::string, ProcessResult> results;
    std::vector<Call> calls;
};

// Passes unless told to fail; records the budgets it was given.
class ScriptedInternetProbe : public InternetProbe {
public:
    QCoro::Task<> probe(std::chrono::milliseconds budget) override {
        budgets.push_back(budget);
        if (!failures.empty()) {
            const std::string failure = failures.front();
            failures.pop_front();
            if (!failure.empty()) throw StateError(failure);
        }
        co_return;
    }

    std::deque<std::string> failures;  // "" passes
    std::vector<std::chrono::milliseconds> budgets;
};

}  // namespace zelvo::testing
