#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <memory>

class CKassonicApp;
struct CliOptions;

/** kassonic-cli history and protocol: the service history, searched, exported, pushed and printed. */
namespace historycli {

/** True for the commands this file runs. */
bool handles(const QString &command);
/** The application object for argv: a GUI one (on the offscreen platform) for protocol, which lays out a PDF. */
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv);
/** Runs history or protocol with the arguments after the command. */
int run(const CliOptions &options, const CKassonicApp &app);

} // namespace historycli
