// List boxes (with or without check marks) and rings: items with a label and an int value.

#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/registry.h"
#include "platform/ui/widgets.h"

#include <QComboBox>

#include <memory>

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::ListBox;

namespace {

// The list or ring addressed by a caller, with its item count; `error` set when it is neither.
struct Items {
    ListBox *list = nullptr;
    QComboBox *ring = nullptr;
    int error = UI_OK;

    int Count() const { return list != nullptr ? list->count() : ring->count(); }
    bool Has(int index) const { return index >= 0 && index < Count(); }
};

Items FindItems(int panel, int control) {
    Items items;
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        items.error = ref.error;
        return items;
    }
    items.list = qobject_cast<ListBox *>(ref.control->widget.data());
    items.ring = qobject_cast<QComboBox *>(ref.control->widget.data());
    if (items.list == nullptr && items.ring == nullptr) {
        items.error = UI_WRONG_CONTROL_KIND;
    }
    return items;
}

}  // namespace

int InsertListItem(int panel, int control, int index, const char *label, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    const int position = index == -1 ? items.Count() : index;
    if (position < 0 || position > items.Count()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QString text = platform::ui::FromCallerText(label);
    if (items.list != nullptr) {
        const QSignalBlocker quiet(items.list);
        auto item = std::make_unique<QListWidgetItem>(text);
        item->setData(Qt::UserRole, value);
        items.list->prepareItem(item.get());
        items.list->insertItem(position, item.release());  // the list owns its items
    } else {
        const QSignalBlocker quiet(items.ring);
        items.ring->insertItem(position, text, value);
    }
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QString text = platform::ui::FromCallerText(label);
    if (items.list != nullptr) {
        const QSignalBlocker quiet(items.list);
        QListWidgetItem *item = items.list->item(index);
        item->setText(text);
        item->setData(Qt::UserRole, value);
    } else {
        const QSignalBlocker quiet(items.ring);
        items.ring->setItemText(index, text);
        items.ring->setItemData(index, value, Qt::UserRole);
    }
    return 0;
}

int DeleteListItem(int panel, int control, int index, int count) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index) || count == 0 || count < -1) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const int last = count == -1 ? items.Count() : std::min(items.Count(), index + count);
    for (int row = last - 1; row >= index; --row) {
        if (items.list != nullptr) {
            const QSignalBlocker quiet(items.list);
            std::unique_ptr<QListWidgetItem> removed(items.list->takeItem(row));
        } else {
            const QSignalBlocker quiet(items.ring);
            items.ring->removeItem(row);
        }
    }
    return 0;
}

int CheckListItem(int panel, int control, int index, int checked) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (items.list == nullptr || !items.list->checkMarks()) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    const QSignalBlocker quiet(items.list);
    items.list->item(index)->setCheckState(checked != 0 ? Qt::Checked : Qt::Unchecked);
    return 0;
}

int IsListItemChecked(int panel, int control, int index, int *checked) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (items.list == nullptr || !items.list->checkMarks()) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (checked != nullptr) {
        *checked = items.list->item(index)->checkState() == Qt::Checked ? 1 : 0;
    }
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (value != nullptr) {
        *value = items.list != nullptr ? items.list->item(index)->data(Qt::UserRole).toInt()
                                       : items.ring->itemData(index, Qt::UserRole).toInt();
    }
    return 0;
}

int GetIndexFromValue(int panel, int control, int *index, int value) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    int found = -1;
    for (int row = 0; row < items.Count() && found < 0; ++row) {
        const int itemValue = items.list != nullptr
                                  ? items.list->item(row)->data(Qt::UserRole).toInt()
                                  : items.ring->itemData(row, Qt::UserRole).toInt();
        if (itemValue == value) {
            found = row;
        }
    }
    if (index != nullptr) {
        *index = found;
    }
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char *label, int size) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    platform::ui::CopyToCaller(items.list != nullptr ? items.list->item(index)->text()
                                                     : items.ring->itemText(index),
                               label, size);
    return 0;
}

int GetCtrlIndex(int panel, int control, int *index) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (index != nullptr) {
        *index = items.list != nullptr ? items.list->currentRow() : items.ring->currentIndex();
    }
    return 0;
}

int SetCtrlIndex(int panel, int control, int index) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (!items.Has(index)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (items.list != nullptr) {
        const QSignalBlocker quiet(items.list);
        items.list->setCurrentRow(index);
    } else {
        const QSignalBlocker quiet(items.ring);
        items.ring->setCurrentIndex(index);
    }
    return 0;
}

int GetNumListItems(int panel, int control, int *count) {
    Items items = FindItems(panel, control);
    if (items.error != UI_OK) {
        return items.error;
    }
    if (count != nullptr) {
        *count = items.Count();
    }
    return 0;
}
