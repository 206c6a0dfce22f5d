#pragma once

#include "apptestsupport.h"

#include <QPushButton>
#include <QWidget>
#include <dialogs/dialogframe.h>
#include <dialogs/dialogsession.h>
#include <memory>
#include <optional>

/// The answer of a dialog started by a test, filled in when the dialog's task completes.
template<typename T>
struct DialogOutcome
{
    bool done = false;
    std::optional<T> value;
};

template<typename T>
QCoro::Task<> collectOutcome(QCoro::Task<T> task, std::shared_ptr<DialogOutcome<T>> outcome)
{
    T value = co_await std::move(task);
    outcome->value.emplace(std::move(value));
    outcome->done = true;
}

inline QCoro::Task<> collectOutcome(QCoro::Task<> task,
                                    std::shared_ptr<DialogOutcome<bool>> outcome)
{
    co_await std::move(task);
    outcome->value = true;
    outcome->done = true;
}

/// A shown window standing for the calling screen, with the fonts and the English texts.
class DialogTestWindow
{
public:
    explicit DialogTestWindow(const QString &language = QStringLiteral("en"));
    ~DialogTestWindow();

    QWidget *window() const { return m_window.get(); }
    /// A button of the screen under the dialogs.
    QPushButton *screenButton() const { return m_button; }
    int screenClicks() const { return m_clicks; }

    /// The topmost shared dialog open now, after pending events have run.
    static DialogFrame *openDialog();
    static QPushButton *button(DialogFrame *frame, const char *objectName);

private:
    std::unique_ptr<QWidget> m_window;
    QPushButton *m_button;
    int m_clicks = 0;
};
