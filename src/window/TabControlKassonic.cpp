#include "TabControlKassonic.h"

#include "app/KassonicApp.h"
#include "app/Texts.h"
#include "fiscal/ui/CFiscView.h"
#include "platform/Config.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
FiscalPageFactory &pageFactory()
{
    static FiscalPageFactory factory;
    return factory;
}

/**
 * Holds the page: as big as the page wants where the window has room, and scrolling where
 * it has not (a small screen, a large scale), so that no part of the page is out of reach.
 */
class PageScroller : public QScrollArea
{
public:
    explicit PageScroller(QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("pageScroller"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // Not a stop of its own on the keyboard's way: it follows the focus as it moves.
        setFocusPolicy(Qt::NoFocus);
    }

    // The page's own size: QScrollArea stops at 36 x 24 lines, which would open a small window.
    QSize sizeHint() const override
    {
        const QWidget *page = widget();
        return page ? page->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth()) : QScrollArea::sizeHint();
    }
};

} // namespace

CTabControlKassonic::CTabControlKassonic(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
}

void CTabControlKassonic::setPageFactory(FiscalPageFactory factory)
{
    pageFactory() = std::move(factory);
}

bool CTabControlKassonic::deviceIdle()
{
    const CKassonicApp *app = CKassonicApp::instance();
    return !app || app->DeviceIdle.load() != 0;
}

void CTabControlKassonic::initialUpdate()
{
    if (m_tabs)
        return;
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(false);
    m_tabs->setMovable(false);
    m_tabs->setTabsClosable(false);
    m_tabs->tabBar()->installEventFilter(this);
    m_tabs->installEventFilter(this);
    layout()->addWidget(m_tabs);

    if (const FiscalPageFactory &factory = pageFactory()) {
        auto *scroller = new PageScroller(m_tabs);
        m_page = factory(scroller);
        if (m_page && m_page->pageWidget()) {
            scroller->setWidget(m_page->pageWidget());
            m_tabs->addTab(scroller, UiTexts(texts::ui::FiscalTab));
        } else {
            delete scroller;
        }
        if (auto *view = m_page ? qobject_cast<CFiscView *>(m_page->pageWidget()) : nullptr)
            connect(view, &CFiscView::deviceIdleChanged, this, &CTabControlKassonic::deviceIdleChanged);
    }
    connect(this, &CTabControlKassonic::deviceIdleChanged, this, [](bool idle) {
        if (CKassonicApp *app = CKassonicApp::instance())
            app->DeviceIdle = idle ? 1 : 0;
    });

    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) {
        if (index < 0)
            return;
        if (const CKassonicApp *app = CKassonicApp::instance())
            config::write(app->configPlace(), config::LastActiveMainTab, index);
    });
}

bool CTabControlKassonic::requestTabChange(int index)
{
    if (!m_tabs || index < 0 || index >= m_tabs->count())
        return false;
    if (!deviceIdle())
        return false;
    m_tabs->setCurrentIndex(index);
    return true;
}

bool CTabControlKassonic::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tabs && watched == m_tabs && !deviceIdle() && event->type() == QEvent::KeyPress) {
        // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageUp/PageDown switch tabs in the tab control itself.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers().testFlag(Qt::ControlModifier)
            && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp
                || key->key() == Qt::Key_PageDown))
            return true;
    }
    if (m_tabs && watched == m_tabs->tabBar() && !deviceIdle()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress: return true; // no tab change while the device is busy
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
