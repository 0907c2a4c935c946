/*
 * Builds the two callbacks through which a sign-in page starts a backup export or import. Each
 * callback starts a coroutine that finds or makes the page's flows object, hands it a closure for
 * the success case and waits for the end. The page is updated through calls from the flows:
 * messages, the busy state, and the saved path or the imported phrase. The values the two flows
 * return are dropped here.
 */
#include "app/account/backup/sign_in_backup_actions.h"

#include <string>
#include <utility>

#include "app/account/backup/recovery_backup_flows.h"

namespace zelvo {
namespace {

// The page's flows: made on the first action, then kept as long as the page's state.
RecoveryBackupFlows* flowsOf(SignInPageState& page, const RecoveryBackupTransfer& transfer) {
    // A later call gets the flows made first, so its own `transfer` is not used.
    if (auto* flows = page.findChild<RecoveryBackupFlows*>(QString(), Qt::FindDirectChildrenOnly)) return flows;
    QPointer<SignInPageState> state(&page);
    auto* flows = new RecoveryBackupFlows({transfer,
                                           [state](const QString& text, bool error) {
                                               if (state) state->showMessage(text, error);
                                           }},
                                          &page);
    QObject::connect(flows, &RecoveryBackupFlows::busyChanged, &page, [state](bool busy) {
        if (state) state->setBusy(busy);
    });
    return flows;
}

QCoro::Task<> exportFromPage(QPointer<QWidget> host, RecoveryBackupTransfer transfer, QPointer<SignInPageState> page) {
    if (!host || !page) co_return;
    RecoveryBackupFlows* flows = flowsOf(*page, transfer);
    std::string phrase = page->readRecoveryPhrase().toStdString();
    auto exporting = flows->exportRecoveryBackup(host, std::move(phrase), [page](const RecoveryBackupSaved& saved) {
        if (!page) return;
        page->setSavedBackupPath(QString::fromStdString(saved.path));
        // Set only from this callback, so a cancelled or failed export leaves the confirmation as
        // it was.
        page->setSavedPhraseConfirmed(true);
    });
    co_await std::move(exporting);
}

QCoro::Task<> importIntoPage(QPointer<QWidget> host, RecoveryBackupTransfer transfer, QPointer<SignInPageState> page) {
    if (!host || !page) co_return;
    RecoveryBackupFlows* flows = flowsOf(*page, transfer);
    auto importing = flows->importRecoveryBackup(host, [page](const std::string& phrase) {
        if (page) page->fillRecoveryWords(QString::fromStdString(phrase));
    });
    co_await std::move(importing);
}

}  // namespace

SignInBackupActions signInBackupActions(QPointer<QWidget> host, RecoveryBackupTransfer transfer) {
    SignInBackupActions actions;
    // The captures are copied into the coroutine's own parameters, so a running action does not
    // depend on this closure still existing.
    actions.exportBackup = [host, transfer](SignInPageState& page) {
        return exportFromPage(host, transfer, QPointer<SignInPageState>(&page));
    };
    actions.importBackup = [host, transfer](SignInPageState& page) {
        return importIntoPage(host, transfer, QPointer<SignInPageState>(&page));
    };
    return actions;
}

}  // namespace zelvo
