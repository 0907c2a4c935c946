// Runs a program without a shell and captures its output.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

struct ProcessResult {
    int exitCode = -1;
    bool started = false;   // false when the program could not be started
    bool timedOut = false;  // true when it was killed at the time-out
    std::string standardOutput;
    std::string standardError;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // `program` is an absolute path or a name looked up on the search path; arguments are passed as
    // they are, never through a shell.
    virtual QCoro::Task<ProcessResult> run(std::string program, std::vector<std::string> arguments,
                                           std::chrono::milliseconds timeout) = 0;
};

}  // namespace zelvo
