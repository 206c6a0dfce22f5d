#include "dialogtestfixture.h"

#include <QVBoxLayout>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>

DialogTestWindow::DialogTestWindow(const QString &language)
{
    ensureAppTestApplication();
    AppFonts::registerAll();
    runAppTask(
        Localisation::instance().initialise(std::make_unique<MemoryLanguageStore>(language)));
    AppFonts::applyLanguage(language);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("Screen button"), m_window.get());
    layout->addWidget(m_button);
    QObject::connect(m_button, &QPushButton::clicked, m_window.get(), [this] { ++m_clicks; });
    m_window->show();
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window.get());
    settleEvents();
}

DialogTestWindow::~DialogTestWindow()
{
    m_window.reset();
    settleEvents();
}

DialogFrame *DialogTestWindow::openDialog()
{
    settleEvents();
    const QList<DialogFrame *> open = DialogSession::openDialogs();
    return open.isEmpty() ? nullptr : open.last();
}

QPushButton *DialogTestWindow::button(DialogFrame *frame, const char *objectName)
{
    return frame ? frame->findChild<QPushButton *>(QLatin1String(objectName)) : nullptr;
}
