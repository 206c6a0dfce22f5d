#pragma once

#include <QWidget>

namespace qv::engine {

class EngineInstance;

/// The engine's view: the root into which the module puts its widgets.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(EngineInstance *engine);

    EngineInstance *engine() const { return m_engine; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    EngineInstance *m_engine;
};

} // namespace qv::engine
