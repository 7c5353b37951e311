#pragma once

#include "platform/CodePage.h"
#include "platform/Config.h"

#include <QString>

/** The settings of the first instance of this program (the maker's name and the program's, as the catalogue and the folders have them). */
config::Place firstInstancePlace();

/**
 * What the device operations and the pages need to know of the program run
 * they serve, handed to them by the front end (the window or kassonic-cli)
 * rather than looked up: they serve whatever run passes them this.
 * Default-constructed it is the first instance of a run without folders, in
 * the fallback code page and language.
 */
struct ProgramContext
{
    config::Place settings = firstInstancePlace();
    QString instance;                            ///< "" for the first instance, else "1".."10"
    QString logFolder;                           ///< where the operation logs go; empty: nowhere
    QString workingFolder;                       ///< the folder the run started in
    int codePage = platform::codepage::Fallback; ///< the device's code page
    int checksumMode = 0;                        ///< the frame checksum of the model in use
    QString appTitle;                            ///< the program's title, as result texts name it
    bool tanzanianView = false;                  ///< the live page's row names error classes with "TRA " (CountryRow)
    bool kazakhView = false;                     ///< the live page's row masks the inspector password (CountryRow)
    int localeId = 1024;                         ///< the language of dates and numbers shown
    int layoutIndex = 0;                         ///< the page layout variant
};
