#pragma once

#include <QPlainTextEdit>

/// A text field that wraps its text and grows with it from minLines to maxLines visible
/// lines, scrolling within them beyond that.
///
/// In single-entry mode the Enter keys do not insert a line break but emit submitted(); in
/// note mode Enter inserts a line break as in any editor.
class GrowingTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    enum class EnterKey
    {
        Submits,
        InsertsLineBreak
    };

    GrowingTextField(EnterKey enterKey, int minLines, int maxLines, QWidget *parent = nullptr);

    /// The number of lines the text takes at the present width (at least 1).
    int wrappedLineCount() const;
    /// The lines shown: the wrapped line count within the field's bounds.
    int visibleLineCount() const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    EnterKey m_enterKey;
    int m_minLines;
    int m_maxLines;
};
