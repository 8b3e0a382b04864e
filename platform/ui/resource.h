// Panel resource files (.uir): one XML file holding each panel as a Qt Designer form.
//
//   <panels>
//     <panel resource="1" name="EKRGL" closeControl="14">
//       <ui version="4.0"> ... a Designer form ... </ui>
//     </panel>
//   </panels>
//
// A file is parsed once; each panel's form is kept as the bytes of a standalone .ui document,
// so loading a panel only builds widgets. The cache is checked against the file's size and
// modification time, so a file changed on disk is parsed again.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform::ui {

struct PanelForm {
    int resource = 0;
    QString name;
    int closeControl = 0;
    QByteArray uiDocument;  // a complete <ui> document for QUiLoader
};

// The form of panel `resource` in the file at `path` (already mapped). On failure returns null
// with `error` set to UI_FILE_NOT_FOUND, UI_BAD_FILE or UI_NO_SUCH_PANEL.
const PanelForm *FindPanelForm(const QString &path, int resource, int *error);

}  // namespace platform::ui
