// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux program's moduleDecoders(): the module is loaded at the first
// picture that needs it, never at start-up.
#include "wallpaper/moduledecoders.h"

#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_lock;
bool g_tried = false;
const ModuleDecoders *g_decoders = nullptr;
QString g_modulePath; // empty: the default places

QStringList modulePlaces()
{
    if (!g_modulePath.isEmpty())
        return {g_modulePath};
    // The executable itself, not argv[0] nor the current directory: a
    // module is code, taken only from where the program was installed.
    const QDir folder = QFileInfo(QString::fromStdString(platform::executablePath())).absoluteDir();
    return {folder.filePath(QStringLiteral(SB_DECODER_MODULE_INSTALLED)),
            folder.filePath(QStringLiteral(SB_DECODER_MODULE_NAME))};
}

const ModuleDecoders *load()
{
    for (const QString &path : modulePlaces()) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        // Left loaded for the life of the process, whatever the QLibrary.
        if (!library.load())
            continue;
        using Entry = const ModuleDecoders *(*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve("sbModuleDecoders"));
        const ModuleDecoders *decoders = entry ? entry() : nullptr;
        if (decoders && decoders->size == sizeof(ModuleDecoders) && decoders->webp && decoders->heif && decoders->jxl)
            return decoders;
        library.unload();
    }
    return nullptr;
}

} // namespace

const ModuleDecoders *moduleDecoders()
{
    const QMutexLocker locker(&g_lock);
    if (!g_tried) {
        g_decoders = load();
        g_tried = true;
    }
    return g_decoders;
}

void setDecoderModulePath(const QString &path)
{
    const QMutexLocker locker(&g_lock);
    g_modulePath = path;
    g_tried = false;
    g_decoders = nullptr;
}
