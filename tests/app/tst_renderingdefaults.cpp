#include "RenderingDefaults.h"

#include <QTest>

// What the tool chooses for itself before QApplication exists, and that the
// user's own settings win.
class tst_RenderingDefaults : public QObject
{
    Q_OBJECT

    static void set(const char *name, const QString &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }

    static QString get(const char *name)
    {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
    }

private slots:
    void updateRequestsAreNotHeldBack_data()
    {
        QTest::addColumn<QString>("before"); // null: not set
        QTest::addColumn<QString>("after");
        QTest::newRow("not set") << QString() << QStringLiteral("0");
        QTest::newRow("set by the user") << QStringLiteral("5") << QStringLiteral("5");
        QTest::newRow("set to nothing") << QStringLiteral("") << QStringLiteral("");
    }
    void updateRequestsAreNotHeldBack()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        set("QT_QPA_UPDATE_IDLE_TIME", before);
        ChooseRenderingDefaults();
        QCOMPARE(get("QT_QPA_UPDATE_IDLE_TIME"), after);
        QCOMPARE(get("QT_QPA_UPDATE_IDLE_TIME").isNull(), after.isNull());
    }
};

QTEST_APPLESS_MAIN(tst_RenderingDefaults)
#include "tst_renderingdefaults.moc"
