// The other-VPN dialog of the home screen over an empty page, with a two-line conflict report.
#include <QWidget>

#include "app/connection/home/home_texts.h"
#include "app/connection/home/vpn_conflict_dialog.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/spawn.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

const GalleryRegistration kVpnConflict{
    {"vpn-conflict",
     {"report"},
     [](const std::string&, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         const AppLocalizations& texts = lookupAppLocalizations(environment.language());
         const QString details = home_texts::conflictReport(
             texts, {"DNS 10.64.0.1 via utun4", "0.0.0.0/1 via utun4 overlaps Zelvo server route 203.0.113.7/32"});
         spawn(showVpnConflictDialog(page, details), "gallery.vpnConflict");
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
