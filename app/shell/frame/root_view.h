// App's root view: the one widget the program's window hosts. Everything App shows lives under it.
// It shows the product name until App's start-up runs the app frame in it.
#pragma once

#include <QWidget>

namespace zelvo {

class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kProductName = "Zelvo VPN";

    explicit RootView(QWidget* parent = nullptr);

    // Replaces what is shown by `app`, which the root view owns from now on.
    void run(QWidget* app);
    QWidget* app() const { return app_; }

private:
    QWidget* splash_ = nullptr;
    QWidget* app_ = nullptr;
};

}  // namespace zelvo
