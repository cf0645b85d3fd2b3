#pragma once
// The main window and the bar buttons of its toolbar and bottom row.

#include <QPushButton>
#include <QWidget>

#include "app/theme.h"

namespace tavrel {

class TavrelApp;

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(TavrelApp* app);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    TavrelApp* app_;
};

// A flat push button with a fixed background and text colour, and the palette's colours while
// it is pressed or under the pointer.
class BarButton final : public QPushButton {
    Q_OBJECT
  public:
    BarButton(const QString& text, int width_chars, QWidget* parent);
    void set_colors(const QColor& bg, const QColor& fg, const QColor& active_bg,
                    const QColor& active_fg);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    int width_chars_;
    // Until set_colors: the theme button's own and the dark theme's active colours.
    QColor bg_ = fixed_colors(FixedColor::ThemeButton).background,
           fg_ = fixed_colors(FixedColor::ThemeButton).text, active_bg_ = palette_for(true).btn_bg,
           active_fg_ = palette_for(true).btn_fg;
};

}  // namespace tavrel
