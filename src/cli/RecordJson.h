#pragma once

#include <QJsonObject>

class CEcrPassport;

/** The device record as JSON, members by their names; private key and certificate texts left out. */
QJsonObject recordToJson(const CEcrPassport &record, bool kazakhView);
