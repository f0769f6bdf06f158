// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"

#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

QFont panelFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

QFont redVerdana()
{
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// Dressed as the panel dresses its labels: its own background, and a font and
// a text colour of its own.
void dress(QLabel &label, const QFont &font, const QColor &text)
{
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, QColor(212, 208, 200));
    palette.setColor(QPalette::WindowText, text);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
}

} // namespace

// The read-out label sized and drawn exactly as a plain QLabel with the same
// caption, font and colours is, however often its captions come back.
class tst_AutoSizeLabel : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsAQLabel_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("read-outs") << panelFont() << QColor(Qt::black)
                                   << QStringList{"X: -214", "Vert: 253", "Vert: 7", "Far: 0", "Vert: 253",
                                                  "Z: -574", "X: -214"};
        QTest::newRow("the key's number") << redVerdana() << QColor(255, 0, 0)
                                          << QStringList{"37", "65535", "9", "37"};
    }
    void drawsAsAQLabel()
    {
        QFETCH(QFont, font);
        QFETCH(QColor, colour);
        QFETCH(QStringList, captions);
        AutoSizeLabel label(QStringLiteral("- 00"));
        dress(label, font, colour);
        label.adjustSize();
        for (const QString &caption : captions) {
            label.setText(caption);
            QLabel plain(caption);
            dress(plain, font, colour);
            plain.adjustSize();
            QCOMPARE(label.size(), plain.size());
            // Twice: laid out when first drawn, then drawn as laid out.
            for (int time = 0; time < 2; ++time)
                QCOMPARE(label.grab().toImage(), plain.grab().toImage());
        }
    }
};

QTEST_MAIN(tst_AutoSizeLabel)
#include "tst_autosizelabel.moc"
