#include "platform/ui/resource.h"

#include "platform/ui.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

struct ParsedFile {
    qint64 size = -1;
    QDateTime modified;
    std::vector<PanelForm> panels;
};

std::map<QString, ParsedFile> &Cache() {
    static std::map<QString, ParsedFile> cache;
    return cache;
}

std::optional<int> IntAttribute(const QXmlStreamAttributes &attributes, const char *name) {
    bool ok = false;
    const int value = attributes.value(QLatin1String(name)).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Copies the <ui> element the reader stands on, with everything in it, into a document.
bool CopyForm(QXmlStreamReader &reader, QByteArray *document) {
    QXmlStreamWriter writer(document);
    writer.writeStartDocument();
    int depth = 0;
    do {
        if (reader.tokenType() == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (reader.tokenType() == QXmlStreamReader::EndElement) {
            --depth;
        }
        writer.writeCurrentToken(reader);
        if (depth == 0) {
            break;
        }
        reader.readNext();
    } while (!reader.atEnd() && !reader.hasError());
    writer.writeEndDocument();
    return depth == 0 && !reader.hasError();
}

bool Parse(const QByteArray &bytes, std::vector<PanelForm> *panels) {
    QXmlStreamReader reader(bytes);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("panels")) {
        return false;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("panel")) {
            reader.skipCurrentElement();
            continue;
        }
        PanelForm form;
        const QXmlStreamAttributes attributes = reader.attributes();
        const std::optional<int> resource = IntAttribute(attributes, "resource");
        if (!resource || *resource <= 0) {
            return false;
        }
        form.resource = *resource;
        form.name = attributes.value(QLatin1String("name")).toString();
        form.closeControl = IntAttribute(attributes, "closeControl").value_or(0);
        bool haveForm = false;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("ui") && !haveForm) {
                if (!CopyForm(reader, &form.uiDocument)) {
                    return false;
                }
                haveForm = true;
            } else {
                reader.skipCurrentElement();
            }
        }
        if (!haveForm) {
            return false;
        }
        panels->push_back(std::move(form));
    }
    return !reader.hasError();
}

}  // namespace

const PanelForm *FindPanelForm(const QString &path, int resource, int *error) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = UI_FILE_NOT_FOUND;
        return nullptr;
    }
    ParsedFile &entry = Cache()[info.absoluteFilePath()];
    if (entry.size != info.size() || entry.modified != info.lastModified()) {
        entry = ParsedFile{};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Cache().erase(info.absoluteFilePath());
            *error = UI_FILE_NOT_FOUND;
            return nullptr;
        }
        std::vector<PanelForm> panels;
        if (!Parse(file.readAll(), &panels)) {
            Cache().erase(info.absoluteFilePath());
            *error = UI_BAD_FILE;
            return nullptr;
        }
        entry.size = info.size();
        entry.modified = info.lastModified();
        entry.panels = std::move(panels);
    }
    for (const PanelForm &form : entry.panels) {
        if (form.resource == resource) {
            *error = UI_OK;
            return &form;
        }
    }
    *error = UI_NO_SUCH_PANEL;
    return nullptr;
}

}  // namespace platform::ui
