#pragma once

// A throwaway PostgreSQL server for one test or benchmark: a cluster made by
// initdb in a temporary folder, started by pg_ctl on a free loopback port and
// stopped (and deleted) at the end. The superuser's password is set by initdb
// and handed to clients the way libpq finds it: a password file named by
// PGPASSFILE, never a setting. Running as root, the server runs as the user
// "postgres" (Debian's package makes it), as PostgreSQL refuses root.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

class PgCluster
{
public:
    static constexpr const char *User = "kassonic";

    PgCluster()
    {
        m_dir.setAutoRemove(true);
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                m_bin = bin;
        }
    }
    ~PgCluster() { stop(); }

    /** Why the server cannot run here; empty when it can. */
    QString missing() const
    {
        if (m_bin.isEmpty())
            return QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (scripts/setup installs "
                                  "the package postgresql)");
        if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            return QStringLiteral("running as root without runuser");
        return {};
    }

    /** Makes the cluster and starts it; false with the reason in error(). */
    bool start()
    {
        if (!missing().isEmpty())
            return fail(missing());
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_port = freePort();
        const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
        if (!writeFile(pwfile, m_password.toUtf8() + '\n'))
            return fail(QStringLiteral("cannot write the initdb password file"));
        if (::geteuid() == 0 && !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres"), m_dir.path()}, false))
            return false;
        if (!run(m_bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QString::fromLatin1(User),
                  QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
                  QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-sync")},
                 true))
            return false;
        QFile::remove(pwfile);
        if (!startServer())
            return false;
        // The client finds the password where libpq looks for it (any port: a test may put a proxy in between).
        m_passFile = m_dir.filePath(QStringLiteral("pgpass"));
        if (!writeFile(m_passFile, QStringLiteral("127.0.0.1:*:*:%1:%2\n").arg(QString::fromLatin1(User), m_password).toUtf8()))
            return fail(QStringLiteral("cannot write the password file"));
        QFile::setPermissions(m_passFile, QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
        return true;
    }

    /** Starts a stopped server again (on the same port). */
    bool startServer()
    {
        return run(m_bin + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                    QStringLiteral("-o"),
                    QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_dir.path()),
                    QStringLiteral("start")},
                   true);
    }
    /** Stops the server (fast). */
    bool stop()
    {
        if (m_bin.isEmpty() || !QFile::exists(dataDir() + QStringLiteral("/postmaster.pid")))
            return true;
        return run(m_bin + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}, true);
    }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    /** The setting that names this server: no password in it. */
    QString setting(const QString &database = QStringLiteral("postgres")) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(m_port).arg(database, QString::fromLatin1(User));
    }
    /** Runs SQL through psql over the socket; its output (unaligned, tuples only), or a null string on failure. */
    QString sql(const QString &statement, const QString &database = QStringLiteral("postgres"))
    {
        m_error.clear();
        QProcess p;
        p.start(m_bin + QStringLiteral("/psql"),
                {QStringLiteral("-h"), m_dir.path(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"),
                 QString::fromLatin1(User), QStringLiteral("-d"), database, QStringLiteral("-Atqc"), statement});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(p.readAllStandardError());
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }

    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    /** Runs program (as postgres when root and asServer); false with its output in error(). */
    bool run(const QString &program, const QStringList &args, bool asServer)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (asServer && ::geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_passFile;
    QString m_password = QStringLiteral("pw-%1").arg(::getpid());
    int m_port = 0;
    QString m_error;
};

} // namespace testsupport
