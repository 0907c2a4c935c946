// The usage-analytics facade. No analytics back end exists on this build: initialising it only
// records that it was done, once.
#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include "engine/core/singleton.h"

namespace zelvo {

class AnalyticsService : public Singleton<AnalyticsService> {
public:
    static std::unique_ptr<AnalyticsService> createDefault(AppContext& context);

    // Initialises once; later calls return at once. Never throws.
    QCoro::Task<> ensureInitialized();
    bool isInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

}  // namespace zelvo
