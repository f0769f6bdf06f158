// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The committed model file, index tables and icon are what the generator writes.
// The tables are integers and literal colours, compared byte for byte. The model's
// floats and the icon's coordinates come from sin, cos and pow, whose last bit a
// new libm or compiler may change: each float is compared within a few units of
// the last place, each coordinate within its last printed digit. Any change of
// the aircraft moves them by far more.
class tst_ModelGen : public QObject
{
    Q_OBJECT

    // The model file's little-endian floats, in order.
    static std::vector<float> floats(const QByteArray &bytes)
    {
        std::vector<float> values;
        for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
            const auto byte = [&](int i) { return quint32(quint8(bytes[at + i])); };
            const quint32 bits = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            values.push_back(value);
        }
        return values;
    }

    // Four units of the last place at the larger of the two, and at 1 for
    // values near zero (a normal's component that is 0 in exact arithmetic).
    static bool nearlyEqual(float a, float b)
    {
        const float scale = std::max({1.0f, std::fabs(a), std::fabs(b)});
        return std::fabs(a - b) <= 4 * std::numeric_limits<float>::epsilon() * scale;
    }

    // Empty when the two texts are the same but for numbers with a decimal point
    // one unit of their last digit apart; otherwise where they first differ.
    static QString textDifference(const QString &written, const QString &committed)
    {
        static const QRegularExpression decimal(QStringLiteral("(?<![0-9.])-?[0-9]+\\.[0-9]+"));
        // Text and numbers in turn: even pieces are text, odd ones numbers.
        const auto pieces = [](const QString &text) {
            QStringList out;
            qsizetype at = 0;
            for (const QRegularExpressionMatch &m : decimal.globalMatch(text)) {
                out << text.mid(at, m.capturedStart() - at) << m.captured();
                at = m.capturedEnd();
            }
            out << text.mid(at);
            return out;
        };
        const QStringList a = pieces(written);
        const QStringList b = pieces(committed);
        if (a.size() != b.size())
            return QStringLiteral("another count of numbers");
        for (qsizetype i = 0; i < a.size(); ++i) {
            bool same = a[i] == b[i];
            if (!same && i % 2 == 1) {
                const qsizetype digits = b[i].section(QLatin1Char('.'), 1).size();
                same =
                    a[i].section(QLatin1Char('.'), 1).size() == digits &&
                    std::fabs(a[i].toDouble() - b[i].toDouble()) <= 1.0001 * std::pow(10.0, -double(digits));
            }
            if (!same)
                return QStringLiteral("\"%1\" where \"%2\" was committed").arg(a[i].left(60), b[i].left(60));
        }
        return {};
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

        const QByteArray committedModel =
            fileContents(QStringLiteral(ATTITUDE_SOURCE_DIR "/data/fighter.gl"));
        const QByteArray committedGroups =
            fileContents(QStringLiteral(ATTITUDE_SOURCE_DIR "/src/view/ModelGroups.cpp"));
        const QByteArray committedIcon =
            fileContents(QStringLiteral(ATTITUDE_SOURCE_DIR "/data/attitude.svg"));
        QVERIFY(!committedModel.isEmpty() && !committedGroups.isEmpty() && !committedIcon.isEmpty());
        QVERIFY2(fileContents(groups) == committedGroups,
                 "src/view/ModelGroups.cpp differs from what modelgen writes");

        const std::vector<float> written = floats(fileContents(model));
        const std::vector<float> committed = floats(committedModel);
        QCOMPARE(committedModel.size(), qsizetype(1992 * 4));
        QCOMPARE(written.size(), committed.size());
        for (std::size_t i = 0; i < written.size(); ++i)
            QVERIFY2(nearlyEqual(written[i], committed[i]),
                     qPrintable(QStringLiteral("data/fighter.gl differs from what modelgen writes: float %1 "
                                               "(vertex %2) is %3, modelgen writes %4")
                                    .arg(i)
                                    .arg(i / 6)
                                    .arg(double(committed[i]), 0, 'g', 9)
                                    .arg(double(written[i]), 0, 'g', 9)));

        const QString iconDifference =
            textDifference(QString::fromUtf8(fileContents(icon)), QString::fromUtf8(committedIcon));
        QVERIFY2(iconDifference.isEmpty(),
                 qPrintable(QStringLiteral("data/attitude.svg differs from what modelgen writes: ") +
                            iconDifference));
    }

    void refusesToRunWithoutItsOutputs()
    {
        QProcess generator;
        generator.start(QStringLiteral(MODELGEN_EXECUTABLE), {});
        QVERIFY(generator.waitForFinished(60000));
        QCOMPARE(generator.exitCode(), 2);
        QCOMPARE(generator.readAllStandardError(),
                 QByteArray("modelgen: 2 arguments are needed\n"
                            "Usage: " MODELGEN_EXECUTABLE " [options] fighter.gl ModelGroups.cpp\n"));
    }
};

QTEST_GUILESS_MAIN(tst_ModelGen)
#include "tst_modelgen.moc"
