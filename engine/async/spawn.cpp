/*
 * Awaits a task and reports its failure with the context only after the catch block has ended.
 */
#include "engine/async/spawn.h"

namespace zelvo::detail {

QCoro::Task<> runSpawned(QCoro::Task<> task, std::string context) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) reportUncaughtError(error, context);
}

}  // namespace zelvo::detail
