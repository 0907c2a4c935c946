#include "app/connection/routes/host_resolver.h"

#include <QCoreApplication>
#include <QHostInfo>

#include "engine/async/shared_future.h"
#include "engine/core/errors.h"

namespace zelvo {

QCoro::Task<std::vector<std::uint32_t>> SystemHostResolver::lookupIpv4(std::string name) {
    Completer<std::vector<std::uint32_t>> answer;
    // The application object as context: the answer arrives on the main thread and only touches the
    // completer, so a caller that stopped waiting leaves nothing dangling.
    QHostInfo::lookupHost(QString::fromStdString(name), QCoreApplication::instance(), [answer](const QHostInfo& info) mutable {
        if (info.error() != QHostInfo::NoError) {
            answer.setError(std::make_exception_ptr(Error(info.errorString().toStdString())));
            return;
        }
        std::vector<std::uint32_t> addresses;
        for (const auto& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) addresses.push_back(address.toIPv4Address());
        }
        answer.setValue(std::move(addresses));
    });
    co_return co_await answer.future();
}

}  // namespace zelvo
