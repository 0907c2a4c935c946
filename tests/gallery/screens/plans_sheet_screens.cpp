// The plans sheet over a page: the plan list with the bonus offer, plans still loading, the bonus
// already claimed (no offer), and an account without Telegram linked (the claim button links first).
#include <QVBoxLayout>

#include "app/billing/plans/ui/plans_sheet.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

SubscriptionPlan galleryPlan(const char* id, std::int64_t price, int days, std::int64_t gb, const char* description) {
    SubscriptionPlan plan;
    plan.id = id;
    plan.price = price;
    plan.durationDays = days;
    plan.planMode = "ZELVO_5G";
    plan.billable = true;
    plan.includedTrafficGb = gb;
    plan.description = description;
    return plan;
}

const GalleryRegistration kPlansSheet{
    {"plans-sheet",
     {"list", "loading", "bonus-claimed", "not-linked"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         PlansSheetValues values;
         values.telegramLinked = state != "not-linked";
         values.rewardClaimed = state == "bonus-claimed";
         values.loading = state == "loading";
         if (state != "loading")
             values.plans = {galleryPlan("sub-5g-month", 299, 30, 0, ""), galleryPlan("sub-5g-quarter", 799, 90, 50, ""),
                             galleryPlan("sub-5g-year", 2490, 365, 200, "")};
         auto source = std::make_shared<Observable<PlansSheetValues>>(std::move(values));
         // The home screen stands behind the sheet.
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->addStretch();
         QWidget* frame = environment.inFrame(page);
         spawn(showPlansSheet(page, source, PlansSheetActions{}), "gallery.plansSheet");
         // The values live as long as the picture.
         QObject::connect(frame, &QObject::destroyed, [source] {});
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
