// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

// One catalogued image. Folder ends with the platform's separator; the full
// path is Folder + FileName with nothing between them.
class Timg
{
public:
    QString FileName;
    QString Folder;
};

// The image catalogue: a fixed capacity of MaxImages slots, filled in scan
// order. Entries belong to the catalogue; Find hands out copies.
class TWalp
{
public:
    static constexpr int MaxImages = 50000;
    static inline const QString NotFound = QStringLiteral("Pas trouve");

    TWalp();
    ~TWalp();
    TWalp(const TWalp &) = delete;
    TWalp &operator=(const TWalp &) = delete;

    // Takes ownership. The caller must not add when Count() == MaxImages.
    void Add(std::unique_ptr<Timg> image);
    void Clear();
    int Count() const;
    const Timg &Entry(int slot) const;

    // A copy of the first entry with exactly this file name (case-sensitive),
    // or a Timg whose two fields are "Pas trouve".
    std::unique_ptr<Timg> Find(const QString &fileName) const;

    // Replaces path with the full path of a uniformly drawn entry; leaves it
    // untouched when the catalogue is empty. Reseeds from a clock each call.
    void PickRandom(QString &path) const;

private:
    // MaxImages slots, allocated once; slots below m_count are in use.
    std::unique_ptr<std::unique_ptr<Timg>[]> m_slots;
    int m_count = 0;
    // File name -> first slot holding it, so Find needs no scan.
    QHash<QString, int> m_firstSlot;
};
