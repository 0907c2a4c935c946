#include "app/shell/frame/home_screen_factory.h"

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/home_sheets.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/core/app_context.h"

namespace zelvo {

QWidget* buildHomeScreen(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<HomeTrayConnection> tray) {
    HomeSheets sheets = placeholderHomeSheets(std::make_shared<HomeSheetPlaceholders>());
    // The home screen's own security controller, made with its state and living as long as it.
    sheets.syncAccountSecurity =
        homeAccountSecuritySync(AccountStore::instance(), ApiClient::instance(), AppContext::current().clock);
    auto state = HomePageState::create(AppContext::current(), std::move(sheets));
    auto* page = new HomePage(std::move(state), AccountStore::instance().trafficPlan(), std::move(scheduler));
    if (tray) {
        // The handle lives as long as the page: the connection at its destruction lets go of the state.
        QObject::connect(page, &QObject::destroyed, [attachment = tray->attach(page->state())] {});
    }
    return new HomeShell(page);
}

}  // namespace zelvo
