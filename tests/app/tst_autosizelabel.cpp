// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"
#include "ErrorCapture.h"
#include "frmMain.h"

#include <QImage>
#include <QLabel>
#include <QTest>

// The window's labels sized and drawn exactly as a plain QLabel with the same
// caption, font and colours is, however often their captions come back.
class tst_AutoSizeLabel : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsAQLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("a read-out") << "LabelUp"
                                    << QStringList{"Vert: 253", "Vert: 7", "X: -214", "Vert: 253", "Far: 0",
                                                   "Z: -574", "Vert: 7"};
        QTest::newRow("the key's number") << "LabelKey" << QStringList{"37", "65535", "9", "37"};
    }
    void drawsAsAQLabel()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, captions);
        const ErrorCapture errors;
        TfrmGL window({}); // no port
        auto *label = window.findChild<AutoSizeLabel *>(name);
        QVERIFY(label);
        for (const QString &caption : captions) {
            label->setText(caption);
            QLabel plain(caption);
            plain.setFont(label->font());
            plain.setPalette(label->palette());
            plain.setAutoFillBackground(true);
            plain.adjustSize();
            QCOMPARE(label->size(), plain.size());
            // Twice: laid out when first drawn, then drawn as laid out.
            for (int time = 0; time < 2; ++time)
                QCOMPARE(label->grab().toImage(), plain.grab().toImage());
        }
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(tst_AutoSizeLabel)
#include "tst_autosizelabel.moc"
