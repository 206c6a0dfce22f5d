// The floor of the start-up bench: the least a Qt window with one label takes to appear.

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("quorvel"));
    label.show();
    return app.exec();
}
