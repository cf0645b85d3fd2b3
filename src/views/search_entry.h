#pragma once
// The search box. It draws its hint text itself from a laid-out copy: the toolkit's own hint is
// shaped anew on every paint, and a focused, empty box is painted twice a second for its caret.

#include <QLineEdit>
#include <QStaticText>

namespace tavrel {

class SearchEntry final : public QLineEdit {
    Q_OBJECT
  public:
    explicit SearchEntry(QWidget* parent = nullptr) : QLineEdit(parent) {}
    // The grey text shown while the box is empty.
    void set_hint(const QString& hint);
    const QString& hint() const { return hint_; }

  signals:
    // Down: on to the board; Escape: empty the box. Enter is QLineEdit's returnPressed.
    void down_pressed();
    void escape_pressed();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    QString hint_;
    bool composing_ = false;
    // The hint as last laid out, for this font and width.
    QStaticText shown_;
    int shown_width_ = -1;
    int hint_height_ = 0;
};

}  // namespace tavrel
