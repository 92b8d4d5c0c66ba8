// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>

class Theme;

// The image list's lines, read from the current theme's catalogue on demand
// instead of copied: one file name per image, or the single line
// "Pas d'image dans ce thème." when there is none. The number of lines is
// taken at each refill; the catalogue is always reached through the theme,
// so one that the theme has replaced is never read.
class ImageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    ImageListModel(const Theme &theme, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Resets the model to the catalogue as it is now.
    void refill();

private:
    const Theme &m_theme;
    int m_rows = 0;
    bool m_noImage = false;
};
