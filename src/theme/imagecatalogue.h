// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <vector>

// One catalogued image. folder ends with the platform's separator; the full
// path is folder + fileName with nothing between them.
class CatalogueImage
{
public:
    QString fileName;
    QString folder;
};

// The image catalogue: at most MaxImages entries, in scan order, side by
// side in one block.
class ImageCatalogue
{
public:
    static constexpr int MaxImages = 50000;

    ImageCatalogue();
    ~ImageCatalogue();
    ImageCatalogue(const ImageCatalogue &) = delete;
    ImageCatalogue &operator=(const ImageCatalogue &) = delete;
    ImageCatalogue &operator=(ImageCatalogue &&) noexcept = default;

    // The caller must not add when count() == MaxImages.
    void add(QString fileName, const QString &folder);
    // Room for `count` entries in all, made at once.
    void reserve(int count);
    void clear();
    int count() const;
    const CatalogueImage &entry(int slot) const;

    // The first entry with exactly this file name (case-sensitive), null
    // when there is none. It stays valid until the catalogue next changes.
    const CatalogueImage *find(const QString &fileName) const;

    // The full path of a uniformly drawn entry, empty when the catalogue is
    // empty. Reseeds from a clock each call.
    QString pickRandom() const;

private:
    std::vector<CatalogueImage> m_images;
    // File name -> first slot holding it, so that find needs no scan. Made
    // at the first find: a start that only picks at random never needs it.
    mutable QHash<QString, int> m_firstSlot;
    mutable int m_indexed = 0; // slots below this are in m_firstSlot
};
