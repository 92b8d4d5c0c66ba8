// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/imagelistmodel.h"

#include "theme/theme.h"

namespace {
const QString NoImageLine = QStringLiteral("Pas d'image dans ce th\u00e8me.");
} // namespace

ImageListModel::ImageListModel(const Theme &theme, QObject *parent)
    : QAbstractListModel(parent)
    , m_theme(theme)
{
}

int ImageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ImageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (m_noImage)
        return NoImageLine;
    // Between a theme's new scan and the refill that follows it (a message
    // box may run in between) the catalogue can hold fewer images than
    // there are lines: those lines read as empty.
    const ImageCatalogue *images = m_theme.images.get();
    if (!images || index.row() >= images->count())
        return QVariant();
    return images->entry(index.row()).fileName; // shared, not copied
}

Qt::ItemFlags ImageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ImageListModel::refill()
{
    beginResetModel();
    const ImageCatalogue *images = m_theme.images.get();
    const int n = images ? images->count() : 0;
    m_noImage = n == 0;
    m_rows = m_noImage ? 1 : n;
    endResetModel();
}
