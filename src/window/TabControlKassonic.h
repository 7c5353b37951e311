#pragma once

#include "app/ui/IFiscalPage.h"

#include <QWidget>

class QTabWidget;

/**
 * The main window's view: a tab control whose one tab, "Fiscal", holds the live
 * country page made by the registered page factory, in a scroll area that
 * scrolls where the window is smaller than the page. Tab changes are refused
 * while a device operation runs.
 */
class CTabControlKassonic : public QWidget
{
    Q_OBJECT
public:
    explicit CTabControlKassonic(QWidget *parent = nullptr);

    /** Registers the function that makes the live country page (main.cpp does this). */
    static void setPageFactory(FiscalPageFactory factory);

    /** First initial update: creates the tab control and the live page, once. */
    void initialUpdate();

    /** The live page, or nullptr when no country is live. */
    IFiscalPage *livePage() const { return m_page; }
    /** The tab control (created by initialUpdate). */
    QTabWidget *tabWidget() const { return m_tabs; }

    /** Makes tab index active unless a device operation runs; stores config::LastActiveMainTab. */
    bool requestTabChange(int index);

signals:
    /** The live page's device became free (true) or taken (false); CKassonicApp::DeviceIdle follows it. */
    void deviceIdleChanged(bool idle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool deviceIdle();

    QTabWidget *m_tabs = nullptr;
    IFiscalPage *m_page = nullptr;
};
