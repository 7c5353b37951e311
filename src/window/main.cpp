// Kassonic: the desktop program that puts fiscal devices into service.

#include "app/KassonicApp.h"
#include "app/StartOptions.h"
#include "app/Texts.h"
#include "devicelink/FixedPort.h"
#include "fiscal/ui/CFiscView.h"
#include "platform/FileReplace.h"
#include "platform/HelpText.h"
#include "platform/OptionTable.h"
#include "platform/ThreadExit.h"
#include "window/MainFrame.h"
#include "window/ProgramSetup.h"
#include "window/SimulatedDevice.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using namespace Qt::StringLiterals;

/** The column the option help starts at. */
constexpr qsizetype HelpColumn = 27;

/**
 * The window's options as --help shows them. Their values are read where they take
 * effect (the start-up's functions, the simulated device), which leave the toolkit's
 * own options alone.
 */
struct WindowOption
{
    optiontable::Spelling spelling;
    const char *help = "";
    QString (*then)() = nullptr; ///< lines printed after the entry
};

constexpr optiontable::Spelling ScreenshotOption{.name = "screenshot"_L1, .value = "FILE"_L1};
constexpr optiontable::Spelling PortOption{.name = "port"_L1, .value = "PORT"_L1};

const WindowOption Options[] = {
    {.spelling = startup::CountryOption, .help = "show the country page XX for this run"},
    {.spelling = startup::LanguageOption,
     .help = "use this Windows language number instead of the locale's",
     .then =
         [] {
             // the numbers, wrapped at 100 columns under the option's text
             return QString(HelpColumn, u' ')
                    + helptext::wrap(u'(' + texts::languageNumbersText() + u')', HelpColumn, HelpColumn) + u'\n';
         }},
    {.spelling = startup::LayoutOption,
     .help = "page layout 0, 1 or 2 for this run (the Kazakh page has three)",
     .then = &SimulatedDevice::helpText},
    {.spelling = PortOption,
     .help = "use this port for this run only: a serial port, tcp://HOST:PORT or rfc2217://HOST:PORT"},
    {.spelling = ScreenshotOption, .help = "save the window as a PNG once it is shown, then quit"},
    {.spelling = {.name = "help"_L1}, .help = "show this text"},
};

void printHelp()
{
    QString text;
    text += QStringLiteral("Usage: kassonic [instanceN] [--country=XX] [--language=NUMBER] [--simulate[=PRESET]]\n");
    text += QStringLiteral("                [--sim-KEY=VALUE ...] [--layout=N] [--port=PORT] [--screenshot=FILE]\n\n");
    text += helptext::entry(u"  instanceN"_s, u"run as instance N (1-10) with its own settings"_s, HelpColumn);
    for (const WindowOption &option : Options) {
        text +=
            helptext::entry(u"  "_s + optiontable::shown(option.spelling), QString::fromUtf8(option.help), HelpColumn);
        if (option.then)
            text += option.then();
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    platform::prepareThreadExit();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kassonic"));
    QApplication::setOrganizationName(QStringLiteral("Velmora Technology"));
    // The desktop entry and icon of the installed package carry this name; the
    // icon is also built in, so a window started from the build tree has it.
    QApplication::setDesktopFileName(QStringLiteral(KASSONIC_APP_ID));
    // Where no plugin reads SVG (Windows), the program's own icon resource stands in for it.
    if (const QIcon icon(QStringLiteral(":/icons/" KASSONIC_APP_ID ".svg")); !icon.pixmap(32, 32).isNull())
        QApplication::setWindowIcon(icon);
    const QStringList arguments = QApplication::arguments();
    QString refused;
    startup::languageFromArguments(arguments, &refused);
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "kassonic: %s: --language takes a Windows language number from 0 to 65535\n",
                     qPrintable(refused));
        return 2;
    }

    // A country the program has no page for is said, never replaced by the build's own.
    if (const QString refusal = startup::countryArgumentRefusal(arguments); !refusal.isEmpty()) {
        std::fprintf(stderr, "kassonic: %s\n", qPrintable(refusal));
        return 2;
    }

    // --port: the one port of this run, as in kassonic-cli; the stored choice stays as it is.
    if (const QString port = optiontable::firstValue(PortOption, arguments); !port.isEmpty()) {
        auto fixed = std::make_shared<const FixedPort>(port);
        if (const QString refusal = fixed->refusal(); !refusal.isEmpty()) {
            std::fprintf(stderr, "kassonic: %s\n", qPrintable(refusal));
            return 2;
        }
        CFiscView::setFixedPort(std::move(fixed));
    }

    CKassonicApp app(arguments);
    // The toolkit's own texts (standard buttons, file dialogs) in the chosen locale's language.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    if (!app.InitInstance())
        return 1;

    // The simulated device is plugged in before the page looks for its port and
    // outlives the window, whose page stops its operation when it goes.
    SimulatedDevice simulated;
    if (SimulatedDevice::requested(arguments)) {
        QString error;
        if (!simulated.start(arguments, &error)) {
            std::fprintf(stderr, "kassonic: %s\n", qPrintable(error));
            return 2;
        }
    }

    programsetup::install();

    int result = 0;
    {
        CMainFrame frame;
        if (simulated.isRunning())
            frame.setSimulatedDevice(simulated.markerText());
        frame.show();

        // --screenshot=FILE: grab the window to a PNG once it is laid out, then quit.
        const QString shot = optiontable::firstValue(ScreenshotOption, arguments);
        if (!shot.isEmpty()) {
            QTimer::singleShot(800, &frame, [&frame, shot] {
                // written as every file on a path a person names: only over a regular file, never half
                QByteArray png;
                QBuffer buffer(&png);
                const bool encoded = buffer.open(QIODevice::WriteOnly) && frame.grab().save(&buffer, "PNG");
                const platform::filereplace::Outcome written =
                    encoded ? platform::filereplace::replace(shot, png) : platform::filereplace::Outcome{.error = EIO};
                if (!written.ok())
                    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(shot), qPrintable(written.systemText()));
                QApplication::exit(written.ok() ? 0 : 1);
            });
        }
        result = qapp.exec();
    }
    simulated.stop();
    return result;
}
