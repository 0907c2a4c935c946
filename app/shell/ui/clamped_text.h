// Text wrapped to at most a number of lines, the last one cut with an ellipsis: for server texts in
// rows and cards, whose length nobody controls.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace zelvo {

// Text wrapped to at most `maxLines` lines, the last one cut with an ellipsis when more would be needed.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    explicit ClampedText(int maxLines, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // Horizontal placement of the lines: leading (the default) or centred.
    void setCentred(bool centred);
    // Reads the text in this direction whatever the layout's ("42 ms" stays left to right).
    void setTextDirection(Qt::LayoutDirection direction);
    // The lines drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int maxLines_;
    QString text_;
    bool centred_ = false;
    std::optional<Qt::LayoutDirection> textDirection_;
};

}  // namespace zelvo
