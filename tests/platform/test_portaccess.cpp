// What the access message advises for each way a port can be closed to a user,
// and how device nodes that are missing or open to this user are seen.

#include "platform/PortAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::PortAccess;

class TestPortAccess : public QObject
{
    Q_OBJECT

private slots:
    void advice_data()
    {
        // listed says the user is in the group's member list, and active says the membership
        // counts in this login. groupMayOpen says the mode gives the group read and write access.
        QTest::addColumn<bool>("groupMayOpen");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("advice");
        // notAdvised is text from another row's advice that must be absent, so each case gets
        // exactly one kind of advice.
        QTest::addColumn<QString>("notAdvised");

        const QString join = u"add the user \"anna\" to that group, for example with \"sudo usermod -aG dialout anna\", "
                             u"then log out and log in again."_s;
        const QString relogin = u"The user \"anna\" is a member of the group \"dialout\" that owns the port, but this "
                                u"login started before the membership: log out and log in again."_s;
        const QString admin = u"Its rights (rw-------, owner \"root\", group \"dialout\") do not let this user open it."_s;
        // Listed but not active asks only for a new login. Not listed asks to join. Any case where
        // the group can't help, or already should, falls to describing the rights.
        QTest::newRow("not a member") << true << false << false << join << u"Its rights"_s;
        QTest::newRow("member since this login began") << true << true << false << relogin << u"usermod"_s;
        // The group would open it, yet this user may not: the rights are the trouble, not the group.
        QTest::newRow("member and active") << true << true << true << admin << u"is a member"_s;
        QTest::newRow("group has no rights") << false << false << false << admin << u"is a member"_s;
    }
    void advice()
    {
        QFETCH(bool, groupMayOpen);
        QFETCH(bool, listed);
        QFETCH(bool, active);
        QFETCH(QString, advice);
        QFETCH(QString, notAdvised);
        // The fields are filled by hand in the Denied state, so the message is checked without a
        // real device. Mode 0600 appears in it as rw-------.
        PortAccess access;
        access.state = PortAccess::State::Denied;
        access.path = u"/dev/ttyUSB0"_s;
        access.user = u"anna"_s;
        access.owner = u"root"_s;
        access.group = u"dialout"_s;
        access.mode = 0600;
        access.groupMayOpen = groupMayOpen;
        access.listedInGroup = listed;
        access.groupActive = active;
        const QString message = platform::portAccessMessage(access);
        QVERIFY2(message.startsWith(u"This user may not open the serial port /dev/ttyUSB0 (permission denied)."_s),
                 qPrintable(message));
        QVERIFY2(message.contains(advice), qPrintable(message));
        QVERIFY2(!message.contains(notAdvised), qPrintable(message));
    }

    void missingAndOpenNodesGiveNoMessage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString node = dir.filePath(u"ttyTEST0"_s);
        // A node that doesn't exist reads as Missing, and portAccessProblem stays empty for it and
        // for an empty path.
        QCOMPARE(platform::portAccess(node).state, PortAccess::State::Missing);
        QVERIFY(platform::portAccessProblem(node).isEmpty());
        QVERIFY(platform::portAccessProblem(QString()).isEmpty());

        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Owner read and write on a file this process created is enough for Allowed, so again no
        // message.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(platform::portAccess(node).state, PortAccess::State::Allowed);
        QVERIFY(platform::portAccessProblem(node).isEmpty());
    }
};

QTEST_MAIN(TestPortAccess)
#include "test_portaccess.moc"
