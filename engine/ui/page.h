// A screen on a Navigator's stack that can end itself with a result for whoever pushed it.
#pragma once

#include <any>
#include <utility>

#include <QWidget>

#include "engine/ui/pending_result.h"

namespace zelvo {

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    // Gives `result` to the coroutine awaiting Navigator::pushForResult and asks the navigator to
    // remove the page. Only the first finish counts.
    template <class T>
    void finish(T result) {
        finishWith(std::any(std::move(result)));
    }
    void finishWith(std::any result);
    // Ends the wait of the pusher with no result (the page was popped or is going away).
    void abandonResult();
    // Closes the page from its own back or close button: the navigator holding it pops it when it is
    // the top page; a page that no navigator holds only ends the pusher's wait.
    void leaveNavigator();

    // The pusher's end of the result; copies share it.
    PendingResult<std::any> pendingResult() const { return result_; }

signals:
    void finished(zelvo::Page* page);

private:
    PendingResult<std::any> result_;
};

}  // namespace zelvo
