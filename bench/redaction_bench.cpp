// The debug report's redaction over long texts of the shapes that made it slow: each case runs
// redactText and then containsSensitiveData over the same text, at two sizes a factor four apart, and
// the table at the end gives the ratio of the two times (linear work gives about 4, quadratic about 16).
// Each size runs five times and the fastest counts, so that a busy machine disturbs the ratio less.
// Target: a ratio under 6 for every case and 4 MiB of any of them in under 2 s.
//
//   redaction_bench                   1 MiB and 4 MiB
//   redaction_bench --small_kib=64    64 KiB and 256 KiB
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/account/recovery/recovery_phrase.h"
#include "app/support/debug_report_redactor.h"

namespace {

using zelvo::DebugReportRedactor;

// `piece` repeated to exactly `size` bytes, after `head` and before `tail`.
std::string repeated(std::string_view head, std::string_view piece, std::string_view tail, std::size_t size) {
    std::string text(head);
    while (text.size() + tail.size() < size) text += piece;
    text.resize(size - tail.size());
    text += tail;
    return text;
}

struct Case {
    const char* name;
    std::string (*make)(std::size_t size);
};

const Case kCases[] = {
    // A key of the Telegram-id pass, then blanks and no value.
    {"tg_id_blanks", [](std::size_t size) { return repeated("log: tg_id", " ", ";", size); }},
    {"bearer_repeated", [](std::size_t size) { return repeated("", "Bearer ", "", size); }},
    {"one_dot_repeated", [](std::size_t size) { return repeated("", "1.", "", size); }},
    {"mixed_log_lines",
     [](std::size_t size) {
         return repeated("", "2026-12-18 13:00:01 sign-in alice.smith@example.com from 203.0.113.7 token=ab12cd34ef56 ok\n",
                         "", size);
     }},
    // The phrase as the program copies it, pasted again and again.
    {"numbered_recovery_phrase",
     [](std::size_t size) {
         const std::string numbered = zelvo::formatRecoveryPhraseNumbered(
             "abandon ability able about above absent absorb abstract absurd abuse access accident");
         return repeated("", numbered + "\n", "", size);
     }},
};

void redactAndCheck(benchmark::State& state, const Case* shape) {
    const std::string text = shape->make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string redacted = DebugReportRedactor::redactText(text);
        benchmark::DoNotOptimize(redacted);
        bool sensitive = DebugReportRedactor::containsSensitiveData(text);
        benchmark::DoNotOptimize(sensitive);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Prints as the console does and keeps each case's time per size for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const std::string args = run.run_name.args;
            // Reported in milliseconds. The work is on one thread: its CPU time is the figure that a
            // busy machine disturbs least.
            // The fastest of the repetitions: what other work on the machine added least to.
            const Seconds seconds{run.GetAdjustedRealTime() / 1e3, run.GetAdjustedCPUTime() / 1e3};
            const auto [kept, first] = times_[name].try_emplace(std::stoll(args), seconds);
            if (!first && seconds.cpu < kept->second.cpu) kept->second = seconds;
        }
    }

    void printRatios() const {
        std::printf("\n%-34s %10s %10s %10s %10s %7s\n", "case", "small cpu", "large cpu", "small wall", "large wall",
                    "ratio");
        for (const auto& [name, bySize] : times_) {
            if (bySize.size() != 2) continue;
            const Seconds small = bySize.begin()->second;
            const Seconds large = bySize.rbegin()->second;
            std::printf("%-34s %10.3f %10.3f %10.3f %10.3f %7.2f\n", name.c_str(), small.cpu, large.cpu, small.wall,
                        large.wall, small.cpu > 0 ? large.cpu / small.cpu : 0.0);
        }
        std::printf("(seconds per redactText + containsSensitiveData, the fastest of 5 runs; ratio of the CPU times)\n");
    }

private:
    struct Seconds {
        double wall = 0;
        double cpu = 0;
    };
    std::map<std::string, std::map<long long, Seconds>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    long long smallKib = 1024;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--small_kib=", 12) == 0)
            smallKib = std::atoll(argv[i] + 12);
        else
            args.push_back(argv[i]);
    }
    const std::int64_t small = smallKib * 1024;
    for (const auto& shape : kCases)
        benchmark::RegisterBenchmark((std::string("redact/") + shape.name).c_str(), redactAndCheck, &shape)
            ->Arg(small)
            ->Arg(small * 4)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2)
            ->Repetitions(5);

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
