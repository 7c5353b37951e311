/*
 * Builds the first instance's settings place from the catalogue's maker name and the application
 * name.
 */
#include "app/ProgramContext.h"

#include "catalogue/Catalogue.h"
#include "platform/Folders.h"

config::Place firstInstancePlace()
{
    return config::Place::ofProgram(catalogue::MakerName, QString::fromUtf16(platform::folders::ApplicationName),
                                    QString());
}
