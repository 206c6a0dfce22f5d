#pragma once

#include <QWidget>

class QStackedWidget;
class QPushButton;
class QVBoxLayout;

/// Layout pieces of the pushed form pages: a scrolling page under the bar, and the row of
/// two buttons that an activity indicator replaces while busy.
namespace FormPage {

/// Adds a scroll area below the bar of screen and returns the column inside it.
QVBoxLayout *scrollingColumn(QWidget *screen, QVBoxLayout *screenLayout);
/// The two buttons side by side (page 0) and the indicator (page 1).
QStackedWidget *buttonRow(QPushButton *first, QPushButton *second, QWidget *parent);
/// A button of the cancelling look (grey, white text).
QPushButton *cancelButton(const QString &text, const QString &name, QWidget *parent);

} // namespace FormPage
