#pragma once

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;

/**
 * The tester-limits dialog: twenty voltage limits (0..9999) of two models,
 * stored as numbers under RegistryRoot + "\voltage limits". OK stores all
 * twenty only when something changed and every value is valid.
 */
class CDialogTesterLimits : public QDialog
{
    Q_OBJECT
public:
    static constexpr int LimitCount = 20;
    static constexpr int MaxValue = 9999;

    /** One limit: its stored value name and default. */
    struct Limit
    {
        const char *name;
        int defaultValue;
    };
    /** The twenty limits in edit order: ten of the first model, then ten of the second. */
    static const std::array<Limit, LimitCount> &limits();
    /** The key the limits are stored under. */
    static QString limitsKey(const QString &registryRoot);

    explicit CDialogTesterLimits(const QString &registryRoot, QWidget *parent = nullptr);

    QLineEdit *edit(int index) const { return m_edits.at(index); }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *okButton() const { return m_ok; }
    bool isChanged() const { return m_changed; }

    /** Default: all twenty values return to their defaults. */
    void onDefault();
    /** OK: validates and stores when changed; stays open on an invalid value. */
    void onOk();

private:
    QString m_key;
    bool m_changed = false;
    std::array<QLineEdit *, LimitCount> m_edits{};
    QPushButton *m_default = nullptr;
    QPushButton *m_ok = nullptr;
};
