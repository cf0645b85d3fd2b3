#pragma once
// The widget tree of the main window, private to the window's own files: plain pointers, filled
// by MainWindow::build and the tab rebuild. The window owns every widget; these only name them.

#include <vector>

#include "views/main_window.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QWidget;

namespace tavrel {

struct MainWindow::Widgets {
    // Header: title, favourites bar, search row and toolbar.
    QLabel* title_label = nullptr;
    QFrame* favorites_bar = nullptr;
    QLineEdit* search_entry = nullptr;
    BarButton* clear_search_btn = nullptr;
    BarButton* theme_btn = nullptr;
    BarButton* rename_cat_btn = nullptr;
    BarButton* pin_btn = nullptr;
    QMenu* pin_menu = nullptr;
    BarButton* add_cat_btn = nullptr;
    BarButton* remove_cat_btn = nullptr;
    BarButton* more_btn = nullptr;
    QMenu* more_menu = nullptr;

    // Controls row of the current category.
    QComboBox* mode_dropdown = nullptr;
    QComboBox* sort_dropdown = nullptr;
    QComboBox* size_dropdown = nullptr;
    BarButton* pin_credentials_btn = nullptr;
    QLabel* storage_mode_label = nullptr;

    // The category tabs: one page, board view and model per category, in tab order.
    QTabWidget* tabs = nullptr;
    std::vector<QWidget*> frames;
    std::vector<BoardView*> boards;
    std::vector<BoardModel*> board_models;

    // Bottom: backup buttons and the status line.
    BarButton* backup_manager_btn = nullptr;
    BarButton* backup_btn = nullptr;
    BarButton* restore_btn = nullptr;
    QLabel* status_label = nullptr;

    // Rows and labels that only the layout and the theme need.
    QFrame* top = nullptr;
    QFrame* search_row = nullptr;
    QFrame* top_row = nullptr;
    QFrame* controls_row = nullptr;
    QLabel* mode_icon_label = nullptr;
    QLabel* mode_label = nullptr;
    QLabel* sort_icon_label = nullptr;
    QLabel* sort_label = nullptr;
    QLabel* size_icon_label = nullptr;
    QLabel* size_label = nullptr;
    QLabel* storage_icon_label = nullptr;
    QFrame* bottom = nullptr;
    QFrame* bottom_row_1 = nullptr;
    QFrame* bottom_row_2 = nullptr;
};

}  // namespace tavrel
