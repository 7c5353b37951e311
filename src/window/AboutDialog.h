#pragma once

#include <QDialog>

class QLabel;

/** The About box: application name, maker and build, caption UiTexts[7]. */
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *parent = nullptr);

    /** "%s for %s %s" with the application name, maker name and build text; empty when both are empty. */
    static QString firstLine(const QString &appName, const QString &makerName, const QString &buildText);

    /** The text of the first line as shown. */
    QString firstLineText() const;

private:
    QLabel *m_line1 = nullptr;
};
