// The sign-in page's encrypted-backup buttons ("Export encrypted backup" of the create panel, "Import
// encrypted file" of the sign-in panel) over the backup actions of recovery_backup_flows.h.
//
// Each page state gets one RecoveryBackupFlows of its own (a child of the state, so it dies with it),
// whose `busy` is the page's `busy` and whose messages go through the page. The export reads the
// phrase before the password dialog opens and, once saved, shows the file under the phrase and ticks
// "I saved the backup key"; the import fills the twelve word fields. The password dialogs sit on
// `host`'s window (the sign-in gate's), which also gives the messages their language.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/account/backup/recovery_backup_transfer.h"
#include "app/account/sign_in/sign_in_page_state.h"

namespace zelvo {

SignInBackupActions signInBackupActions(QPointer<QWidget> host, RecoveryBackupTransfer transfer);

}  // namespace zelvo
