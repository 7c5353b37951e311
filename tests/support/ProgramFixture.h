#pragma once

// The program a page test runs in: started as the window starts it, with the
// pages taking what they need of the run from it.

#include "app/KassonicApp.h"
#include "fiscal/ui/CFiscView.h"

#include <QDir>
#include <QStringList>

#include <memory>

namespace testsupport {

/**
 * Starts the program with arguments (from startupDir when one is given: the
 * program keeps its working files beside where it starts) and has the pages
 * serve it. Null when it did not start or the folder could not be entered or left.
 */
inline std::unique_ptr<CKassonicApp> startProgram(const QStringList &arguments, const QString &startupDir = {})
{
    const QString before = QDir::currentPath();
    if (!startupDir.isEmpty() && !QDir::setCurrent(startupDir))
        return nullptr;
    auto program = std::make_unique<CKassonicApp>(arguments);
    const bool started = program->InitInstance();
    if (!startupDir.isEmpty() && !QDir::setCurrent(before))
        return nullptr;
    if (!started)
        return nullptr;
    CKassonicApp *serving = program.get();
    CFiscView::setProgramSource([serving] { return serving->context(); });
    return program;
}

} // namespace testsupport
