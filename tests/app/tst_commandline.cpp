// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QProcess>
#include <QTest>

// Tests the command line from two sides. Four tables hand argument lists straight to
// CommandLine::parse() and compare fields of what it returns; programExits() and listPorts() start
// the built program through runWithoutDisplay() and compare its exit status and its two output
// streams. Qt Test calls a _data() slot first and then runs the slot of the same name once for
// each row, where QFETCH reads the row by column name, so a new column has to be added in both.
// The slots share no state and can run in any order.
class tst_CommandLine : public QObject
{
    Q_OBJECT

    // The program itself, where no display can be had, until it ends.
    static bool runWithoutDisplay(QProcess &program, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        // No platform plugin has this name, and a QGuiApplication that finds no plugin aborts the
        // process. A run that ends normally has therefore given its answer without building one,
        // which is what the callers check with exitStatus().
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ATTITUDE_EXECUTABLE), arguments);
        // False when the program did not start or still runs after 30 seconds, so callers check it
        // before they read a status or output. The QProcess belongs to the caller because the
        // output is read from it after this returns.
        return program.waitForFinished(30000);
    }

private slots:
    // Rows begin with the first real argument, without the program's name. An expected QString()
    // matches an empty string as well as a null one, since QCOMPARE holds the two equal.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("record");
        using A = CommandLine::Action;
        QTest::newRow("nothing: the stored port") << QStringList{} << A::Run << QString() << QString();
        QTest::newRow("--port NAME") << QStringList{"--port", "/dev/pts/3"} << A::Run << "/dev/pts/3"
                                     << QString();
        QTest::newRow("--port=NAME") << QStringList{"--port=ttyUSB0"} << A::Run << "ttyUSB0" << QString();
        QTest::newRow("the last port counts")
            << QStringList{"--port", "COM2", "--port=COM3"} << A::Run << "COM3" << QString();
        // The word after --port is its value whatever it looks like, so --help is a port name here
        // and the action stays Run.
        QTest::newRow("a name that looks like an option")
            << QStringList{"--port", "--help"} << A::Run << "--help" << QString();
        QTest::newRow("--help") << QStringList{"--help"} << A::Help << QString() << QString();
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << QString() << QString();
        QTest::newRow("--list-ports")
            << QStringList{"--list-ports"} << A::ListPorts << QString() << QString();
        // A port given earlier is dropped when the action is not Run: COM2 goes in, and an empty
        // port is expected. The row with --help after COM1 expects the same.
        QTest::newRow("--list-ports after a port")
            << QStringList{"--port", "COM2", "--list-ports"} << A::ListPorts << QString() << QString();
        QTest::newRow("--forget-port")
            << QStringList{"--forget-port"} << A::ForgetPort << QString() << QString();
        QTest::newRow("--record FILE")
            << QStringList{"--port", "COM2", "--record", "capture.bin"} << A::Run << "COM2"
            << "capture.bin";
        QTest::newRow("--record=FILE, the last one counts")
            << QStringList{"--record=a.bin", "--record=b.bin"} << A::Run << QString() << "b.bin";
        QTest::newRow("--record without a file")
            << QStringList{"--record"} << A::Misuse << QString() << QString();
        QTest::newRow("--record= without a file")
            << QStringList{"--record="} << A::Misuse << QString() << QString();
        QTest::newRow("--help after a port")
            << QStringList{"--port", "COM1", "--help"} << A::Help << QString() << QString();
        QTest::newRow("--port without a name")
            << QStringList{"--port"} << A::Misuse << QString() << QString();
        QTest::newRow("--port= without a name")
            << QStringList{"--port="} << A::Misuse << QString() << QString();
        QTest::newRow("an empty name") << QStringList{"--port", ""} << A::Misuse << QString() << QString();
        QTest::newRow("an unknown option")
            << QStringList{"-p", "COM1"} << A::Misuse << QString() << QString();
        QTest::newRow("a bare argument") << QStringList{"COM1"} << A::Misuse << QString() << QString();
        // Misuse wins on either side of a valid action, so the parser cannot stop at the first
        // --help: in the next row --verbose comes after it and still decides.
        QTest::newRow("unknown before --help")
            << QStringList{"--verbose", "--help"} << A::Misuse << QString() << QString();
        QTest::newRow("unknown after --help")
            << QStringList{"--help", "--verbose"} << A::Misuse << QString() << QString();
        QTest::newRow("-h") << QStringList{"-h"} << A::Help << QString() << QString();
        // Actions count the other way round from values: of --forget-port and --list-ports the
        // first one acts, while of two --port or two --record the last one counts.
        QTest::newRow("the first action given acts")
            << QStringList{"--forget-port", "--list-ports"} << A::ForgetPort << QString() << QString();
        QTest::newRow("a bare argument after --help")
            << QStringList{"--help", "COM1"} << A::Misuse << QString() << QString();
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, port);
        QFETCH(QString, record);
        const CommandLine line = CommandLine::parse(arguments);
        // All three fields are compared in every row, so misuse has to leave port and record empty
        // too: "-p COM1" may not leave COM1 behind as the port.
        QCOMPARE(line.action, action);
        QCOMPARE(line.port, port);
        QCOMPARE(line.record, record);
    }

    void logAndChannels_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("channels");
        QTest::addColumn<QString>("record");
        using A = CommandLine::Action;
        QTest::newRow("neither") << QStringList{"--port", "COM2"} << A::Run << QString() << false
                                 << QString();
        QTest::newRow("--log FILE") << QStringList{"--log", "values.csv"} << A::Run << "values.csv" << false
                                    << QString();
        QTest::newRow("--log=FILE, the last one counts")
            << QStringList{"--log=a.csv", "--log=b.csv"} << A::Run << "b.csv" << false << QString();
        QTest::newRow("--log without a file")
            << QStringList{"--log"} << A::Misuse << QString() << false << QString();
        QTest::newRow("--log= without a file")
            << QStringList{"--log="} << A::Misuse << QString() << false << QString();
        QTest::newRow("--channels") << QStringList{"--channels"} << A::Run << QString() << true << QString();
        // --channels is a plain switch: a value makes the line misuse, and channels stays false
        // rather than taking yes for true.
        QTest::newRow("--channels takes no value")
            << QStringList{"--channels=yes"} << A::Misuse << QString() << false << QString();
        QTest::newRow("--record and --log together")
            << QStringList{"--record", "c.bin", "--log", "v.csv", "--channels"} << A::Run << "v.csv" << true
            << "c.bin";
    }
    void logAndChannels()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, log);
        QFETCH(bool, channels);
        QFETCH(QString, record);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.log, log);
        QCOMPARE(line.channels, channels);
        QCOMPARE(line.record, record);
    }

    // --model as --record: a file, the last one counting, never empty.
    void modelFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("model");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{"--port", "COM2"} << A::Run << QString();
        // The value ends after one word, so --port behind dart.obj is still read as an option and
        // not as misuse.
        QTest::newRow("--model FILE")
            << QStringList{"--model", "dart.obj", "--port", "COM2"} << A::Run << "dart.obj";
        QTest::newRow("--model=FILE, the last one counts")
            << QStringList{"--model=a.stl", "--model=b.glb"} << A::Run << "b.glb";
        QTest::newRow("--model without a file") << QStringList{"--model"} << A::Misuse << QString();
        QTest::newRow("--model= without a file") << QStringList{"--model="} << A::Misuse << QString();
    }
    void modelFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, model);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.model, model);
    }

    // A port on the network, checked before anything opens.
    void networkPort_data()
    {
        // The says column holds a piece of the expected error text, not the whole. Accepted
        // addresses have QString() there, which every string contains, so in those rows the action
        // is the real check.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("says");
        using A = CommandLine::Action;
        QTest::newRow("a raw port") << QStringList{"--port", "tcp://sensor-pi:2000"} << A::Run << QString();
        // The brackets keep the colons of the IPv6 address apart from the one before the port: the
        // host is ::1 and the port 2217.
        QTest::newRow("an RFC 2217 port")
            << QStringList{"--port=rfc2217://[::1]:2217"} << A::Run << QString();
        QTest::newRow("a port without its port number")
            << QStringList{"--port", "tcp://localhost"} << A::Misuse << "--port: the address names no port";
        // 0 and 65536 are the nearest numbers outside the range of 1 to 65535, so this row and the
        // next pin both its ends.
        QTest::newRow("port 0") << QStringList{"--port", "rfc2217://localhost:0"} << A::Misuse
                                << "1 to 65535";
        QTest::newRow("port 65536") << QStringList{"--port", "tcp://localhost:65536"} << A::Misuse
                                    << "--port: the port is a number from 1 to 65535";
        QTest::newRow("a host of 300 characters")
            << QStringList{"--port", "tcp://" + QString(300, 'h') + ":2000"} << A::Misuse
            << "--port: the host name has 300 characters";
        QTest::newRow("a place to send readings to is no port")
            << QStringList{"--port", "udp://localhost:9870"} << A::Misuse
            << "tcp://HOST:PORT or rfc2217://HOST:PORT";
        QTest::newRow("another scheme")
            << QStringList{"--port", "ssh://sensor-pi:22"} << A::Misuse << "ssh:// is no kind of address";
    }
    void networkPort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, says);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QVERIFY2(line.error.contains(says), qPrintable(line.error));
    }

    // The program itself, without a display: only the answers that exit at once.
    void programExits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Qt's usage line names the program as it was called.
        const QString usage = QStringLiteral("Usage: " ATTITUDE_EXECUTABLE " [options]\n");
        QTest::newRow("--help on standard output") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "attitude " ATTITUDE_VERSION "\n"
                                   << QString();
        // Misuse ends with status 2 and an empty standard output. The quotes and the full stop are
        // QCommandLineParser's wording, so a Qt that words it otherwise fails this row.
        QTest::newRow("misuse on standard error")
            << QStringList{"--bogus"} << 2 << QString() << "attitude: Unknown option 'bogus'.\n" + usage;
        QTest::newRow("--port without a name")
            << QStringList{"--port"} << 2 << QString() << "attitude: Missing value after '--port'.\n" + usage;
        QTest::newRow("--port with an empty name")
            << QStringList{"--port="} << 2 << QString() << "attitude: --port needs a name\n" + usage;
        QTest::newRow("a bare argument")
            << QStringList{"COM1"} << 2 << QString() << "attitude: unexpected argument COM1\n" + usage;
        // The log's folder does not exist, so a program that opened the log before it checked the
        // address would complain about that file instead.
        QTest::newRow("a network port without its port number, before anything opens")
            << QStringList{"--port", "tcp://localhost", "--log", "/nonexistent/folder/x.csv"} << 2
            << QString()
            << "attitude: --port: the address names no port: SCHEME://HOST:PORT (tcp://localhost)\n" + usage;
        // As long as the system lets one argument be: echoed as its first
        // characters and a count of the rest.
        QTest::newRow("an argument of 100000 characters")
            << QStringList{QString(100000, 'x')} << 2 << QString()
            << "attitude: unexpected argument " + QString(256 - 20, 'x') + "... (" +
                   QString::number(100000 - 256 + 20) + " more characters)\n" + usage;
    }
    void programExits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess program;
        QVERIFY(runWithoutDisplay(program, arguments));
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(standardOutput.startsWith(out), qPrintable(standardOutput));
        // Every string starts with an empty one, so the check above would let stray output through
        // where none is expected; this one catches it.
        if (out.isEmpty())
            QVERIFY(standardOutput.isEmpty());
        // Compared to the last character. For the argument of 100000 letters that means 256 - 20 =
        // 236 of them echoed and 100000 - 236 = 99764 given as the count of the rest.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
    }

    // The listing needs no display either, and opens no port: one port a line,
    // each starting with its device, or a word that there are none.
    void listPorts()
    {
        QProcess program;
        QVERIFY(runWithoutDisplay(program, {"--list-ports"}));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardError(), QByteArray());
        const QString listing = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY(listing.endsWith('\n'));
        if (listing != QLatin1String("No serial ports found.\n")) {
            // The listing ends in a newline, so a plain split would leave an empty last piece,
            // which does not start with /dev/ and would fail the check. SkipEmptyParts drops it.
            for (const QString &line : listing.split('\n', Qt::SkipEmptyParts))
                QVERIFY2(line.startsWith(QLatin1String("/dev/")), qPrintable(line));
        }
    }
};

// A QCoreApplication is enough, as parsing and QProcess need no display: the test itself runs on a
// machine without one.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
