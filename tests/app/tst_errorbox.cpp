// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"
#include "ErrorCapture.h"

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

class tst_ErrorBox : public QObject
{
    Q_OBJECT

    ErrorCapture m_shown;

private slots:
    void init() { m_shown.clear(); }

    void displayText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Cyrillic ending") << QStringLiteral("Порт занят другой программой")
                                         << QStringLiteral("Порт занят другой программой.");
        QTest::newRow("Latin letter")
            << QStringLiteral("Access violation") << QStringLiteral("Access violation.");
        QTest::newRow("digit") << QStringLiteral("code 5") << QStringLiteral("code 5.");
        QTest::newRow("slash sorts after the stop") << QStringLiteral("a/") << QStringLiteral("a/.");
        QTest::newRow("exclamation mark") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
        QTest::newRow("closing parenthesis") << QStringLiteral("(COM1)") << QStringLiteral("(COM1)");
        QTest::newRow("comma sorts before") << QStringLiteral("a,") << QStringLiteral("a,");
        QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("empty") << QString() << QString();
    }
    void displayText()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(ErrorBox::displayText(message), expected);
    }

    void guardedShowsTheExceptionAndSkipsTheRest()
    {
        bool restRan = false;
        guarded([&] {
            throw std::runtime_error("Попытка открыть несуществующий COM-порт");
            restRan = true;
        });
        QVERIFY(!restRan);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.captions().at(0), QCoreApplication::applicationName());
        QCOMPARE(m_shown.captions().at(0), QStringLiteral("tst_errorbox"));
        QCOMPARE(m_shown.texts().at(0), QStringLiteral("Попытка открыть несуществующий COM-порт."));
    }

    void guardedRunsAQuietHandlerWithoutABox()
    {
        int runs = 0;
        guarded([&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(m_shown.isEmpty());
    }

    void guardedCatchesWhatIsNoStandardException()
    {
        guarded([] { throw 42; });
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(!m_shown.texts().at(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ErrorBox)
#include "tst_errorbox.moc"
