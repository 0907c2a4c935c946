#include "app/shell/frame/home_screen_factory.h"

#include "app/account/store/account_store.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/home_sheets.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_shell.h"
#include "engine/core/app_context.h"

namespace zelvo {

QWidget* buildHomeScreen(std::shared_ptr<Scheduler> scheduler) {
    auto state = HomePageState::create(AppContext::current(),
                                       placeholderHomeSheets(std::make_shared<HomeSheetPlaceholders>()));
    auto* page = new HomePage(std::move(state), AccountStore::instance().trafficPlan(), std::move(scheduler));
    return new HomeShell(page);
}

}  // namespace zelvo
