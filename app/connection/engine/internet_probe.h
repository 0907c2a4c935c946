// Whether the internet answers: one request to a public service within a time budget.
#pragma once

#include <chrono>

#include <QCoro/QCoroTask>

namespace zelvo {

class InternetProbe {
public:
    virtual ~InternetProbe() = default;
    // Completes when the service answered in time; fails otherwise (the error says why).
    virtual QCoro::Task<> probe(std::chrono::milliseconds budget) = 0;
};

}  // namespace zelvo
