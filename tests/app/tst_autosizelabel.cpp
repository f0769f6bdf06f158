// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"
#include "EventCount.h"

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

    // A caption shown before, of the size the label has, changes nothing but
    // the label: its parent is asked for no layout (QLabel asks for one at every
    // change, and the panel's group box builds its style's whole picture of
    // itself for each request).
    void aKnownCaptionAsksTheParentForNoLayout()
    {
        QWidget parent;
        AutoSizeLabel label(QStringLiteral("- 00"), &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QStringList captions{"Vert: 10", "Vert: 47", "Vert: 83", "Vert: 10"};
        for (const QString &caption : captions)
            label.setText(caption);
        QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);

        EventCount requests(&parent, QEvent::LayoutRequest);
        const QSize size = label.size();
        for (int time = 0; time < 2; ++time) {
            for (const QString &caption : captions) {
                label.setText(caption);
                QCOMPARE(label.size(), size);
            }
        }
        QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
        QCOMPARE(requests.count(), 0);

        // A caption of another size still resizes the label and tells the parent.
        label.setText(QStringLiteral("Vert: 253"));
        QVERIFY(label.width() > size.width());
        QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
        QVERIFY(requests.count() > 0);
    }
};

QTEST_MAIN(tst_AutoSizeLabel)
#include "tst_autosizelabel.moc"
