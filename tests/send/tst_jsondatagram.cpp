// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonDatagram.h"

#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(SentReading)

class tst_JsonDatagram : public QObject
{
    Q_OBJECT

private slots:
    void append_data()
    {
        QTest::addColumn<SentReading>("reading");
        QTest::addColumn<QByteArray>("json");
        SentReading all;
        all.utcMicroseconds = 1734301235593123;
        all.sinceStartMicroseconds = 1345733;
        all.channel = 1;
        all.received = 135;
        all.shown = {-228, 162, -286, 116, 119, 144};
        QTest::newRow("every read-out") << all
                                        << QByteArray("{\"timestamp\":1734301235.593123,\"X\":-228,\"Y\":162,"
                                                      "\"Z\":-286,\"Vert\":116,\"Centr\":119,\"Far\":144,"
                                                      "\"channel\":1,\"received\":135,\"seconds\":1.345733}");
        SentReading first;
        first.utcMicroseconds = 1734301235000000;
        first.channel = 4;
        first.received = 0;
        first.shown = {std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt};
        QTest::newRow("the first packet: the others left out")
            << first
            << QByteArray("{\"timestamp\":1734301235.000000,\"Vert\":0,\"channel\":4,\"received\":0,"
                          "\"seconds\":0.000000}");
        SentReading early;
        early.utcMicroseconds = 5;
        early.sinceStartMicroseconds = 86'400'000'001;
        early.channel = 6;
        early.received = 254;
        early.shown = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 254};
        QTest::newRow("a fraction's zeros kept, a day's seconds")
            << early
            << QByteArray("{\"timestamp\":0.000005,\"Far\":254,\"channel\":6,\"received\":254,"
                          "\"seconds\":86400.000001}");
    }
    void append()
    {
        QFETCH(SentReading, reading);
        QFETCH(QByteArray, json);
        QByteArray out("kept");
        JsonDatagram::append(out, reading);
        QCOMPARE(out, "kept" + json);
        // What a JSON reader takes it for, whatever the locale.
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(json, &error).isObject());
    }
};

QTEST_GUILESS_MAIN(tst_JsonDatagram)
#include "tst_jsondatagram.moc"
