#include "frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TfrmGL window(QStringLiteral("COM1"));
    window.show();
    return application.exec();
}
