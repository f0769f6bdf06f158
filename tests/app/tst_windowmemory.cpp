// SPDX-License-Identifier: GPL-3.0-or-later
#include "GLView.h"
#include "LargeBlocks.h"
#include "frmMain.h"

#include <QSignalSpy>
#include <QTest>

// The window's memory choice, in a process of its own since it is made once.
class tst_WindowMemory : public QObject
{
    Q_OBJECT

private slots:
    // Start-up is spared mapping and faulting in each of its many large
    // blocks; from the first frame on, Mesa's replaced buffers must not leave
    // holes in the heap.
    void largeBlocksKeptMappedFromTheFirstFrame()
    {
        TfrmGL window{QString()};
        QSignalSpy firstFrame(window.glView(), &GLView::firstFrameSwapped);
        QVERIFY(!LargeBlocksKeptMapped());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(firstFrame.count() > 0 || firstFrame.wait(10000));
        QVERIFY(LargeBlocksKeptMapped());
    }
};

QTEST_MAIN(tst_WindowMemory)
#include "tst_windowmemory.moc"
