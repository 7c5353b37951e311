/*
 * The Czech page's form for the command line. All its state lives in one FormCZ member. Short
 * members forward straight to that form, while those that translate keys, operation numbers or
 * check results are defined in the source file. Each instance holds its own form, so separate runs
 * never share values.
 */
#pragma once

#include "cli/CountryForm.h"
#include "countries/FormCZ.h"

/** The Czech registration page for the command line. */
class CountryFormCZ : public CountryForm
{
public:
    QString code() const override { return QStringLiteral("CZ"); }
    QStringList templateKeys() const override;
    void loadTemplate(const QString &text) override { m_form.loadTemplate(text); }
    QString setValue(const QString &key, const QString &value) override;
    QList<TemplateLine> templateLines() const override { return m_form.templateLines(); }
    QStringList operations() const override;
    bool setOperation(int n) override;
    QString overlongMessage() const override;
    Check prepareSend(CEcrPassport &record) const override;
    void clear() override { m_form.clear(); }
    void loadRecord(const CEcrPassport &record) override { m_form.loadRecord(record); }
    QList<TemplateLine> shownFields() const override;
    bool certificateScheme(CertificateScheme *scheme) const override;

private:
    FormCZ m_form;
};
