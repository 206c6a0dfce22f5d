// A stand-in for the application-logic module in the host's and the engine's tests: it draws
// one plain view, answers "test/echo" and, when asked by its arguments, reports what it
// received, closes the window once it is ready, or takes a screenshot first.

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <engine/methodchannel.h>
#include <engine/modulecontext.h>
#include <plugins/windowframe/windowframetable.h>

namespace {

struct ModuleState
{
    QStringList arguments;
    const QvWindowFrameTable *frame = nullptr;
    QWidget *root = nullptr;
};

ModuleState &state()
{
    static ModuleState moduleState;
    return moduleState;
}

QString argumentValue(const QString &name)
{
    for (const QString &argument : state().arguments) {
        if (argument.startsWith(name + QLatin1Char('=')))
            return argument.mid(name.size() + 1);
    }
    return {};
}

void writeReport()
{
    const QString path = qEnvironmentVariable("QV_TEST_MODULE_REPORT");
    if (path.isEmpty())
        return;
    QJsonObject report;
    QJsonArray arguments;
    for (const QString &argument : state().arguments)
        arguments.append(argument);
    report.insert(QStringLiteral("arguments"), arguments);
    report.insert(QStringLiteral("windowFrame"), state().frame != nullptr);
    if (state().frame && state().frame->mainWindow()) {
        int width = 0;
        int height = 0;
        state().frame->windowSize(state().frame->mainWindow(), &width, &height);
        report.insert(QStringLiteral("width"), width);
        report.insert(QStringLiteral("height"), height);
        report.insert(QStringLiteral("dpi"),
                      int(state().frame->windowDpi(state().frame->mainWindow())));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}

void closeWindow()
{
    if (state().root)
        state().root->window()->close();
}

void screenshotThenClose()
{
    QWidget *window = state().root ? state().root->window() : nullptr;
    if (!window || !window->windowHandle() || !window->windowHandle()->isExposed()) {
        QTimer::singleShot(20, &screenshotThenClose);
        return;
    }
    window->repaint();
    QGuiApplication::sync();
    const QPixmap shot = window->screen()->grabWindow(0);
    shot.save(argumentValue(QStringLiteral("--screenshot")), "PNG");
    closeWindow();
}

void windowReady(void *)
{
    writeReport();
    if (!argumentValue(QStringLiteral("--screenshot")).isEmpty())
        QTimer::singleShot(0, &screenshotThenClose);
    else if (state().arguments.contains(QStringLiteral("--close-when-ready")))
        QTimer::singleShot(0, &closeWindow);
}

} // namespace

extern "C" Q_DECL_EXPORT void qv_module_main(const qv::engine::ModuleContext *context)
{
    state().arguments = context->arguments;
    state().frame = context->windowFrame;
    state().root = context->rootView;

    auto *label = new QLabel(QStringLiteral("quorvel test module"));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(
        QStringLiteral("background: #5610D4; color: #03F59D; font-size: 40px; font-weight: bold;"));
    label->setFocusPolicy(Qt::StrongFocus);
    context->rootView->layout()->addWidget(label);
    context->rootView->setProperty("qvModuleArguments", context->arguments);
    context->rootView->setProperty("qvModuleAssetFolder", context->assetFolder);

    qv::engine::MethodChannel echo(context->messenger, QStringLiteral("test/echo"));
    echo.setMethodCallHandler(
        [](const qv::engine::MethodCall &call, const qv::engine::MethodResponder &responder) {
            responder.success(call.arguments);
        });

    if (state().frame)
        state().frame->whenReady(&windowReady, nullptr);
    else
        windowReady(nullptr);
}

extern "C" Q_DECL_EXPORT void qv_test_other_entry(const qv::engine::ModuleContext *context)
{
    context->rootView->setProperty("qvEntry", QStringLiteral("other"));
}
