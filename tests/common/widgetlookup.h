// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows keep their controls to themselves: a test finds one by its
// object name, typed, as an assistive tool or a script would.

#include <QObject>
#include <QString>

#include <memory>

// The descendant of `parent` of type T named `name`. A control that is not
// there (renamed, or of another type) ends the test run with its name.
template <typename T>
T *child(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(parent.objectName()), T::staticMetaObject.className(), name);
    return found;
}
