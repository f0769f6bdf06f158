#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The committed model file, index tables and icon are what the generator writes.
class tst_ModelGen : public QObject
{
    Q_OBJECT

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void writesTheCommittedFilesAgain()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString model = dir.filePath(QStringLiteral("fighter.gl"));
        const QString groups = dir.filePath(QStringLiteral("ModelGroups.cpp"));
        const QString icon = dir.filePath(QStringLiteral("attitude.svg"));
        QProcess generator;
        generator.start(QStringLiteral(MODELGEN_EXECUTABLE), {model, groups, QStringLiteral("--icon"), icon});
        QVERIFY(generator.waitForFinished(60000));
        QVERIFY2(generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0,
                 generator.readAllStandardError().constData());

        const QByteArray committedModel = contents(QStringLiteral(ATTITUDE_SOURCE_DIR "/data/fighter.gl"));
        const QByteArray committedGroups =
            contents(QStringLiteral(ATTITUDE_SOURCE_DIR "/src/view/ModelGroups.cpp"));
        const QByteArray committedIcon = contents(QStringLiteral(ATTITUDE_SOURCE_DIR "/data/attitude.svg"));
        QVERIFY(!committedModel.isEmpty() && !committedGroups.isEmpty() && !committedIcon.isEmpty());
        QVERIFY2(contents(model) == committedModel, "data/fighter.gl differs from what modelgen writes");
        QVERIFY2(contents(groups) == committedGroups,
                 "src/view/ModelGroups.cpp differs from what modelgen writes");
        QVERIFY2(contents(icon) == committedIcon, "data/attitude.svg differs from what modelgen writes");
    }

    void refusesToRunWithoutItsOutputs()
    {
        QProcess generator;
        generator.start(QStringLiteral(MODELGEN_EXECUTABLE), {});
        QVERIFY(generator.waitForFinished(60000));
        QCOMPARE(generator.exitCode(), 2);
        QVERIFY(generator.readAllStandardError().startsWith("usage: "));
    }
};

QTEST_GUILESS_MAIN(tst_ModelGen)
#include "tst_modelgen.moc"
