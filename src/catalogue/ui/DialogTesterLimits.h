#pragma once

#include "platform/Config.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;

/**
 * The tester-limits dialog: twenty voltage limits (0..9999) of two models,
 * stored as config::VoltageLimits. OK stores all
 * twenty only when something changed and every value is valid.
 */
class CDialogTesterLimits : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LimitCount = int(config::VoltageLimits.size());
    static constexpr int MaxValue = 9999;

    /** The limits are config::VoltageLimits of place. */
    explicit CDialogTesterLimits(const config::Place &place, QWidget *parent = nullptr);

    QLineEdit *edit(int index) const { return m_edits.at(index); }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *okButton() const { return m_ok; }
    bool isChanged() const { return m_changed; }

    /** Default: all twenty values return to their defaults. */
    void onDefault();
    /** OK: validates and stores when changed; stays open on an invalid value. */
    void onOk();

private:
    config::Place m_place;
    bool m_changed = false;
    std::array<QLineEdit *, LimitCount> m_edits{};
    QPushButton *m_default = nullptr;
    QPushButton *m_ok = nullptr;
};
