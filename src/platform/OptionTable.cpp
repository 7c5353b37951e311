/*
 * Matches command-line arguments against option spellings and renders spellings for the help text.
 * values and firstValue scan a whole argument list through take.
 */
#include "platform/OptionTable.h"

using namespace Qt::StringLiterals;

namespace optiontable {

bool take(const Spelling &spelling, const QStringList &args, qsizetype *i, QString *value)
{
    const QString &arg = args.at(*i);
    const QString bare = u"--"_s + spelling.name;
    // A flag matches only its bare form. A valued option written bare matches only when separate;
    // otherwise it needs "=VALUE".
    if (arg == bare && spelling.value.isEmpty()) {
        value->clear();
        return true;
    }
    if (arg == bare && spelling.separate) {
        *value = args.value(++*i);
        return true;
    }
    if (!spelling.value.isEmpty() && arg.size() > bare.size() && arg.startsWith(bare) && arg.at(bare.size()) == u'=') {
        *value = arg.mid(bare.size() + 1);
        return true;
    }
    return false;
}

QString shown(const Spelling &spelling)
{
    if (spelling.value.isEmpty())
        return u"--"_s + spelling.name;
    return u"--"_s + spelling.name + (spelling.separate ? u' ' : u'=') + spelling.value;
}

QStringList values(const Spelling &spelling, const QStringList &args)
{
    QStringList found;
    // take moves i past a consumed value. So with a separate "--port", the list "--port",
    // "--port=x" yields the single value "--port=x".
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString value;
        if (take(spelling, args, &i, &value))
            found << value;
    }
    return found;
}

QString firstValue(const Spelling &spelling, const QStringList &args)
{
    return values(spelling, args).value(0);
}

} // namespace optiontable
