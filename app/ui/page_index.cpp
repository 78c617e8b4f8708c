#include "page_index.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace {

// Every QML file of the module by its type name; type names are unique within a module.
QHash<QString, QUrl> buildIndex() {
    QHash<QString, QUrl> index;
    QDirIterator it(QStringLiteral(":/TavoVPN"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        index.insert(QFileInfo(path).completeBaseName(), QUrl(QStringLiteral("qrc") + path));
    }
    return index;
}

} // namespace

QUrl Pages::urlOf(const QString& name) {
    static const QHash<QString, QUrl> index = buildIndex();
    return index.value(name);
}
