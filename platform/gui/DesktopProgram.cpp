#include "platform/gui/DesktopProgram.h"

#include "platform/gui/Twips.h"

#include <QApplication>
#include <QIcon>

// The resources of a static library are registered by hand (outside any namespace).
static void LoadEntryIcons()
{
    Q_INIT_RESOURCE(entry_icons);
}

namespace {

// The icons of the menu entries (packaging/icons), built in as resources.
QIcon EntryIcon(const QString& entry)
{
    LoadEntryIcons();
    return QIcon(QStringLiteral(":/voicerobot/icons/voicerobot-%1.png").arg(entry));
}

QFont ApplicationFont()
{
    const QFont current = QApplication::font();
    return DesignFont(QStringLiteral("MS Sans Serif"), current.pointSizeF());
}

} // namespace

void SetUpDesktopProgram(const QString& name, const QString& entry)
{
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(QStringLiteral("voicerobot-") + entry);
    QApplication::setWindowIcon(EntryIcon(entry));
    QApplication::setFont(ApplicationFont());
}
