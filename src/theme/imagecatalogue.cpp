// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/twalpapper.h"

#include <chrono>
#include <random>

TWalp::TWalp()
    : m_slots(std::make_unique<std::unique_ptr<Timg>[]>(MaxImages))
{
}

TWalp::~TWalp() = default;

void TWalp::Add(std::unique_ptr<Timg> image)
{
    // Callers test the capacity first; never write past the array if one forgets.
    if (!image || m_count >= MaxImages)
        return;
    const auto it = m_firstSlot.constFind(image->FileName);
    if (it == m_firstSlot.cend())
        m_firstSlot.insert(image->FileName, m_count);
    m_slots[m_count++] = std::move(image);
}

void TWalp::Clear()
{
    for (int i = 0; i < m_count; ++i)
        m_slots[i].reset();
    m_count = 0;
    m_firstSlot.clear();
}

int TWalp::Count() const
{
    return m_count;
}

const Timg &TWalp::Entry(int slot) const
{
    Q_ASSERT(slot >= 0 && slot < m_count);
    return *m_slots[slot];
}

std::unique_ptr<Timg> TWalp::Find(const QString &fileName) const
{
    auto result = std::make_unique<Timg>();
    const auto it = m_firstSlot.constFind(fileName);
    if (it == m_firstSlot.cend()) {
        result->FileName = NotFound;
        result->Folder = NotFound;
    } else {
        *result = *m_slots[it.value()];
    }
    return result;
}

void TWalp::PickRandom(QString &path) const
{
    if (m_count == 0)
        return;
    // Reseeded on every call from the finest clock available.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(ticks));
    std::uniform_int_distribution<int> slot(0, m_count - 1);
    const Timg &image = *m_slots[slot(generator)];
    path = image.Folder + image.FileName;
}
