// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/imagecatalogue.h"

#include <chrono>
#include <random>

ImageCatalogue::ImageCatalogue()
    : m_slots(std::make_unique<std::unique_ptr<CatalogueImage>[]>(MaxImages))
{
}

ImageCatalogue::~ImageCatalogue() = default;

void ImageCatalogue::add(std::unique_ptr<CatalogueImage> image)
{
    // Callers test the capacity first; never write past the array if one forgets.
    if (!image || m_count >= MaxImages)
        return;
    m_slots[m_count++] = std::move(image);
}

void ImageCatalogue::clear()
{
    for (int i = 0; i < m_count; ++i)
        m_slots[i].reset();
    m_count = 0;
    m_firstSlot.clear();
    m_indexed = 0;
}

int ImageCatalogue::count() const
{
    return m_count;
}

const CatalogueImage &ImageCatalogue::entry(int slot) const
{
    Q_ASSERT(slot >= 0 && slot < m_count);
    return *m_slots[slot];
}

std::unique_ptr<CatalogueImage> ImageCatalogue::find(const QString &fileName) const
{
    auto result = std::make_unique<CatalogueImage>();
    if (m_indexed < m_count)
        m_firstSlot.reserve(m_count);
    for (; m_indexed < m_count; ++m_indexed) {
        const QString &name = m_slots[m_indexed]->fileName;
        if (!m_firstSlot.contains(name))
            m_firstSlot.insert(name, m_indexed);
    }
    const auto it = m_firstSlot.constFind(fileName);
    if (it == m_firstSlot.cend()) {
        result->fileName = NotFound;
        result->folder = NotFound;
    } else {
        *result = *m_slots[it.value()];
    }
    return result;
}

void ImageCatalogue::pickRandom(QString &path) const
{
    if (m_count == 0)
        return;
    // Reseeded on every call from the finest clock available.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(ticks));
    std::uniform_int_distribution<int> slot(0, m_count - 1);
    const CatalogueImage &image = *m_slots[slot(generator)];
    path = image.folder + image.fileName;
}
