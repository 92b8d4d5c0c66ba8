// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options.h"

#include "settings/apperror.h"
#include "settings/inifile.h"

#include <limits>

// Converts typed settings to the text kept under GeneralSection and back. An Option pairs a key
// with a default; its text and setText overloads move raw text through an IniFile the caller has
// loaded, or through the settings file's path, and the per-type toText and fromText convert it.
// Unrecognized text gives the default for bool and the two enums, but throws for int.
std::optional<int> toInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Rejects empty text as well as a lone sign.
    if (i == text.size())
        return std::nullopt;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // Checked at each digit, so magnitude cannot overflow however long the text is. Exactly
        // 2^31 passes, because "-2147483648" is a valid int; without the minus, the check on value
        // below refuses it.
        if (magnitude > qint64(1) << 31)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

int parseInteger(const QString &text)
{
    const std::optional<int> value = toInteger(text);
    if (!value)
        throw AppError(QStringLiteral("'%1' n'est pas une valeur enti\u00e8re correcte").arg(text));
    return *value;
}

template <typename T>
Option<T>::Option(QString key, T defaultValue)
    : m_key(std::move(key))
    , m_default(std::move(defaultValue))
{
}

template <typename T>
QString Option<T>::text(const IniFile &ini, const QString &fallback) const
{
    // A missing entry gives the caller's fallback, not m_default.
    return ini.readString(GeneralSection, m_key, fallback);
}

template <typename T>
void Option<T>::setText(IniFile &ini, const QString &text) const
{
    // Changes only the model in memory; the file keeps its old text until ini.updateFile().
    ini.writeString(GeneralSection, m_key, text);
}

template <typename T>
QString Option<T>::text(const AppPaths &paths, const QString &fallback) const
{
    return readSetting(paths.settingsFile, GeneralSection, m_key, fallback);
}

template <typename T>
void Option<T>::setText(const AppPaths &paths, const QString &text) const
{
    writeSetting(paths.settingsFile, GeneralSection, m_key, text);
}

namespace {

// The stored codes of the display modes, by the order of DisplayMode.
const char *const DisplayCodes[] = {"1", "2", "0", "3", "4"};

} // namespace

template <>
QString Option<bool>::toText(const bool &value) const
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

template <>
bool Option<bool>::fromText(const QString &text) const
{
    // Only the exact text of the opposite value overrides the default: with a default of true, "0"
    // gives false, while "" or "yes" gives true.
    return text == toText(!m_default) ? !m_default : m_default;
}

template <>
QString Option<int>::toText(const int &value) const
{
    return QString::number(value);
}

template <>
int Option<int>::fromText(const QString &text) const
{
    return parseInteger(text);
}

template <>
QString Option<QString>::toText(const QString &value) const
{
    return value;
}

template <>
QString Option<QString>::fromText(const QString &text) const
{
    return text;
}

template <>
QString Option<DisplayMode>::toText(const DisplayMode &value) const
{
    // The enum value is the index, so DisplayCodes must follow any change in the order of
    // DisplayMode.
    return QLatin1String(DisplayCodes[int(value)]);
}

template <>
DisplayMode Option<DisplayMode>::fromText(const QString &text) const
{
    for (int m = 0; m < int(std::size(DisplayCodes)); ++m) {
        // The position counts, not the digit: "0" is at index 2 and gives DisplayMode(2).
        if (text == QLatin1String(DisplayCodes[m]))
            return DisplayMode(m);
    }
    return m_default;
}

template <>
QString Option<ScreenChoice>::toText(const ScreenChoice &value) const
{
    return QString::number(int(value));
}

template <>
ScreenChoice Option<ScreenChoice>::fromText(const QString &text) const
{
    for (ScreenChoice choice : {ScreenChoice::Same, ScreenChoice::EachOwn, ScreenChoice::Across}) {
        // Compares whole texts, so "01" matches no choice and gives the default.
        if (text == toText(choice))
            return choice;
    }
    return m_default;
}

// The member templates are defined in this source, so other sources link against these
// instantiations; a new option type needs its own line here, after its specializations.
template class Option<bool>;
template class Option<int>;
template class Option<QString>;
template class Option<DisplayMode>;
template class Option<ScreenChoice>;

namespace Options {

Option<QString> historySlot(int k)
{
    // Slot 3 has the key "NumImage3"; k is not range-checked.
    return Option<QString>(QStringLiteral("NumImage") + QString::number(k), QStringLiteral("0"));
}

} // namespace Options
