#include "app/shell/services/analytics_service.h"

namespace zelvo {

std::unique_ptr<AnalyticsService> AnalyticsService::createDefault(AppContext&) {
    return std::make_unique<AnalyticsService>();
}

QCoro::Task<> AnalyticsService::ensureInitialized() {
    initialized_ = true;
    co_return;
}

}  // namespace zelvo
