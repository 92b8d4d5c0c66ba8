// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/imagecatalogue.h"

#include <algorithm>
#include <chrono>
#include <random>

// Keeps the images in one vector in the order they were added, and finds them by slot, by name or
// at random. Adding leaves the name index alone; find extends it from m_indexed up to count(), so
// a slot is hashed once at most. As find changes that index though const, two threads must not
// call it at once.
ImageCatalogue::ImageCatalogue() = default;

ImageCatalogue::~ImageCatalogue() = default;

void ImageCatalogue::add(QString fileName, const QString &folder)
{
    // Callers test the capacity first; never hold more if one forgets.
    if (count() >= MaxImages)
        return;
    m_images.push_back({std::move(fileName), folder});
}

void ImageCatalogue::reserve(int count)
{
    m_images.reserve(size_t(std::clamp(count, 0, MaxImages)));
}

void ImageCatalogue::clear()
{
    // A new vector gives the block back, which vector::clear() would keep. The index goes too, or
    // find would return old slots.
    m_images = std::vector<CatalogueImage>();
    m_firstSlot.clear();
    m_indexed = 0;
}

int ImageCatalogue::count() const
{
    return int(m_images.size());
}

const CatalogueImage &ImageCatalogue::entry(int slot) const
{
    Q_ASSERT(slot >= 0 && slot < count());
    return m_images[size_t(slot)];
}

const CatalogueImage *ImageCatalogue::find(const QString &fileName) const
{
    if (m_indexed < count())
        m_firstSlot.reserve(count());
    for (; m_indexed < count(); ++m_indexed) {
        const QString &name = m_images[size_t(m_indexed)].fileName;
        // The lowest slot wins: a name in slots 0 and 3 stays mapped to 0.
        if (!m_firstSlot.contains(name))
            m_firstSlot.insert(name, m_indexed);
    }
    const auto it = m_firstSlot.constFind(fileName);
    if (it == m_firstSlot.cend())
        return nullptr;
    return &m_images[size_t(it.value())];
}

QString ImageCatalogue::pickRandom() const
{
    if (m_images.empty())
        return QString();
    // Reseeded on every call from the finest clock available.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(ticks));
    // Both bounds are included: 3 entries draw from 0 to 2.
    std::uniform_int_distribution<int> slot(0, count() - 1);
    const CatalogueImage &image = m_images[size_t(slot(generator))];
    return image.folder + image.fileName;
}
