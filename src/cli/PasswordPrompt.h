#pragma once

#include "ssl/CertificateExtractor.h"

#include <QString>

/** Name of the environment variable a p12 password may come from. */
inline constexpr char P12PasswordVariable[] = "KASSONIC_P12_PASSWORD";

/**
 * The p12 password: from KASSONIC_P12_PASSWORD (removed from the environment
 * once read), else asked on the terminal without echo, else the password
 * the page of scheme starts with (the Czech default; empty for the others).
 */
QString p12Password(CertificateScheme scheme);

/**
 * A secret field's value: from the environment variable (removed from the
 * environment once read), else asked on the terminal without echo with
 * prompt; empty when neither gives one.
 */
QString secretValue(const char *variable, const QString &prompt);
