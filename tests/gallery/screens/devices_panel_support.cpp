/*
 * Builds a devices panel on a private set of stores over a fake backend, and supplies a demo
 * device state whose seat date never moves. The stores come first, the given state goes into the
 * account store, and the panel is then built over the account and payments stores. Last, the
 * stores become a Qt child of the panel, so one deletion ends both.
 */
#include "tests/gallery/screens/devices_panel_support.h"

#include <QDateTime>
#include <QObject>

#include "app/account/devices/devices_panel.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/billing/payments/payments_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/demo_devices.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// The stores the panel reads; a child of the panel, so it goes after the panel's state.
struct GalleryDevicesStores : QObject {
    explicit GalleryDevicesStores(GalleryEnvironment& environment) {
        SecureStorage storage(secure, AppContext::current().preferences);
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        xray = std::make_unique<XrayConnectionService>(*api);
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*api, *xray, AppContext::current().preferences, environment.scheduler()->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*api, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
    }
    // Users go before what they were built on: payments before its gateway, account before xray,
    // and the api client last. This matches the reverse of the declaration order, so keep the two
    // in step when adding a store.
    ~GalleryDevicesStores() override {
        payments.reset();
        gateway.reset();
        account.reset();
        xray.reset();
        api.reset();
    }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
};

}  // namespace

usermanager::DeviceLimitState galleryDemoDevices() {
    usermanager::DeviceLimitState state = testing::initialDemoDeviceState();
    // Index 0 requires the demo state to hold a seat already. Noon is in local time, well away
    // from midnight on either side of the date.
    state.mutable_extra_seats(0)->set_expires_at_unix(QDateTime(QDate(2026, 12, 29), QTime(12, 0)).toSecsSinceEpoch());
    return state;
}

QWidget* galleryDevicesPanel(GalleryEnvironment& environment, std::optional<usermanager::DeviceLimitState> state,
                             QWidget* parent) {
    auto* stores = new GalleryDevicesStores(environment);
    stores->account->setDeviceLimitState(std::move(state));
    DevicesPanelDependencies deps{*stores->account, *stores->payments, environment.scheduler(), {}, {}, {}};
    auto* panel = new DevicesPanel(std::make_unique<DevicesPanelState>(std::move(deps)), parent);
    // Until this line nothing owns the raw pointer, and the panel has to exist before it can take
    // it.
    stores->setParent(panel);
    return panel;
}

}  // namespace zelvo
