#pragma once

#include "catalogue/Ecr.h"

#include <QString>

#include <vector>

/** The maker's built-in model catalogue and the choice of the model in use. */
namespace catalogue {

/** The maker whose entries enter the model list; its name also forms the settings root. */
inline const QString MakerName = QStringLiteral("Velmora Technology");

/** The 17 built-in catalogue rows, in catalogue order. */
const std::vector<CEcr> &builtInRows();
/** The entries of rows that are active, of countryCode and of maker, in order. */
std::vector<CEcr> filter(const std::vector<CEcr> &rows, const QString &countryCode, const QString &maker);
/**
 * The first model numbered ecrId of countryCode, else the first model of the
 * list, else an entry with all defaults.
 */
CEcr modelInUse(const std::vector<CEcr> &models, int ecrId, const QString &countryCode);
/** The model a program for countryCode uses while no other has been chosen (the default EcrID). */
CEcr defaultModel(const QString &countryCode);

} // namespace catalogue
