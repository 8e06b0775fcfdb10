/*
 * Tests how parseServerSwitches turns a program's argument list into four independent flags. Each
 * row of parse_data holds a list and the flags expected from it, and parse runs once per row and
 * compares all four, so a switch that sets a wrong flag as well is also caught.
 */
#include "platform/automation/localserver/serverswitches.h"

#include <QTest>

using platform::automation::parseServerSwitches;
using platform::automation::ServerSwitches;

class TestServerSwitches : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestServerSwitches::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("regServer");
    QTest::addColumn<bool>("unregServer");
    QTest::addColumn<bool>("automation");
    QTest::addColumn<bool>("embedding");

    // Stands first in the lists as the program's own path, as in argv; the parser must not read
    // that entry as a switch.
    const QString program = QStringLiteral("/usr/bin/unilet");
    QTest::newRow("none") << QStringList{program} << false << false << false << false;
    QTest::newRow("slash, mixed case") << QStringList{program, "/RegServer"} << true << false << false << false;
    QTest::newRow("dash, upper case") << QStringList{program, "-REGSERVER"} << true << false << false << false;
    QTest::newRow("slash, lower case") << QStringList{program, "/unregserver"} << false << true << false << false;
    // The same word that commandLine appends to the program path in the service file.
    QTest::newRow("automation as the bus starts it")
        << QStringList{program, "/Automation"} << false << false << true << false;
    // An argument that is no switch is passed over and does not end the search.
    QTest::newRow("embedding after another argument")
        << QStringList{program, "host.ini", "-Embedding"} << false << false << false << true;
    // Flags add up whatever the order of the switches: here both automation and regServer are set.
    QTest::newRow("several switches") << QStringList{program, "-automation", "/REGserver"} << true << false << true
                                      << false;
    QTest::newRow("no introducer") << QStringList{program, "RegServer"} << false << false << false << false;
    // Only one introducer is taken off, which leaves "-RegServer", and that matches no switch.
    QTest::newRow("doubled introducer") << QStringList{program, "--RegServer"} << false << false << false << false;
    QTest::newRow("longer word") << QStringList{program, "/RegServers"} << false << false << false << false;
    // Taking off the introducer leaves an empty name, which must not match either.
    QTest::newRow("introducer alone") << QStringList{program, "/", "-"} << false << false << false << false;
    // The text would be a valid switch in a later place, but as the first entry it is ignored.
    QTest::newRow("program name is no switch") << QStringList{"/Automation"} << false << false << false << false;
}

void TestServerSwitches::parse() {
    QFETCH(QStringList, arguments);
    const ServerSwitches switches = parseServerSwitches(arguments);
    QTEST(switches.regServer, "regServer");
    QTEST(switches.unregServer, "unregServer");
    QTEST(switches.automation, "automation");
    QTEST(switches.embedding, "embedding");
}

QTEST_GUILESS_MAIN(TestServerSwitches)
#include "test_serverswitches.moc"
