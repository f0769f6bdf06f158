// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"
#include "ErrorCapture.h"
#include "FormLayout.h"
#include "GLView.h"
#include "LedShape.h"
#include "LinkPort.h"
#include "frmMain.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

class tst_frmMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfrmGL> m_window;
    ErrorCapture m_errors;

    TfrmGL *showWindow()
    {
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return m_window.get();
    }

    // Waits for the frame that one more repaint request brings; any frame still
    // owed from before arrives first, so afterwards the view is idle.
    bool settleFrames(QSignalSpy &frames)
    {
        frames.clear();
        m_window->RepaintRequest();
        return frames.wait(5000);
    }

private slots:
    void init()
    {
        m_errors.clear();
        // No port: tests never open the machine's serial devices.
        m_window = std::make_unique<TfrmGL>(QString());
    }
    void cleanup() { m_window.reset(); }

    void windowSettings()
    {
        QCOMPARE(frmGL, m_window.get());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Позиционирование от датчика координат "));
        QCOMPARE(m_window->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(showWindow());
        QCOMPARE(m_window->frameGeometry().size(), QSize(691, 520));
        QVERIFY(m_errors.isEmpty());
    }

    // The stored order of the window's components, the port among them.
    void storedOrder()
    {
        QStringList names;
        for (const FormLayout::Control &row : FormLayout::Controls)
            names.append(QLatin1String(row.name));
        QCOMPARE(names, QStringList({"GroupBox",    "LabelKey",        "ScrollBarX",      "ScrollBarY",
                                     "ScrollBarZ",  "LabelX",          "LabelY",          "LabelZ",
                                     "CheckBoxRTS", "CheckBoxDTR",     "ShapeDSR",        "ShapeCTS",
                                     "ShapeRLSD",   "ScrollBarUpDown", "ScrollBarLefRig", "ScrollBarFar",
                                     "LabelUp",     "LabelLeft",       "LabelFar",        "ScrollBarAlfa",
                                     "CheckBoxKey", "ScrollBarCentrX", "ScrollBarCentrZ", "ScrollBarCentrY",
                                     "ScrollBarF",  "GroupBox1",       "SpeedButton2",    "SpeedButton1"}));
        QCOMPARE(serialPortOf(m_window->link())->objectName(), "BComPort");
        QCOMPARE(m_window->link().portName(), QString());
    }

    // Each control's stored row, as the tables of the window give it, and the
    // control as it stands in the window: in its parent, at its place, of its
    // size (a label of its text's, never cut), shown or not, with its caption.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shownWithParent");

        auto row = [](const char *name, const char *parent, QRect geometry, const QString &caption = {},
                      bool shown = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry
                                << caption << shown;
        };
        const QString blank = QStringLiteral("- 00");
        row("GroupBox", "frmGL", {0, 0, 241, 225}, {}, false);
        row("LabelKey", "GroupBox", {192, 40, 22, 18}, QStringLiteral("00"));
        row("LabelX", "GroupBox", {133, 31, 18, 13}, blank);
        row("LabelY", "GroupBox", {134, 71, 18, 13}, blank);
        row("LabelZ", "GroupBox", {135, 118, 18, 13}, blank);
        row("ShapeDSR", "GroupBox", {168, 24, 16, 14});
        row("ShapeCTS", "GroupBox", {168, 8, 16, 14});
        row("ShapeRLSD", "GroupBox", {168, 40, 16, 14});
        row("LabelUp", "GroupBox", {134, 159, 18, 13}, blank);
        row("LabelLeft", "GroupBox", {134, 177, 18, 13}, blank);
        row("LabelFar", "GroupBox", {134, 198, 18, 13}, blank);
        row("ScrollBarX", "GroupBox", {7, 27, 121, 17});
        row("ScrollBarY", "GroupBox", {8, 72, 121, 17});
        row("ScrollBarZ", "GroupBox", {8, 115, 121, 17});
        row("CheckBoxRTS", "GroupBox", {192, 8, 49, 17}, QStringLiteral("RTS"));
        row("CheckBoxDTR", "GroupBox", {192, 24, 49, 17}, QStringLiteral("DTR"));
        row("ScrollBarUpDown", "GroupBox", {8, 156, 121, 17});
        row("ScrollBarLefRig", "GroupBox", {8, 176, 121, 17});
        row("ScrollBarFar", "GroupBox", {8, 196, 121, 17});
        row("ScrollBarAlfa", "GroupBox", {184, 72, 17, 89});
        row("CheckBoxKey", "GroupBox", {160, 192, 41, 17}, QStringLiteral("Key"));
        row("ScrollBarCentrX", "GroupBox", {8, 8, 113, 17});
        row("ScrollBarCentrZ", "GroupBox", {8, 96, 105, 17});
        row("ScrollBarCentrY", "GroupBox", {8, 53, 113, 17});
        row("ScrollBarF", "GroupBox", {208, 72, 17, 89});
        row("GroupBox1", "frmGL", {592, 8, 81, 49});
        row("SpeedButton2", "GroupBox1", {10, 16, 23, 22});
        row("SpeedButton1", "GroupBox1", {42, 16, 23, 22}, QStringLiteral("O"));
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, shownWithParent);

        const FormLayout::Control *row = FormLayout::find(qPrintable(name));
        QVERIFY(row);
        QCOMPARE(QLatin1String(row->parent), parent);
        QCOMPARE(row->geometry, geometry);
        QCOMPARE(QString::fromUtf8(row->caption), caption);
        QCOMPARE(!(row->flags & FormLayout::Hidden), shownWithParent);

        auto *widget = m_window->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->pos(), geometry.topLeft());
        if (row->kind == FormLayout::Kind::Label) {
            // Sized to the text, never cut.
            QVERIFY(widget->width() >= widget->sizeHint().width());
        } else {
            QCOMPARE(widget->size(), geometry.size());
        }
        QCOMPARE(widget->isVisibleTo(widget->parentWidget()), shownWithParent);
        if (auto *lbl = qobject_cast<QLabel *>(widget))
            QCOMPARE(lbl->text(), caption);
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), caption);
    }

    // Screen readers and UI automation find every control where it is drawn.
    void controlsOnTheAccessibilityTree_data() { controls_data(); }
    void controlsOnTheAccessibilityTree()
    {
        QFETCH(QString, name);
        QVERIFY(showWindow());
        m_window->control<QToolButton>("SpeedButton2")->click();
        auto *widget = m_window->findChild<QWidget *>(name);
        QVERIFY(widget);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible && accessible->isValid());
        // Check boxes give the box and its caption only.
        const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QVERIFY(!accessible->rect().isEmpty());
        QVERIFY2(onScreen.contains(accessible->rect()), qPrintable(name));
        if (!qobject_cast<QCheckBox *>(widget))
            QCOMPARE(accessible->rect(), onScreen);
        QAccessibleInterface *top = accessible;
        while (top->parent() && top->parent()->object() != qApp)
            top = top->parent();
        QCOMPARE(top->object(), m_window.get());
    }

    void scrollBars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        auto row = [](const char *name, Qt::Orientation orientation, int minimum, int maximum, int position) {
            QTest::newRow(name) << QString::fromLatin1(name) << orientation << minimum << maximum << position;
        };
        for (const char *name :
             {"ScrollBarX", "ScrollBarY", "ScrollBarZ", "ScrollBarUpDown", "ScrollBarLefRig", "ScrollBarFar"})
            row(name, Qt::Horizontal, 0, 255, 127);
        row("ScrollBarAlfa", Qt::Vertical, 0, 127, 127);
        row("ScrollBarCentrX", Qt::Horizontal, -100, 100, 60);
        row("ScrollBarCentrZ", Qt::Horizontal, -100, 100, -28);
        row("ScrollBarCentrY", Qt::Horizontal, -100, 100, 0);
        row("ScrollBarF", Qt::Vertical, 2, 100, 10);
    }
    void scrollBars()
    {
        QFETCH(QString, name);
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, position);
        const FormLayout::Control *row = FormLayout::find(qPrintable(name));
        QVERIFY(row);
        QCOMPARE(row->flags & FormLayout::Vertical ? Qt::Vertical : Qt::Horizontal, orientation);
        QCOMPARE(row->range.minimum, minimum);
        QCOMPARE(row->range.maximum, maximum);
        QCOMPARE(row->range.position, position);

        auto *bar = m_window->findChild<QScrollBar *>(name);
        QVERIFY(bar);
        QCOMPARE(bar->orientation(), orientation);
        QCOMPARE(bar->minimum(), minimum);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), position);

        // A click on the track moves by one, like a click on an arrow.
        QVERIFY(showWindow());
        m_window->control<QToolButton>("SpeedButton2")->click();
        const int before = bar->value();
        const QPoint farEnd = orientation == Qt::Horizontal ? QPoint(bar->width() - 20, bar->height() / 2)
                                                            : QPoint(bar->width() / 2, bar->height() - 20);
        QTest::mouseClick(bar, Qt::LeftButton, {}, farEnd);
        QCOMPARE(bar->value(), std::min(before + 1, maximum));
    }

    void arrowKeysMoveTowardsTheirEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("step");
        QTest::newRow("horizontal, Right") << QStringLiteral("ScrollBarCentrX") << int(Qt::Key_Right) << 1;
        QTest::newRow("horizontal, Left") << QStringLiteral("ScrollBarCentrX") << int(Qt::Key_Left) << -1;
        QTest::newRow("vertical, Down") << QStringLiteral("ScrollBarF") << int(Qt::Key_Down) << 1;
        QTest::newRow("vertical, Up") << QStringLiteral("ScrollBarF") << int(Qt::Key_Up) << -1;
    }
    void arrowKeysMoveTowardsTheirEnd()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, step);
        auto *bar = m_window->findChild<QScrollBar *>(name);
        QVERIFY(bar);
        const int before = bar->value();
        QTest::keyClick(bar, Qt::Key(key));
        QCOMPARE(bar->value(), before + step);
    }

    void storedStatesAndFonts()
    {
        QVERIFY(!m_window->control<QCheckBox>("CheckBoxRTS")->isChecked());
        QVERIFY(m_window->control<QCheckBox>("CheckBoxDTR")->isChecked());
        QVERIFY(!m_window->control<QCheckBox>("CheckBoxKey")->isChecked());
        QVERIFY(m_window->control<QToolButton>("SpeedButton2")->isCheckable());
        QVERIFY(!m_window->control<QToolButton>("SpeedButton2")->isChecked());
        QCOMPARE(m_window->control<QGroupBox>("GroupBox")->palette().color(QPalette::Window),
                 QColor(128, 128, 128));
        QCOMPARE(m_window->control<QGroupBox>("GroupBox1")->palette().color(QPalette::Window),
                 QColor(Qt::black));
        QCOMPARE(m_window->control<QLabel>("LabelKey")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        QVERIFY(m_window->control<QLabel>("LabelKey")->font().bold());
        QCOMPARE(m_window->control<QLabel>("LabelKey")->font().pixelSize(), 16);
        QCOMPARE(m_window->control<QToolButton>("SpeedButton1")->font(),
                 m_window->control<QLabel>("LabelKey")->font());
        QCOMPARE(m_window->font().pixelSize(), 11);
    }

    void startUpTurnsTheIndicatorsOff()
    {
        const QColor off = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), off);
        QCOMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), off);
        QCOMPARE(m_window->control<LedShape>("ShapeRLSD")->brushColor(), off);
        QVERIFY(m_window->keyPreview());
    }

    void viewStateDefaults()
    {
        const ViewState &v = m_window->viewState();
        QCOMPARE(v.AngleZ, 0.0f);
        QCOMPARE(v.AngleX, -150.0f);
        QCOMPARE(v.AngleY, 0.0f);
        QCOMPARE(v.VertShift, 0.0f);
        QCOMPARE(v.SideShift, 0.0f);
        QCOMPARE(v.ViewAngle, 40.0f);
    }

    void tabVisitsOnlyTheFiveTabStopsInOrder()
    {
        QVERIFY(showWindow());
        m_window->control<QToolButton>("SpeedButton2")->click();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->control<QCheckBox>("CheckBoxKey")->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_window->control<QCheckBox>("CheckBoxKey"));

        const QList<QWidget *> expected = {m_window->control<QScrollBar>("ScrollBarCentrX"),
                                           m_window->control<QScrollBar>("ScrollBarCentrZ"),
                                           m_window->control<QScrollBar>("ScrollBarCentrY"),
                                           m_window->control<QScrollBar>("ScrollBarF"),
                                           m_window->control<QCheckBox>("CheckBoxKey")};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void transparency_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("opacity");
        QTest::newRow("top, most transparent") << 0 << 120;
        QTest::newRow("middle") << 64 << 184;
        QTest::newRow("bottom") << 127 << 247;
    }
    void transparency()
    {
        QFETCH(int, position);
        QFETCH(int, opacity);
        // The stored 127 is loaded before the handler is attached: the window starts opaque.
        QCOMPARE(m_window->alphaBlendValue(), 255);
        QCOMPARE(m_window->windowOpacity(), 1.0);

        m_window->control<QScrollBar>("ScrollBarAlfa")->setValue(position == 0 ? 1 : 0);
        m_window->control<QScrollBar>("ScrollBarAlfa")->setValue(position);
        QCOMPARE(m_window->alphaBlendValue(), opacity);
        QCOMPARE(qRound(m_window->windowOpacity() * 255), opacity);
    }

    void transparencyUnchangedDoesNothing()
    {
        m_window->control<QScrollBar>("ScrollBarAlfa")->setValue(0);
        QCOMPARE(m_window->alphaBlendValue(), 120);
        // Set from elsewhere; the handler must not re-apply its unchanged byte over it.
        m_window->setWindowOpacity(0.5);
        const qreal foreign = m_window->windowOpacity();
        m_window->ScrollBarAlfaChange();
        QCOMPARE(m_window->windowOpacity(), foreign);
    }

    void panelToggle()
    {
        QVERIFY(showWindow());
        QVERIFY(!m_window->control<QGroupBox>("GroupBox")->isVisible());
        QTest::mouseClick(m_window->control<QToolButton>("SpeedButton2"), Qt::LeftButton);
        QVERIFY(m_window->control<QToolButton>("SpeedButton2")->isChecked());
        QVERIFY(m_window->control<QGroupBox>("GroupBox")->isVisible());
        QTest::mouseClick(m_window->control<QToolButton>("SpeedButton2"), Qt::LeftButton);
        QVERIFY(!m_window->control<QToolButton>("SpeedButton2")->isChecked());
        QVERIFY(!m_window->control<QGroupBox>("GroupBox")->isVisible());
    }

    // The panel follows the button's state whatever changes it: a click, or an
    // assistive tool's action.
    void panelFollowsTheButton_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("accessible toggle") << QAccessibleActionInterface::toggleAction();
        QTest::newRow("accessible press") << QAccessibleActionInterface::pressAction();
    }
    void panelFollowsTheButton()
    {
        QFETCH(QString, action);
        QVERIFY(showWindow());
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(m_window->control<QToolButton>("SpeedButton2"));
        QVERIFY(button && button->actionInterface());
        QVERIFY(
            button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        for (const bool shown : {true, false}) {
            button->actionInterface()->doAction(action);
            QTRY_COMPARE(m_window->control<QToolButton>("SpeedButton2")->isChecked(), shown);
            QCOMPARE(m_window->control<QGroupBox>("GroupBox")->isVisible(), shown);
        }
        QVERIFY(m_errors.isEmpty());
    }

    // Both group boxes lie above the view and paint their own background: the
    // screen shows each as it draws itself, never the view beneath.
    void groupBoxesLieAboveTheView()
    {
        QVERIFY(showWindow());
        m_window->control<QToolButton>("SpeedButton2")->click();
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        QVERIFY(settleFrames(frames));
        for (QGroupBox *box :
             {m_window->control<QGroupBox>("GroupBox"), m_window->control<QGroupBox>("GroupBox1")}) {
            const auto shownAsDrawn = [box] {
                const QPoint at = box->mapToGlobal(QPoint(0, 0));
                const QImage shown = box->screen()
                                         ->grabWindow(0, at.x(), at.y(), box->width(), box->height())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                return shown == box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            };
            QTRY_VERIFY2(shownAsDrawn(), qPrintable(box->objectName()));
        }
    }

    void trimReset()
    {
        QVERIFY(showWindow());
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        QVERIFY(settleFrames(frames));
        const ViewState before = m_window->viewState();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(m_window->control<QToolButton>("SpeedButton1"), Qt::LeftButton);
            QCOMPARE(m_window->control<QScrollBar>("ScrollBarCentrZ")->value(), -11);
            QCOMPARE(m_window->control<QScrollBar>("ScrollBarCentrX")->value(), 36);
        }
        QCOMPARE(m_window->viewState().AngleX, before.AngleX);
        QCOMPARE(m_window->viewState().AngleY, before.AngleY);
        // Nothing asked for a frame: the next one is the one requested here.
        QVERIFY(settleFrames(frames));
        QCOMPARE(frames.count(), 1);
    }

    void repaintRequestsCoalesce()
    {
        QVERIFY(showWindow());
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        QVERIFY(settleFrames(frames));
        frames.clear();
        for (int i = 0; i < 100; ++i)
            m_window->RepaintRequest();
        QVERIFY(frames.wait(5000));
        // One more request: had the hundred given more than one frame, they would
        // all be counted by the time this one is drawn.
        m_window->RepaintRequest();
        QVERIFY(frames.wait(5000));
        QCOMPARE(frames.count(), 2);
    }

    void resizeRepaintsAndKeepsTheViewState()
    {
        QVERIFY(showWindow());
        QSignalSpy frames(m_window->glView(), &GLView::frameSwapped);
        QVERIFY(settleFrames(frames));
        frames.clear();
        m_window->resize(800, 300);
        QVERIFY(frames.wait(5000));
        QCOMPARE(m_window->glView()->size(), m_window->size());
        QCOMPARE(m_window->glView()->mapToGlobal(QPoint(0, 0)), m_window->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(m_window->viewState().AngleX, -150.0f);
        QCOMPARE(m_window->viewState().ViewAngle, 40.0f);
    }

    // What the link reports reaches the operator: the indicators, an error box
    // once the event loop runs, a line on standard error.
    void theLinksReportsReachTheOperator()
    {
        SensorLink &link = m_window->link();
        m_window->SetLedCTS(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lost the port .*\\(Ошибка чтения из порта\\)"));
        emit link.linkLost(PortError(PortError::Kind::Read));
        const QColor off = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), off);
        // Later: the link's handler does not wait for the operator.
        QVERIFY(m_errors.isEmpty());
        QTRY_COMPARE(m_errors.texts(), QStringList{"Ошибка чтения из порта."});

        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("recording to capture.bin stopped: No space left on device$"));
        emit link.recordingFailed(
            QStringLiteral("capture.bin"), QStringLiteral("No space left on device"),
            QStringLiteral("Ошибка записи в файл capture.bin: запись данных порта остановлена"));
        QTRY_COMPARE(m_errors.size(), 2);
        QCOMPARE(m_errors.texts().last(),
                 "Ошибка записи в файл capture.bin: запись данных порта остановлена.");

        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("is there again but does not open: another program holds it"));
        emit link.stillUnavailable(PortError(PortError::Kind::Busy));

        for (const bool on : {true, false}) {
            emit link.dsrChanged(on);
            QCOMPARE(m_window->control<LedShape>("ShapeDSR")->brushColor(), on ? QColor(0, 128, 0) : off);
            emit link.rlsdChanged(on);
            QCOMPARE(m_window->control<LedShape>("ShapeRLSD")->brushColor(), on ? QColor(0, 0, 255) : off);
            emit link.ctsChanged(on);
            QCOMPARE(m_window->control<LedShape>("ShapeCTS")->brushColor(), on ? QColor(255, 0, 0) : off);
        }
        QCOMPARE(m_errors.size(), 2);
    }

    void destroyReleasesTheView()
    {
        QVERIFY(showWindow());
        QPointer<GLView> view = m_window->glView();
        QVERIFY(view);
        m_window.reset();
        QVERIFY(view.isNull());
        QCOMPARE(frmGL, nullptr);
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
