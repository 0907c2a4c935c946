// Runs programs with QProcess: no shell, output captured, killed at the time-out.
#pragma once

#include "engine/platform/process_runner.h"

namespace zelvo {

class QtProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(std::string program, std::vector<std::string> arguments,
                                   std::chrono::milliseconds timeout) override;
};

}  // namespace zelvo
