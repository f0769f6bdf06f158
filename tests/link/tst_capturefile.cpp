// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "CaptureFile.h"
#include "Files.h"
#include "PtyPeer.h"
#include "SensorLink.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <memory>

// --record's file: a new one only, each write on disk at once, and the first
// failure ends the recording with one message in the tool's language, while the
// link goes on.
class tst_CaptureFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // What is there already is never replaced, whatever it is.
    void refusesWhatExists_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to nowhere") << "dangling link";
        QTest::newRow("a folder") << "folder";
    }
    void refusesWhatExists()
    {
        QFETCH(QString, what);
        const QString path = m_dir.filePath("existing-" + what);
        if (what == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("kept"), 4);
        } else if (what == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(m_dir.filePath("nowhere"), path));
        } else {
            QVERIFY(QDir(m_dir.path()).mkdir("existing-folder"));
        }
        QString error;
        bool exists = false;
        QVERIFY(!CaptureFile::create(path, error, exists));
        QVERIFY(exists);
        QVERIFY(!error.isEmpty());
        if (what == QLatin1String("file"))
            QCOMPARE(fileContents(path), QByteArray("kept"));
        else if (what == QLatin1String("dangling link"))
            QVERIFY(!QFile::exists(m_dir.filePath("nowhere")));
    }

    void aFolderThatIsNotThere()
    {
        QString error;
        bool exists = true;
        QVERIFY(!CaptureFile::create(m_dir.filePath("no-such-folder/capture.bin"), error, exists));
        QVERIFY(!exists);
        QVERIFY(!error.isEmpty());
    }

    // Each write is on disk before the next: a crash loses nothing written.
    void eachWriteIsOnDiskAtOnce()
    {
        const QString path = m_dir.filePath("capture.bin");
        QString error;
        bool exists = true;
        const auto capture = CaptureFile::create(path, error, exists);
        QVERIFY2(capture, qPrintable(error));
        QVERIFY(!exists);
        QVERIFY(capture->write(bytes({255, 4, 10})));
        QCOMPARE(fileContents(path), bytes({255, 4, 10}));
        QVERIFY(capture->write(bytes({0, 254, 255})));
        QCOMPARE(fileContents(path), bytes({255, 4, 10}) + bytes({0, 254, 255}));
        QVERIFY(!capture->failed());
    }

    void theFirstFailureEndsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the disk is full") << "full"
                                          << "Ошибка записи в файл full.bin: запись данных порта остановлена"
                                          << "No space left on device";
        QTest::newRow("the file is removed") << "removed"
                                             << "Файл %1 удалён: запись данных порта остановлена"
                                             << "the file was removed";
    }
    void theFirstFailureEndsIt()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        std::unique_ptr<CaptureFile> capture;
        DiskLog disk;
        const bool full = how == QLatin1String("full");
        const QString path = m_dir.filePath("removed.bin");
        if (full) {
            capture = std::make_unique<CaptureFile>(std::make_unique<SmallDisk>(5, disk), "full.bin");
        } else {
            QString error;
            bool exists = false;
            capture = CaptureFile::create(path, error, exists);
            QVERIFY(capture);
        }
        QVERIFY(capture->write(bytes({255, 1, 2})));
        if (!full)
            QVERIFY(QFile::remove(path));
        QVERIFY(!capture->write(bytes({255, 1, 3})));
        QVERIFY(capture->failed());
        QCOMPARE(capture->failureMessage(), message.arg(path));
        QCOMPARE(capture->failureReason(), reason);
        // Nothing more is tried.
        QVERIFY(!capture->write(QByteArray("x")));
        if (full) {
            QCOMPARE(disk.written, bytes({255, 1, 2}));
            QCOMPARE(disk.writes, 2);
        }
    }

    // The system takes part of a write when the file reaches its limit (a disk
    // with a little room left, here the process's largest file) and refuses the
    // rest: the reason is the system's, and what was kept is a correct prefix.
    void aShortWriteSaysTheSystemsReason()
    {
        const QString path = m_dir.filePath("short.bin");
        QString error;
        bool exists = true;
        const auto capture = CaptureFile::create(path, error, exists);
        QVERIFY2(capture, qPrintable(error));
        bool written = true;
        {
            const FileSizeLimit limit(4);
            QVERIFY(limit.active());
            written = capture->write(bytes({255, 1, 2, 255, 1, 3}));
        }
        QVERIFY(!written);
        QCOMPARE(capture->failureReason(), QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(fileContents(path), bytes({255, 1, 2, 255}));
    }

    // On the link: the bytes go to the capture as they are read; when it fails,
    // the link says so once, recording stops, and the packets go on being applied
    // from the same port.
    void aFailingCaptureLeavesTheLink()
    {
        PtyPeer peer;
        QVERIFY(peer.isValid());
        DiskLog disk;
        SensorLink link(peer.slavePath(),
                        std::make_unique<CaptureFile>(std::make_unique<SmallDisk>(6, disk), "capture.bin"));
        QStringList failures;
        connect(&link, &SensorLink::recordingFailed, this,
                [&failures](const QString &file, const QString &reason, const QString &message) {
                    failures.append(file + " | " + reason + " | " + message);
                });
        std::array<int, 7> last{};
        connect(&link, &SensorLink::readingsApplied, this, [&last](const SensorLink::Batch &batch) {
            for (const AppliedPacket &packet : batch.packets)
                last[packet.channel] = packet.received;
        });
        QVERIFY(!link.open().failed());

        QVERIFY(peer.send(bytes({255, 4, 140}) + bytes({255, 5, 150})));
        QTRY_COMPARE(last[5], 150);
        QCOMPARE(last[4], 140);
        QCOMPARE(disk.written, bytes({255, 4, 140}) + bytes({255, 5, 150}));
        QVERIFY(failures.isEmpty());
        QVERIFY(link.recording());

        QVERIFY(peer.send(bytes({255, 6, 160})));
        QTRY_COMPARE(failures, QStringList{"capture.bin | No space left on device | Ошибка записи в файл "
                                           "capture.bin: запись данных порта остановлена"});
        QCOMPARE(last[6], 160);
        QVERIFY(!link.recording());
        const int writes = disk.writes;
        QVERIFY(peer.send(bytes({255, 4, 170})));
        QTRY_COMPARE(last[4], 170);
        QVERIFY(link.isOpen());
        QCOMPARE(disk.writes, writes);
        QCOMPARE(failures.size(), 1);
    }
};

QTEST_MAIN(tst_CaptureFile)
#include "tst_capturefile.moc"
